#pragma once

#include <cstdint>
#include <functional>

#include "base/file_writer.h"

namespace sw {

// What copying bytes from one open file to another came to: `Done` when all of them were
// copied; `SourceEnded` when the source holds fewer; `ReadFailed` or `WriteFailed` with the
// errno of the call that failed; `Stopped` when the caller called it off. `copied` counts the
// bytes copied before the copy ended.
struct RangeCopy {
    enum class Status { Done, SourceEnded, ReadFailed, WriteFailed, Stopped };
    Status status = Status::Done;
    int error = 0;
    std::uint64_t copied = 0;
    bool ok() const { return status == Status::Done; }
};

// Copies `length` bytes of the open file `from`, from its offset `at` on (its own offset is left
// as it is), to the open file `to` at its offset, which moves on past them. The bytes go file to
// file inside the kernel where `writer` allows it (FileWriter::CopyInKernel), and are read and
// written through `writer` where it does not or the file systems refuse; a failed read or
// write always comes from a plain read or write, so that it tells whose fault it is. They go
// in pieces of at most a megabyte; before each one `goOn`, when given, is asked whether to go
// on (false ends the copy as `Stopped`).
RangeCopy CopyRange(int from, std::uint64_t at, int to, std::uint64_t length,
                    const FileWriter& writer, const std::function<bool()>& goOn = {});

}  // namespace sw
