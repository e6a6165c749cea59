// The durable copy: the copy is whole before it takes the target's name, so that a failure at
// any point (or a crash, which can stop it at any write) never leaves a part of a file under
// that name; what the source could not give is told apart from what went wrong on the copy's side.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_system.h"
#include "folders/durable_copy.h"
#include "folders/io_error.h"
#include "support/collection_builder.h"
#include "support/crc_forge.h"
#include "support/failing_writer.h"
#include "support/flipping_writer.h"
#include "support/temp_folder.h"

namespace sw::test {
namespace {

using support::ReadFile;

// A disk seen from outside at each write: what stands under the target's name meanwhile.
class WatchingWriter : public FileWriter {
  public:
    explicit WatchingWriter(std::string target) : target_(std::move(target)) {}
    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        seen.push_back(support::TempFolder::Exists(target_) ? ReadFile(target_) : "(nothing)");
        return FileWriter::WriteAll(fd, data, size);
    }
    mutable std::vector<std::string> seen;

  private:
    std::string target_;
};

class DurableCopyTest : public ::testing::Test {
  protected:
    DurableCopyTest()
        : bytes_(support::RandomBytes(2 * (1 << 20) + 777, 11)),
          source_(folder_.WriteFile("source.bin", bytes_)),
          out_(folder_.MakeFolder("out")),
          target_(out_ + "target.bin") {}

    // The message of the IoError that `copy` throws, "" when it throws none.
    template <typename Copy>
    static std::string ErrorOf(Copy copy) {
        try {
            const Result<void> result = copy();
            EXPECT_TRUE(result.ok()) << result.error();
        } catch (const IoError& error) {
            return error.what();
        }
        return "";
    }

    const support::TempFolder folder_{"sw-durable-copy"};
    const std::string bytes_;
    const std::string source_;
    const std::string out_;
    const std::string target_;
};

TEST_F(DurableCopyTest, CopiesWholeOrLeadingBytesFromAPathOrADescriptorIntoAPathOrAFolder) {
    const UniqueFd source(::open(source_.c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd folder(::open(out_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const support::FailingWriter throughWrites(~std::uint64_t{0});
    struct Case {
        const char* what;
        CopySource from;
        CopyTarget to;
        CopyRules rules;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"whole, by path", {.path = source_}, {.name = target_}, {}, bytes_},
        {"leading bytes, by descriptor",
         {.path = source_, .fd = source.get(), .length = 1000},
         {.name = target_},
         {.sync = false},
         bytes_.substr(0, 1000)},
        {"into a folder's descriptor, read back",
         {.path = source_},
         {.name = "target.bin", .folder = folder.get()},
         {.readBack = true},
         bytes_},
        {"through the writer's writes",
         {.path = source_},
         {.name = target_},
         {.writer = &throughWrites},
         bytes_},
        {"nothing", {.path = source_, .length = 0}, {.name = target_}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<void> copied = CopyFileDurably(c.from, c.to, c.rules);
        ASSERT_TRUE(copied.ok()) << copied.error();
        EXPECT_EQ(ReadFile(target_), c.expected);
        EXPECT_EQ(folder_.NamesIn("out"), std::vector<std::string>{"target.bin"});
        ASSERT_EQ(::unlink(target_.c_str()), 0);
    }
    EXPECT_EQ(::lseek(source.get(), 0, SEEK_CUR), 0) << "the source's offset moved";
}

TEST_F(DurableCopyTest, NoPartOfTheCopyEverStandsUnderTheTargetsName) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "over an older file" : "a new file");
        const std::string before = replace ? "the older file" : "(nothing)";
        if (replace) {
            support::WriteFile(target_, before);
        }
        const WatchingWriter writer(target_);
        const Result<void> copied = CopyFileDurably({.path = source_}, {.name = target_},
                                                    {.replace = replace, .writer = &writer});
        ASSERT_TRUE(copied.ok()) << copied.error();
        ASSERT_FALSE(writer.seen.empty());
        for (const std::string& seen : writer.seen) {
            EXPECT_EQ(seen, before);
        }
        EXPECT_EQ(ReadFile(target_), bytes_);
        ASSERT_EQ(::unlink(target_.c_str()), 0);
    }
}

// A file system that offers reflinks, or refuses them, or one whose reflink comes out wrong: what
// CloneFile does stands for the file system's FICLONE, and every byte written otherwise goes
// through WriteAll.
class CloningWriter : public FileWriter {
  public:
    enum class Clone { Shares, Refuses, ComesOutWrong };
    explicit CloningWriter(Clone clone) : clone_(clone) {}
    bool CloneFile(int from, int to) const override {
        ++clones;
        std::string bytes(static_cast<std::size_t>(::lseek(from, 0, SEEK_END)), '\0');
        if (::pread(from, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        if (clone_ == Clone::Refuses) {
            bytes.resize(100);  // what a refused attempt may leave behind
        } else if (clone_ == Clone::ComesOutWrong) {
            bytes[bytes.size() / 2] ^= 0x10;
        }
        if (::pwrite(to, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        errno = EOPNOTSUPP;
        return clone_ != Clone::Refuses;
    }
    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        written += size;
        return FileWriter::WriteAll(fd, data, size);
    }
    mutable int clones = 0;
    mutable std::uint64_t written = 0;

  private:
    Clone clone_;
};

// With `clone`, a whole copy is a reflink where the file system offers one and a copy of the
// bytes where it does not; either way it is synced and checked before it takes its name, and a
// reflink that comes out wrong is removed as a copy would be. A part of a file is never cloned.
TEST_F(DurableCopyTest, AReflinkStandsInForTheCopyWhereTheFileSystemOffersOne) {
    using Clone = CloningWriter::Clone;
    const struct {
        const char* what;
        Clone clone;
        bool cloneRule;
        std::optional<std::uint64_t> length;
        int clones;
        std::uint64_t written;  // through WriteAll
    } cases[] = {
        {"a reflink", Clone::Shares, true, std::nullopt, 1, 0},
        {"no reflink here", Clone::Refuses, true, std::nullopt, 1, bytes_.size()},
        {"no reflink asked for", Clone::Shares, false, std::nullopt, 0, bytes_.size()},
        {"a part of the file", Clone::Shares, true, 1000, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CloningWriter writer(c.clone);
        const Result<void> copied =
            CopyFileDurably({.path = source_, .length = c.length}, {.name = target_},
                            {.clone = c.cloneRule, .readBack = true, .writer = &writer});
        ASSERT_TRUE(copied.ok()) << copied.error();
        EXPECT_EQ(ReadFile(target_), bytes_.substr(0, c.length.value_or(bytes_.size())));
        EXPECT_EQ(writer.clones, c.clones);
        EXPECT_EQ(writer.written, c.written);
        EXPECT_EQ(folder_.NamesIn("out"), std::vector<std::string>{"target.bin"});
        ASSERT_EQ(::unlink(target_.c_str()), 0);
    }

    const CloningWriter wrong(Clone::ComesOutWrong);
    const std::string error = ErrorOf([&] {
        return CopyFileDurably({.path = source_}, {.name = target_},
                               {.clone = true, .readBack = true, .writer = &wrong});
    });
    EXPECT_NE(error.find("its bytes read back are not its source's"), std::string::npos) << error;
    EXPECT_TRUE(folder_.NamesIn("out").empty());

    // The file system's own: a reflink or the bytes, the same file either way.
    const Result<void> copied =
        CopyFileDurably({.path = source_}, {.name = target_}, {.clone = true, .readBack = true});
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(ReadFile(target_), bytes_);
}

// Whatever fails on the copy's side is an IoError naming the target and the cause, and leaves
// the folder as it was: an older file of the target's name untouched, no scratch file.
TEST_F(DurableCopyTest, AFailedCopyLeavesTheFolderAsItWas) {
    const support::FailingWriter full(100000);
    const support::FlippingWriter flipping(4096);
    struct Case {
        const char* what;
        CopyRules rules;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"a disk that fills up", {.replace = true, .writer = &full}, std::strerror(ENOSPC)},
        {"bytes that reach the disk wrong",
         {.replace = true, .readBack = true, .writer = &flipping},
         "came out wrong when copied from \"" + source_ +
             "\" and was removed: its bytes read "
             "back are not its source's"},
        {"a check that finds it wrong",
         {.replace = true, .check = [](int) { return std::string("no good"); }},
         "and was removed: no good"},
        {"a name taken", {}, std::strerror(EEXIST)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::WriteFile(target_, "keep me");
        const std::string error =
            ErrorOf([&] { return CopyFileDurably({.path = source_}, {.name = target_}, c.rules); });
        EXPECT_NE(error.find("\"" + target_ + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_EQ(ReadFile(target_), "keep me");
        EXPECT_EQ(folder_.NamesIn("out"), std::vector<std::string>{"target.bin"});
    }
}

// What the source cannot give is a Failure naming it, with the errno of a read that failed (0
// when its size is the cause); nothing is made.
TEST_F(DurableCopyTest, WhatTheSourceCannotGiveIsAFailureAndMakesNothing) {
    std::filesystem::create_symlink(source_, folder_.Path("link.bin"));
    struct Case {
        const char* what;
        CopySource from;
        std::string cause;
        int error;
    };
    const std::vector<Case> cases = {
        {"missing", {.path = folder_.Path("gone.bin")}, std::strerror(ENOENT), ENOENT},
        {"a folder", {.path = out_}, "not a regular file but a folder", 0},
        {"a link where none is taken",
         {.path = folder_.Path("link.bin"), .links = LinkRule::NoFollow},
         "not a regular file",
         0},
        {"shorter than asked",
         {.path = source_, .length = bytes_.size() + 1},
         "fewer than the " + std::to_string(bytes_.size() + 1) + " to copy",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<void> copied = CopyFileDurably(c.from, {.name = target_});
        ASSERT_FALSE(copied.ok());
        EXPECT_NE(copied.error().find("Cannot read \"" + c.from.path + "\": "), std::string::npos)
            << copied.error();
        EXPECT_NE(copied.error().find(c.cause), std::string::npos) << copied.error();
        EXPECT_EQ(copied.errorNumber(), c.error);
        EXPECT_TRUE(folder_.NamesIn("out").empty());
    }
}

}  // namespace
}  // namespace sw::test
