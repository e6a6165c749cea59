#pragma once

// The program folder of the configuration-file targets: a temporary folder made once per
// process and removed at its exit. The fuzz input becomes one configuration file in it, and
// SetRomPaths reads it from there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "folders/rom_paths.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_folder.h"

namespace sw::fuzz {

class ConfigFolder {
  public:
    explicit ConfigFolder(const char* fileName) {
        std::string pattern = TempRoot() + "/setwright-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        appDir_ = pattern + "/";
        // A home folder without ".mame/", so that "$HOME" and "~" expand to a folder that exists.
        homeDir_ = appDir_ + "home/";
        roms_ = appDir_ + "roms/";
        file_ = appDir_ + fileName;
        if (mkdir(homeDir_.c_str(), 0700) != 0 || mkdir(roms_.c_str(), 0700) != 0)
            std::abort();
    }
    ~ConfigFolder() {
        unlink(file_.c_str());
        rmdir(roms_.c_str());
        rmdir(homeDir_.c_str());
        rmdir(appDir_.c_str());
    }

    void Run(const std::uint8_t* data, std::size_t size) {
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = write(fd, data + done, size - done);
            if (put <= 0)
                std::abort();
            done += static_cast<std::size_t>(put);
        }
        close(fd);
        const RomPathsRead read = SetRomPaths(appDir_, homeDir_);
        if (read.paths.empty() || !read.readError.empty())
            std::abort();  // always one folder at least; the file itself reads
        for (const std::string& folder : read.paths) {
            if (folder.empty() || folder.front() != '/' || folder.back() != '/')
                std::abort();
        }
    }

  private:
    std::string appDir_, homeDir_, roms_, file_;
};

}  // namespace sw::fuzz
