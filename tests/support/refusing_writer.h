#pragma once

// A folder or file the user may not use, as it stands for anyone but root: the folders made,
// the files opened for reading and the folders asked for write access at the paths that begin
// with a given prefix are refused with an error (EACCES unless told), so the tests of those
// refusals run as root too.

#include <cerrno>
#include <string>
#include <utility>

#include "base/file_writer.h"

namespace sw::support {

class RefusingWriter : public FileWriter {
  public:
    explicit RefusingWriter(std::string prefix, int error = EACCES)
        : prefix_(std::move(prefix)), error_(error) {}

    bool MakeFolder(const std::string& path) const override {
        return !Refuses(path) && FileWriter::MakeFolder(path);
    }
    int OpenForReading(const std::string& path, int flags) const override {
        return Refuses(path) ? -1 : FileWriter::OpenForReading(path, flags);
    }
    bool MayWriteFolder(const std::string& path) const override {
        return !Refuses(path) && FileWriter::MayWriteFolder(path);
    }

  private:
    bool Refuses(const std::string& path) const {
        if (path.compare(0, prefix_.size(), prefix_) != 0) {
            return false;
        }
        errno = error_;
        return true;
    }

    std::string prefix_;
    int error_;
};

}  // namespace sw::support
