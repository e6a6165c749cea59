// CHD headers of versions 3, 4 and 5: a real one made by chdman, hand-made ones of the older
// versions, and every way a file can fail to be one.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "zip/chd_header.h"

namespace sw {
namespace {

// Builds CHD headers byte by byte in strings and checks what the header reader makes of them.
// PutBe and PutSha1 fill the fields, MakeHeader places them per version, and Bytes hands the
// result to ParseChdHeader without a file. ReadChdHeader is tried on paths instead: the sample
// from the test data, a short file, and things that are not regular files. Refusals are compared
// by a part of their message, so the wording of the causes is tested too.
constexpr const char* kBlankSha1 = "db4091d5eb63bcfbe70651a40228c2fc4471aa5a";
// Another digest, which the reader must not return for the same sample.
constexpr const char* kBlankDataSha1 = "5188431849b4613152fd7bdba6a3ff0a4fd6424b";

// Overwrites `width` bytes at `at`, most significant first; the string must already reach that
// far. The value 124 in 4 bytes becomes 00 00 00 7C, and bits above the width are dropped.
void PutBe(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    // Filled from the last byte back, since each shift brings the next higher byte down. The index
    // is signed so that the loop can end at -1.
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

// Stores the 20 raw bytes, not the text. The hex must be valid, as the result is dereferenced
// unchecked, and `replace` keeps the string's length only where 20 bytes already lie at `at`.
void PutSha1(std::string& bytes, std::size_t at, const std::string& hex) {
    const Sha1 sha1 = *Sha1FromHex(hex);
    bytes.replace(at, sha1.size(), reinterpret_cast<const char*>(sha1.data()), sha1.size());
}

// A header of `version` laid out as MAME writes it, `length` bytes long, with `sha1` in the
// place MAME compares and other digests (raw data, parent) beside it to tell them apart; hunks
// of `hunkBytes`.
std::string MakeHeader(std::uint32_t version, std::uint32_t length, std::uint64_t logical,
                       const std::string& sha1, std::uint32_t hunkBytes = 4096) {
    // Both are valid hex, and differ from the digests the tests pass in, so a digest read from the
    // wrong place shows up in a comparison.
    const std::string other(40, 'e'), parent(40, 'f');
    std::string bytes(length, '\0');
    bytes.replace(0, 8, "MComprHD");
    PutBe(bytes, 8, length, 4);
    PutBe(bytes, 12, version, 4);
    if (version == 3) {
        PutBe(bytes, 28, logical, 8);
        PutBe(bytes, 76, hunkBytes, 4);
        PutSha1(bytes, 80, sha1);
        PutSha1(bytes, 100, parent);
    } else if (version == 4) {
        PutBe(bytes, 28, logical, 8);
        PutBe(bytes, 44, hunkBytes, 4);
        PutSha1(bytes, 48, sha1);
        PutSha1(bytes, 68, parent);
        PutSha1(bytes, 88, other);
    } else if (length >= 64) {
        // Versions 2 and 6 come here as well; their cases expect a refusal that names the version.
        PutBe(bytes, 32, logical, 8);
        PutBe(bytes, 56, hunkBytes, 4);
        // The raw data digest stands before the compared one here, but after it in version 4.
        PutSha1(bytes, 64, other);
        PutSha1(bytes, 84, sha1);
        PutSha1(bytes, 104, parent);
    }
    return bytes;
}

// A view, not a copy: the string must outlive the span.
std::span<const unsigned char> Bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(ChdHeader, ReadsTheCombinedSha1OfAChdMadeByChdman) {
    const Result<ChdHeader> header = ReadChdHeader(support::TestDataFile("blank-v5.chd"));
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header.value().version, 5u);
    EXPECT_EQ(header.value().logicalBytes, 32768u);
    EXPECT_EQ(header.value().Sha1Hex(), kBlankSha1);
    // Fails together with the line above if the reader takes the wrong digest, which names the
    // mix-up.
    EXPECT_NE(header.value().Sha1Hex(), kBlankDataSha1);
}

TEST(ChdHeader, ReadsEachVersionFromItsOwnPlaces) {
    const std::string sha1 = "0123456789abcdef0123456789abcdef01234567";
    for (std::uint32_t version : {3u, 4u, 5u}) {
        const std::uint32_t length = version == 3 ? 120 : version == 4 ? 108 : 124;
        SCOPED_TRACE("version " + std::to_string(version));
        // Followed by other bytes, as the map follows the header in a file.
        const std::string file = MakeHeader(version, length, 0x123456789A, sha1) + "MAPDATA";
        const Result<ChdHeader> header = ParseChdHeader(Bytes(file));
        ASSERT_TRUE(header.ok()) << header.error();
        EXPECT_EQ(header.value().version, version);
        // The size needs five bytes, so a reader that took only the low 32 bits would give
        // 0x3456789A.
        EXPECT_EQ(header.value().logicalBytes, 0x123456789Au);
        EXPECT_EQ(header.value().Sha1Hex(), sha1);
    }
}

TEST(ChdHeader, RefusesWhatIsNoWholeHeaderWithItsCause) {
    const std::string sha1(40, 'a');
    // The zip is longer than any header, so only its tag can refuse it. Cut headers keep their
    // full length field, hence "100 of 124".
    const struct {
        const char* what;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"an empty file", "", "not a CHD file"},
        {"a zip", "PK\x03\x04" + std::string(200, '\0'), "not a CHD file"},
        {"the tag alone", "MComprHD", "cut off after 8 bytes"},
        {"version 2", MakeHeader(2, 80, 1, sha1), "CHD version 2 is not one that is read"},
        {"version 6", MakeHeader(6, 124, 1, sha1), "CHD version 6 is not one that is read"},
        {"a version 5 header of the length of a version 3 one", MakeHeader(5, 120, 1, sha1),
         "gives a length of 120 bytes, version 5 has 124"},
        {"a version 5 header cut off", MakeHeader(5, 124, 1, sha1).substr(0, 100),
         "cut off after 100 of 124 bytes"},
        {"a version 3 header cut off", MakeHeader(3, 120, 1, sha1).substr(0, 119),
         "cut off after 119 of 120 bytes"},
        {"a version 5 header without a hunk size", MakeHeader(5, 124, 1, sha1, 0),
         "gives a hunk size of 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<ChdHeader> header = ParseChdHeader(Bytes(c.bytes));
        ASSERT_FALSE(header.ok());
        EXPECT_NE(header.error().find(c.cause), std::string::npos) << header.error();
    }
}

TEST(ChdHeader, ReadsAFileShorterThanTheLongestHeaderWhenItsOwnFits) {
    const support::TempFolder temp;
    const std::string sha1(40, 'c');
    // 108 bytes is less than the 124 of version 5, so a short read alone must not count as a
    // failure.
    const std::string path = temp.WriteFile("v4.chd", MakeHeader(4, 108, 7, sha1));
    const Result<ChdHeader> header = ReadChdHeader(path);
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header.value().Sha1Hex(), sha1);
}

TEST(ChdHeader, OpensOnlyRegularFilesAndNeverWaits) {
    const support::TempFolder temp;
    const std::string fifo = temp.Path("pipe.chd");
    // Nothing ever writes to this FIFO: a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = temp.MakeFolder("folder.chd");
    const struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {fifo, "not a regular file but a FIFO"},
        {folder, "not a regular file but a folder"},
        {temp.Path("absent.chd"), "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<ChdHeader> header = ReadChdHeader(c.path);
        ASSERT_FALSE(header.ok());
        EXPECT_NE(header.error().find(c.cause), std::string::npos) << header.error();
    }
}

TEST(ChdHeader, Sha1HexRoundTripsAndRefusesOtherText) {
    const std::optional<Sha1> upper = Sha1FromHex("DB4091D5EB63BCFBE70651A40228C2FC4471AA5A");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(Sha1ToHex(*upper), kBlankSha1);
    EXPECT_FALSE(Sha1FromHex(std::string(39, 'a')).has_value());
    EXPECT_FALSE(Sha1FromHex(std::string(41, 'a')).has_value());
    // 40 characters long, so only the check of the digits can refuse it.
    EXPECT_FALSE(Sha1FromHex(std::string(39, 'a') + "g").has_value());
}

}  // namespace
}  // namespace sw
