// Copying bytes between open files: inside the kernel where the writer allows it, else read and
// written through the writer; either way the same bytes, and each failure told by its side.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/copy_range.h"
#include "base/file_system.h"
#include "support/collection_builder.h"
#include "support/crc_forge.h"
#include "support/failing_writer.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

// A kernel that copies `pieces` pieces, then answers `then` (-1 with `error`, or 0 as procfs
// does for a file it cannot copy); the rest must go through WriteAll.
class StoppingKernel : public FileWriter {
  public:
    StoppingKernel(int pieces, ssize_t then, int error)
        : left_(pieces), then_(then), error_(error) {}
    ssize_t CopyInKernel(int from, std::uint64_t at, int to, std::size_t size) const override {
        if (left_-- > 0) {
            return SystemFileWriter().CopyInKernel(from, at, to, size);
        }
        errno = error_;
        return then_;
    }
    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        written += size;
        return FileWriter::WriteAll(fd, data, size);
    }
    mutable std::uint64_t written = 0;

  private:
    mutable int left_;
    ssize_t then_;
    int error_;
};

class CopyRangeTest : public ::testing::Test {
  protected:
    CopyRangeTest()
        : bytes_(support::RandomBytes(3 * (1 << 20) + 12345, 7)),
          source_(folder_.WriteFile("source", bytes_)),
          from_(::open(source_.c_str(), O_RDONLY | O_CLOEXEC)),
          to_(::open(folder_.Path("copy").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644)) {}

    std::string Copied() const { return support::ReadFile(folder_.Path("copy")); }

    const support::TempFolder folder_{"sw-copy-range"};
    const std::string bytes_;
    const std::string source_;
    const UniqueFd from_;
    const UniqueFd to_;
};

TEST_F(CopyRangeTest, EveryWayOfCopyingGivesTheSameBytes) {
    const StoppingKernel refusesAtOnce(0, -1, EXDEV);
    const StoppingKernel refusesLater(1, -1, EOPNOTSUPP);
    const StoppingKernel endsEarly(2, 0, 0);
    const support::FailingWriter plain(~std::uint64_t{0});
    struct Case {
        const char* what;
        const FileWriter& writer;
    };
    for (const Case& c : {Case{"the kernel", SystemFileWriter()},
                          Case{"a writer that copies nothing in the kernel", plain},
                          Case{"a kernel that refuses at once", refusesAtOnce},
                          Case{"a kernel that refuses after a piece", refusesLater},
                          Case{"a kernel that stops short", endsEarly}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::ftruncate(to_.get(), 0), 0);
        ASSERT_EQ(::lseek(to_.get(), 0, SEEK_SET), 0);
        // After bytes already written, from an offset of the source: both offsets count.
        ASSERT_EQ(::write(to_.get(), "head", 4), 4);
        const std::uint64_t at = 1000, length = bytes_.size() - 2000;
        const RangeCopy copied = CopyRange(from_.get(), at, to_.get(), length, c.writer);
        EXPECT_TRUE(copied.ok()) << copied.error;
        EXPECT_EQ(copied.copied, length);
        EXPECT_EQ(Copied(), "head" + bytes_.substr(at, length));
        EXPECT_EQ(::lseek(from_.get(), 0, SEEK_CUR), 0) << "the source's offset moved";
    }
    // The bytes the kernel does not copy go through the writer.
    EXPECT_EQ(refusesAtOnce.written, bytes_.size() - 2000);
    EXPECT_EQ(refusesLater.written, bytes_.size() - 2000 - (1 << 20));
}

TEST_F(CopyRangeTest, EachEndIsToldBySide) {
    const support::FailingWriter full(5000);
    // A source of fewer bytes than asked for, through the kernel and through writes.
    for (const FileWriter* writer : {&SystemFileWriter(), static_cast<const FileWriter*>(&full)}) {
        const RangeCopy ended =
            CopyRange(from_.get(), bytes_.size() - 100, to_.get(), 300, *writer);
        EXPECT_EQ(ended.status, RangeCopy::Status::SourceEnded);
        EXPECT_EQ(ended.copied, 100u);
    }
    // A disk that fills up.
    const RangeCopy noSpace = CopyRange(from_.get(), 0, to_.get(), bytes_.size(), full);
    EXPECT_EQ(noSpace.status, RangeCopy::Status::WriteFailed);
    EXPECT_EQ(noSpace.error, ENOSPC);
    // A source that cannot be read (open for writing only).
    const UniqueFd writeOnly(::open(source_.c_str(), O_WRONLY | O_CLOEXEC));
    const RangeCopy unreadable = CopyRange(writeOnly.get(), 0, to_.get(), 10, SystemFileWriter());
    EXPECT_EQ(unreadable.status, RangeCopy::Status::ReadFailed);
    EXPECT_EQ(unreadable.error, EBADF);
    // Called off before the second piece.
    int asked = 0;
    const RangeCopy stopped = CopyRange(from_.get(), 0, to_.get(), bytes_.size(),
                                        SystemFileWriter(), [&asked] { return ++asked < 2; });
    EXPECT_EQ(stopped.status, RangeCopy::Status::Stopped);
    EXPECT_EQ(stopped.copied, std::uint64_t{1} << 20);
}

}  // namespace
}  // namespace sw::test
