/*
 * Recognises the folders of the running system in two ways: by the devices and inodes noted when
 * the object is built, and by the kind of file system that statfs reports at the moment of the
 * question. The second way is asked only when the first finds nothing, and it catches such a file
 * system mounted elsewhere or after construction. The path test compares text alone and uses
 * neither.
 */
#include "sources/system_folders.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <array>

namespace sw {

namespace {

constexpr std::array<const char*, 3> kSystemPaths = {"/proc", "/sys", "/dev"};

// The kinds of file system that the kernel makes of itself: never a user's files.
bool IsKernelFileSystem(const struct statfs& fs) {
    static constexpr std::array<long, 12> kKinds = {
        PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,
        TRACEFS_MAGIC,    SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
        BPF_FS_MAGIC,     PSTOREFS_MAGIC,   EFIVARFS_MAGIC,     SELINUX_MAGIC};
    for (long kind : kKinds) {
        if (static_cast<long>(fs.f_type) == kind)
            return true;
    }
    return false;
}

}  // namespace

SystemFolders::SystemFolders() {
    struct stat root {};
    // When the root cannot be read, no device is noted, since a mount could not then be told from
    // a plain folder of the root file system; the three folders themselves still are.
    const bool haveRoot = ::stat("/", &root) == 0;
    for (const char* path : kSystemPaths) {
        struct stat info {};
        if (::stat(path, &info) != 0)
            continue;
        folders_.emplace(info.st_dev, info.st_ino);
        // A mount of its own: everything on that file system is the system's.
        if (haveRoot && info.st_dev != root.st_dev)
            devices_.insert(info.st_dev);
    }
}

bool SystemFolders::HoldsById(const struct stat& info) const {
    return folders_.contains({info.st_dev, info.st_ino}) || devices_.contains(info.st_dev);
}

bool SystemFolders::Holds(int fd, const struct stat& info) const {
    struct statfs fs {};
    return HoldsById(info) || (::fstatfs(fd, &fs) == 0 && IsKernelFileSystem(fs));
}

bool SystemFolders::HoldsPath(const std::string& path, const struct stat& info) const {
    struct statfs fs {};
    return HoldsById(info) || (::statfs(path.c_str(), &fs) == 0 && IsKernelFileSystem(fs));
}

bool SystemFolders::IsUnderSystemPath(const std::string& path) {
    for (const std::string system : kSystemPaths) {
        // The prefix must end where a path component ends: "/dev" and "/dev/sda" match,
        // "/development" does not.
        if (path.starts_with(system) &&
            (path.size() == system.size() || path[system.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace sw
