#include "support/extract_into.h"

#include <unordered_set>

#include "base/text.h"

namespace sw::support {

sw::ExtractResult ExtractInto(sw::ZipComponent& zip, const std::string& folder,
                              const std::vector<std::string>& names) {
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    sw::ExtractResult first;
    for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
        const std::string& stored = zip.Entries()[i].FileName;
        if ((!wanted.empty() && !wanted.contains(stored)) || sw::IsFolderEntry(stored)) {
            continue;
        }
        const std::string name = sw::LastNameComponent(stored);
        if (!sw::IsSafeName(name)) {
            continue;  // names come from a file the user downloaded: none leaves the folder
        }
        // Whole, its CRC-32 checked: no length cuts it.
        sw::ExtractResult result = zip.ExtractLeadingTo(i, folder + name, UINT64_MAX);
        if (first.ok() && !result.ok()) {
            first = std::move(result);
        }
    }
    return first;
}

}  // namespace sw::support
