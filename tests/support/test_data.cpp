/*
 * Unpacks xz files from the test data folder and keeps their texts in a map for the whole process.
 * DataFile builds on DataFileText: it takes the text from there, writes it once into a temporary
 * folder and remembers the path in a second map. One mutex guards both maps. The gzip reader
 * stands apart and caches nothing.
 */
#include "test_data.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "collection_builder.h"
#include "temp_folder.h"

namespace sw::support {
namespace {

const std::string kSuffix = ".xz";

std::string CompressedPath(const std::string& name) {
    return std::string(SETWRIGHT_TEST_DATA_DIR) + "/" + name + kSuffix;
}

const char* LzmaError(lzma_ret code) {
    switch (code) {
        case LZMA_MEM_ERROR:
            return "out of memory";
        case LZMA_FORMAT_ERROR:
            return "not in the xz format";
        case LZMA_OPTIONS_ERROR:
            return "unsupported compression options";
        case LZMA_DATA_ERROR:
            return "the compressed data is damaged";
        case LZMA_BUF_ERROR:
            return "the compressed data ends too soon";
        default:
            return "cannot decompress";
    }
}

std::string Decompress(const std::string& path) {
    const std::string packed = ReadFile(path);
    lzma_stream stream = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the memory limit. LZMA_CONCATENATED accepts several xz streams in a row, so
    // the end is reported only after LZMA_FINISH is passed.
    lzma_ret code = lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED);
    if (code != LZMA_OK) {
        throw std::runtime_error(path + ": " + LzmaError(code));
    }
    // Set up only once the decoder exists; it frees the decoder on return and on a throw alike.
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> owner(&stream, lzma_end);
    std::string text;
    // A first guess that doubles when full: 100 packed bytes start with room for 800, then 1600.
    text.resize(packed.size() * 8);
    stream.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    while (true) {
        if (stream.total_out == text.size()) {
            text.resize(text.size() * 2);
        }
        // Worked out afresh on each pass, since resize may have moved the text.
        stream.next_out = reinterpret_cast<std::uint8_t*>(text.data()) + stream.total_out;
        stream.avail_out = text.size() - stream.total_out;
        code = lzma_code(&stream, stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        if (code == LZMA_STREAM_END) {
            break;
        }
        if (code != LZMA_OK) {
            throw std::runtime_error(path + ": " + LzmaError(code));
        }
    }
    text.resize(stream.total_out);
    return text;
}

// Not recursive: a function that holds it must not call another that takes it.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::vector<std::string> DataFileNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(SETWRIGHT_TEST_DATA_DIR)) {
        const std::string file = entry.path().filename().string();
        // The strict comparison leaves out a file named just ".xz".
        if (file.size() > kSuffix.size() && file.ends_with(kSuffix)) {
            names.push_back(file.substr(0, file.size() - kSuffix.size()));
        }
    }
    // directory_iterator gives no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

const std::string& DataFileText(const std::string& name) {
    static std::map<std::string, std::string> texts;
    // Held while decompressing, so a second thread asking for the same name waits and then finds
    // the text. A failed decompression throws before anything is stored, and the next call tries
    // again.
    const std::lock_guard<std::mutex> guard(Lock());
    auto found = texts.find(name);
    if (found == texts.end()) {
        found = texts.emplace(name, Decompress(CompressedPath(name))).first;
    }
    // Later insertions do not move a map's elements, so the reference stays valid.
    return found->second;
}

std::string DataFile(const std::string& name) {
    // Fetched before the guard below, because DataFileText takes the same mutex and would deadlock
    // under it.
    const std::string& text = DataFileText(name);
    static TempFolder folder("sw-data");
    static std::map<std::string, std::string> paths;
    const std::lock_guard<std::mutex> guard(Lock());
    auto found = paths.find(name);
    if (found == paths.end()) {
        const std::string path = folder.Path() + name;
        WriteFile(path, text);
        found = paths.emplace(name, path).first;
    }
    return found->second;
}

std::string TestDataFile(const std::string& name) {
    return std::string(SETWRIGHT_TEST_DATA_DIR) + "/" + name;
}

std::string ReadGzipFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[1 << 16];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    int code = Z_OK;
    // The message belongs to the open gzFile, so it is copied before gzclose frees it.
    const std::string cause = n < 0 ? gzerror(file, &code) : "";
    gzclose(file);
    if (n < 0) {
        throw std::runtime_error(path + ": " + cause);
    }
    return text;
}

}  // namespace sw::support
