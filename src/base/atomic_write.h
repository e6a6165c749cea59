#pragma once

#include <string>
#include <string_view>

#include "base/durable_file.h"
#include "base/result.h"
#include "base/text.h"

namespace sw {

// The program's own files (the resource file, the report) are replaced whole: the new text
// goes to a new file beside `path`, is synced, and is renamed over `path`, so a failure leaves
// the old file as it was. A Failure names the file and the cause.

// Writes `content` in place of the file at `path`.
Result<void> WriteFileAtomically(const std::string& path, std::string_view content);

// Writes the lines, each followed by CR LF, in place of the file at `path`.
Result<void> SaveLinesAtomically(const std::string& path, const StringList& lines);

}  // namespace sw
