// Opening a file for reading only when it is a regular file: every other kind is refused at
// once, named by what it is, and never waited on.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/regular_file.h"
#include "support/fifo_guard.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

namespace fs = std::filesystem;

// Binds a Unix socket at `path`; the descriptor stays open for the test's time.
int BindSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

TEST(OpenRegularFileForReading, OpensRegularFilesAndRefusesEveryOtherKind) {
    support::TempFolder dir("sw-open");
    const std::string file = dir.WriteFile("file", "12345");
    fs::create_symlink(file, dir.Path("file-link"));
    fs::create_symlink(dir.Path("gone"), dir.Path("dangling"));
    dir.MakeFolder("folder");
    ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    support::FifoGuard guard(dir.Path("fifo"));
    // A socket path must be short: the temporary folder's may be too long for one.
    const std::string socketPath = "/tmp/sw-open-" + std::to_string(::getpid()) + ".sock";
    const int socketFd = BindSocket(socketPath);

    struct Case {
        std::string path;
        LinkRule links;
        std::string cause;  // "" when it opens
        int errnum;
    };
    const std::vector<Case> cases = {
        {file, LinkRule::Follow, "", 0},
        {file, LinkRule::NoFollow, "", 0},
        {dir.Path("file-link"), LinkRule::Follow, "", 0},
        {dir.Path("file-link"), LinkRule::NoFollow, "not a regular file but of another kind", 0},
        {dir.Path("missing"), LinkRule::Follow, std::strerror(ENOENT), ENOENT},
        {dir.Path("file/below"), LinkRule::Follow, std::strerror(ENOTDIR), ENOTDIR},
        {dir.Path("dangling"), LinkRule::Follow, std::strerror(ENOENT), ENOENT},
        {dir.Path("folder"), LinkRule::Follow, "not a regular file but a folder", 0},
        {dir.Path("fifo"), LinkRule::Follow, "not a regular file but a FIFO", 0},
        {socketPath, LinkRule::Follow, "not a regular file but a socket", 0},
        {"/dev/null", LinkRule::Follow, "not a regular file but a device", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.links == LinkRule::NoFollow ? " (no follow)" : ""));
        const Result<RegularFile> opened = OpenRegularFileForReading(c.path, c.links);
        if (c.cause.empty()) {
            ASSERT_TRUE(opened.ok()) << opened.error();
            EXPECT_EQ(opened.value().size, 5u);
            char bytes[8] = {};
            EXPECT_EQ(::read(opened.value().fd.get(), bytes, sizeof bytes), 5);
            EXPECT_STREQ(bytes, "12345");
            continue;
        }
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), c.cause);
        EXPECT_EQ(opened.failure().errorNumber, c.errnum);
        EXPECT_EQ(IsNothingThere(opened.failure()), c.errnum == ENOENT || c.errnum == ENOTDIR);
        EXPECT_EQ(IsNotRegularFile(opened.failure()), c.errnum == 0);
    }
    EXPECT_FALSE(guard.Fired()) << "the FIFO was waited on";
    ::close(socketFd);
    ::unlink(socketPath.c_str());
}

}  // namespace
}  // namespace sw::test
