#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/file_system.h"
#include "base/file_writer.h"
#include "base/result.h"

namespace sw {

// A regular file open for reading, with the size it had when it was opened and all that the
// look at the open descriptor gave.
struct RegularFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    struct stat info {};
};

// Which file an open descriptor reads, as it was then: its device and inode, size and time of
// last change. Two differ when the file at a path was replaced or written in between.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a file that is not a regular file is, in the words of a message ("a FIFO", ...).
const char* FileKindOf(mode_t mode);

// The identity of the file open at `fd`; all zero when it cannot be told.
FileIdentity IdentityOf(int fd);

enum class LinkRule { Follow, NoFollow };

// Opens `path` for reading when it is a regular file (a link to one counts unless `links` is
// NoFollow). The type is looked at before the open and again on the open descriptor, so that
// nothing else is ever opened or read, a file swapped meanwhile included, and nothing waits: a
// FIFO, a socket, a device or a folder is refused at once ("not a regular file but a FIFO",
// errorNumber 0). A file that cannot be opened gives the system's cause and its errno (ENOENT or
// ENOTDIR when nothing is there). The descriptor stays non-blocking, which changes nothing for
// the reads of a regular file. The open goes through `io`, the seam that tests make fail.
Result<RegularFile> OpenRegularFileForReading(const std::string& path,
                                              LinkRule links = LinkRule::Follow,
                                              const FileWriter& io = SystemFileWriter());

// As OpenRegularFileForReading with links followed, for a name that its folder's listing gives
// as a regular file (no link): the look before the open, which would only say so again, is left
// out; the type is looked at on the open descriptor, so that nothing but a regular file is read.
Result<RegularFile> OpenListedFileForReading(const std::string& path,
                                             const FileWriter& io = SystemFileWriter());

// What a failure of OpenRegularFileForReading means: nothing stands at the path; something that
// is not a regular file does.
bool IsNothingThere(const Failure& failure);
bool IsNotRegularFile(const Failure& failure);

}  // namespace sw
