#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zip/central_directory.h"
#include "zip/zip_writer.h"

namespace sw {

// What reading a written zip back found that differs from what the writer put into it: "" in
// `what` when every byte agrees; else in words which part differs, with the index in
// layout.entries of the entry it belongs to (none for the end records or the file's length).
struct LayoutMismatch {
    std::string what;
    std::optional<std::size_t> entry;
    bool ok() const { return what.empty(); }
};

// Compares every byte of the zip of `fileSize` bytes that `source` reads with `layout`, in the
// order of the file: each local header and the central directory with its end records byte for
// byte, each entry's stored bytes by their CRC-32, with nothing before, between or after them.
// `buffer` is scratch space, reused from one zip to the next.
LayoutMismatch CompareWithLayout(const ZipByteSource& source, std::uint64_t fileSize,
                                 const WrittenZipLayout& layout,
                                 std::vector<unsigned char>& buffer);

// The same for the zip that `zip` has open.
LayoutMismatch CompareWithLayout(const ZipComponent& zip, const WrittenZipLayout& layout,
                                 std::vector<unsigned char>& buffer);

// The same for the file at `path`, opened for the purpose (a zip whose directory does not
// read); a file that cannot be read says so in `what`.
LayoutMismatch CompareWithLayout(const std::string& path, const WrittenZipLayout& layout);

}  // namespace sw
