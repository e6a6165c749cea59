#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sw {

// The seam under the program's own I/O: every write to its scratch files, every folder it makes
// and every configuration file it reads goes through a FileWriter, so that a test can stand in
// a disk that fills up or fails, or a folder or file the user may not use (which root could
// use all the same), and see each failure reported with its cause.
class FileWriter {
  public:
    virtual ~FileWriter() = default;

    // Writes all `size` bytes at `data` to the open file `fd`, retrying short writes. False,
    // with errno telling the cause, when the file system refuses.
    virtual bool WriteAll(int fd, const void* data, std::size_t size) const;

    // Copies up to `size` bytes of the open file `from`, read at its offset `at`, to the open
    // file `to` at its offset, inside the kernel (copy_file_range): the bytes copied, 0 when
    // `from` ends at `at`, or -1 with errno telling the cause; the caller reads and writes the
    // rest (CopyRange). The file system's writer copies so; every other writer copies nothing
    // that way (-1, EXDEV), so that a writer standing in for a disk sees each byte go through
    // its WriteAll.
    virtual ssize_t CopyInKernel(int from, std::uint64_t at, int to, std::size_t size) const;

    // Makes the open file `to` share every block of the open file `from`, as a reflink does
    // (ioctl FICLONE): a copy made at once that costs no room, where the file system offers one.
    // False, with errno telling why not (EXDEV across file systems, EOPNOTSUPP where the file
    // system has none): the caller copies the bytes. The file system's writer clones so; every
    // other writer clones nothing (EOPNOTSUPP), so that it sees each byte go through WriteAll.
    virtual bool CloneFile(int from, int to) const;

    // Makes the one folder `path` (its parent must exist), as mkdir with mode 0777 does. False,
    // with errno telling the cause (EEXIST when something stands there already).
    virtual bool MakeFolder(const std::string& path) const;

    // Opens `path` read-only with the open flags `flags` added. The descriptor, or -1 with errno
    // telling the cause.
    virtual int OpenForReading(const std::string& path, int flags) const;

    // Whether the program may make and remove files in the folder `path`. False, with errno
    // telling why not.
    virtual bool MayWriteFolder(const std::string& path) const;
};

// The writer that writes to the file system as it is, and copies and clones inside the kernel.
const FileWriter& SystemFileWriter();

}  // namespace sw
