// The CMPro text normaliser: arbitrary text, whether or not it is taken for another program's
// layout, gives either nothing or MAME's own layout, which the resource-file filter keeps as it
// is once it bears the filter's mark line, and which needs no second normalising.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "database/cmpro_text.h"
#include "database/list_info.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sw::NeedsCmproNormalising(text);
    std::string out;
    const std::size_t sets = sw::NormaliseCmproText(text, out);
    if ((sets == 0) != out.empty())
        std::abort();  // a set count and the text written must agree
    if (out.empty())
        return 0;
    if (sw::NeedsCmproNormalising(out))
        std::abort();  // what was written is MAME's own layout
    sw::ListInfo listInfo;
    if (listInfo.AssignFiltered(std::string(sw::kFilteredMark) + "\r\n" + out))
        std::abort();  // the filter would have to rewrite it, marked as the filter marks it
    return 0;
}
