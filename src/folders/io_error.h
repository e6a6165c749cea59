#pragma once

#include <stdexcept>
#include <string>

#include "base/file_writer.h"

namespace sw {

// A file or folder operation that the run cannot go on without failed. The text names the
// path and the cause.
class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Creates the folder, and its missing parents, through `io` if it does not exist; throws IoError
// naming the folder and the cause when it cannot.
void ForceFolder(const std::string& folder, const FileWriter& io = SystemFileWriter());

}  // namespace sw
