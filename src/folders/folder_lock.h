#pragma once

#include <string>

namespace sw {

// An exclusive advisory lock (flock) on a lock file, held for as long as the object holds it
// and released by the kernel when the process ends in any way. The lock file is created when
// missing and never deleted: deleting it would let a second process lock a new file of the
// same name while the first still holds the old one.
//
// flock locks belong to the open file description, so two FolderLocks of one process on the
// same file exclude each other just as two processes do.
enum class LockState {
    Acquired,  // the lock is held now
    Busy,      // another holder has it
    Failed,    // the lock file cannot be used
};

// What came of an attempt to take the lock.
struct LockAttempt {
    LockState state = LockState::Acquired;
    std::string error;    // Failed: names the lock file and the cause
    int errorNumber = 0;  // Failed: the errno of the cause, when the system gave one
};

class FolderLock {
  public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on `lockPath` without waiting. A symbolic link in its place is not
    // followed (that is a failure). Does nothing and reports Acquired when already held.
    LockAttempt TryAcquire(const std::string& lockPath);
    void Release();
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace sw
