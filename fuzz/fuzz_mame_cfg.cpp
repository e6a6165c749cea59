// The rompath line of mame.cfg: the input is the program folder's mame.cfg.

#include "fuzz/config_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    static sw::fuzz::ConfigFolder folder("mame.cfg");
    folder.Run(data, size);
    return 0;
}
