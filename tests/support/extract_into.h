#pragma once

#include <string>
#include <vector>

#include "zip/zip_component.h"

namespace sw::support {

// Extracts the file entries of the zip component's current zip whose stored names are in
// `names` (all of them when it is empty) flat into `folder` (ending in "/"), each under the
// lower-cased last component of its stored name, each whole: a file already there is
// never overwritten, and an entry whose last component is no safe name is never extracted.
// Every entry is tried; the first failure is returned. What tests and benches use to look at a
// zip's contents on disk.
sw::ExtractResult ExtractInto(sw::ZipComponent& zip, const std::string& folder,
                              const std::vector<std::string>& names = {});

}  // namespace sw::support
