#pragma once

#include <stdexcept>
#include <string>

namespace sw {

// A file or folder operation that the run cannot go on without failed. The text names the
// path and the cause.
class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Creates the folder if it does not exist; throws IoError naming the folder and the cause when
// it cannot.
void ForceFolder(const std::string& folder);

}  // namespace sw
