#pragma once

#include <string>

namespace sw::support {

// The path of a file of the repository's tests/data folder.
std::string TestDataFile(const std::string& name);

// The whole contents of a gzip file, uncompressed (a file that is not gzip is read as it is).
// Throws std::runtime_error naming the path and the cause on failure.
std::string ReadGzipFile(const std::string& path);

}  // namespace sw::support
