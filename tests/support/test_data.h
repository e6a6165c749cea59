#pragma once

// The real game databases that the tests and benchmarks read, kept xz-compressed in tests/data/
// ("mame-0.78.dat.xz" and so on). Each is decompressed at most once per process.

#include <string>
#include <vector>

namespace sw::support {

// The names of the databases without ".xz" ("mame-0.37b5.dat", "mame-0.78.xml", ...), sorted.
std::vector<std::string> DataFileNames();

// The text of the database `name` (e.g. "mame-0.37b5.dat"). Throws std::runtime_error naming
// the file and the cause when it is missing or damaged.
const std::string& DataFileText(const std::string& name);

// The path of a plain copy of the database `name` in a temporary folder that lasts as long as
// the process. The copy must not be changed: copy it first where a test rewrites it.
std::string DataFile(const std::string& name);

// The path of a file of the repository's tests/data folder.
std::string TestDataFile(const std::string& name);

// The whole contents of a gzip file, uncompressed (a file that is not gzip is read as it is).
// Throws std::runtime_error naming the path and the cause on failure.
std::string ReadGzipFile(const std::string& path);

}  // namespace sw::support
