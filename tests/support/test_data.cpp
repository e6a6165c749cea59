#include "test_data.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sw::support {

std::string TestDataFile(const std::string& name) {
    return std::string(SETWRIGHT_SUPPORT_TEST_DATA_DIR) + "/" + name;
}

std::string ReadGzipFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    int code = Z_OK;
    std::string cause = n < 0 ? gzerror(file, &code) : "";
    gzclose(file);
    if (n < 0)
        throw std::runtime_error(path + ": " + cause);
    return text;
}

}  // namespace sw::support
