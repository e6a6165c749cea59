// The XML listing converter: arbitrary text must give either an error or the text form that the
// resource-file filter keeps as it is, once it bears the filter's mark line.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "database/list_info.h"
#include "database/xml_listing.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const sw::Result<sw::ConvertedListing> converted = sw::ConvertXmlListing(xml);
    if (!converted) {
        if (converted.error().empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    const std::string& text = converted->text;
    if (text.empty())
        return 0;
    sw::ListInfo listInfo;
    if (listInfo.AssignFiltered(std::string(sw::kFilteredMark) + "\r\n" + text))
        std::abort();  // the filter would have to rewrite what the converter wrote
    return 0;
}
