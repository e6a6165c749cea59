// GetRelativePath on a base and a path cut from the input at its first NUL or newline (without
// either, the base is empty and the whole input is the path).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "folders/rom_paths.h"
#include "fuzz/fuzz_input.h"

namespace {

// True when `folder` holds a step that should have been applied: ".", ".." or "...".
bool HoldsStep(std::string_view folder) {
    std::size_t start = 1;
    while (start < folder.size()) {
        const std::size_t end = folder.find('/', start);
        const std::string_view name = folder.substr(start, end - start);
        if (name == "." || name == ".." || name == "...")
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find_first_of(std::string_view("\0\n", 2));
    std::string base, path;
    if (cut == std::string_view::npos) {
        path = input;
    } else {
        base = input.substr(0, cut);
        path = input.substr(cut + 1);
    }
    const std::string folder = sw::GetRelativePath(base, path);
    if (!folder.empty() && (folder.front() != '/' || folder.back() != '/' || HoldsStep(folder)))
        std::abort();
    return 0;
}
