// The blank CHDs the sample tool gives the disks of a database: the program's header reader and
// its checks at both depths take them as the disk their SHA-1 names, and the bytes written
// without chdman are the ones chdman writes.

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/chd_forge.h"
#include "support/collection_builder.h"
#include "support/temp_folder.h"
#include "zip/chd_header.h"
#include "zip/chd_integrity.h"

namespace sw {
namespace {

constexpr const char* kSha1 = "81d833236e994528d1482979261401b198d1ca53";

TEST(ChdForge, ABlankChdGivenASha1IsThatDiskToTheChecks) {
    support::TempFolder folder;
    const std::string path =
        folder.WriteFile("kinst.chd", support::ChdWithSha1(support::BlankChd(), kSha1));
    const Result<ChdHeader> header = ReadChdHeader(path);
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header.value().version, 5u);
    EXPECT_EQ(header.value().Sha1Hex(), kSha1);
    EXPECT_EQ(header.value().logicalBytes, 512u);
    EXPECT_EQ(header.value().hunkCount, 1u);
    EXPECT_FALSE(header.value().compressedMap);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const ChdCheck depth : {ChdCheck::Extent, ChdCheck::Map}) {
        const Result<void> checked = CheckChd(fd, header.value(), depth);
        EXPECT_TRUE(checked.ok()) << checked.error();
    }
    ::close(fd);
}

// Its length is what its header points at: the map's one entry and the metadata entry end it,
// and a byte less is found.
TEST(ChdForge, TheFileEndsWhereItsMetadataEnds) {
    const std::string blank = support::BlankChd();
    ASSERT_EQ(blank.size(), 174u);
    support::TempFolder folder;
    const std::string path = folder.WriteFile("cut.chd", blank.substr(0, blank.size() - 1));
    const Result<ChdHeader> header = ReadChdHeader(path);
    ASSERT_TRUE(header.ok()) << header.error();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Result<void> checked = CheckChd(fd, header.value(), ChdCheck::Map);
    ::close(fd);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(),
              "the CHD is cut short: it needs at least 174 bytes, the file has 173");
}

TEST(ChdForge, WithoutChdmanTheBytesAreChdmans) {
    std::string why;
    const std::string made = support::BlankChdByChdman(why);
    if (made.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(made, support::BlankChd());
    EXPECT_EQ(support::ChdWithSha1(made, kSha1), support::ChdWithSha1(support::BlankChd(), kSha1));
}

TEST(ChdForge, ASha1OfOtherTextIsRefused) {
    for (const char* text :
         {"", "81d833236e994528d1482979261401b198d1ca5", "81d833236e994528d1482979261401b198d1ca5g",
          "-1d833236e994528d1482979261401b198d1ca53"}) {
        EXPECT_THROW(support::ChdWithSha1(support::BlankChd(), text), std::invalid_argument)
            << text;
    }
    const std::string upper =
        support::ChdWithSha1(support::BlankChd(), "81D833236E994528D1482979261401B198D1CA53");
    EXPECT_EQ(upper, support::ChdWithSha1(support::BlankChd(), kSha1));
}

}  // namespace
}  // namespace sw
