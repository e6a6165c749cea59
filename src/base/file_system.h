#pragma once

#include <string>
#include <utility>

namespace sw {

// What stands at a path, each question with one meaning. "Follows links" asks about what a
// symbolic link points at (a dangling link is then nothing); "no follow" asks about the link
// itself. None of them reports why the answer is no.

// A folder, or a link to one.
bool IsFolder(const std::string& path);

// A regular file, or a link to one.
bool IsRegularFile(const std::string& path);

// Anything at all, a dangling link included.
bool PathExists(const std::string& path);

// The current folder, ending in "/" ("/" when it cannot be told).
std::string CurrentFolder();

// An open file descriptor, closed when it goes.
class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    // Gives the descriptor up to the caller, who closes it from now on.
    int Release() { return std::exchange(fd_, -1); }
    int get() const { return fd_; }
    // Closes now, so that a failure to write back is seen: the errno of it, or 0.
    int Close();

  private:
    int fd_;
};

}  // namespace sw
