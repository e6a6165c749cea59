// A CHD's file against its header: a real one made by chdman, cut, padded and with its map
// damaged; hand-made ones of versions 3 and 4 and of version 5 without compression; metadata
// chains that leave the file or lead round.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "zip/chd_header.h"
#include "zip/chd_integrity.h"

namespace sw {
namespace {

// blank-v5.chd as chdman laid it out: the header, one metadata entry at 124 (to 171), the data
// of its one stored hunk (to 186), the map header at 186 and 11 bytes of compressed map.
constexpr std::size_t kBlankMapAt = 186;
constexpr std::size_t kBlankSize = 213;

void PutBe(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

std::string Blank() {
    return support::ReadFile(support::TestDataFile("blank-v5.chd"));
}

// One hunk of a version 3 or 4 map: where its data is, how long, of what kind.
struct OldEntry {
    std::uint64_t offset;
    std::uint32_t length;
    int kind;  // 1 compressed, 2 as it is, 3 in the entry, 4 another hunk's, 5 the parent's
};

// A version 3 or 4 CHD of hunks of 8 bytes: header, map (16 bytes an entry) and `data` after it.
std::string OldChd(std::uint32_t version, const std::vector<OldEntry>& entries,
                   const std::string& data) {
    const std::uint32_t length = version == 3 ? 120 : 108;
    std::string bytes(length + 16 * entries.size(), '\0');
    bytes.replace(0, 8, "MComprHD");
    PutBe(bytes, 8, length, 4);
    PutBe(bytes, 12, version, 4);
    PutBe(bytes, 20, 1, 4);  // zlib
    PutBe(bytes, 24, entries.size(), 4);
    PutBe(bytes, 28, 8 * entries.size(), 8);
    PutBe(bytes, version == 3 ? 76 : 44, 8, 4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = length + 16 * i;
        PutBe(bytes, at, entries[i].offset, 8);
        PutBe(bytes, at + 12, entries[i].length & 0xFFFF, 2);
        bytes[at + 14] = static_cast<char>(entries[i].length >> 16);
        bytes[at + 15] = static_cast<char>(entries[i].kind);
    }
    return bytes + data;
}

// A version 5 CHD without compression of `blocks.size()` hunks of 16 bytes, each entry the
// number of its block (0: not in the file), and `tail` after the map.
std::string PlainChd(const std::vector<std::uint32_t>& blocks, const std::string& tail) {
    std::string bytes(128 + 4 * blocks.size(), '\0');
    bytes.replace(0, 8, "MComprHD");
    PutBe(bytes, 8, 124, 4);
    PutBe(bytes, 12, 5, 4);
    PutBe(bytes, 32, 16 * blocks.size(), 8);
    PutBe(bytes, 40, 128, 8);
    PutBe(bytes, 56, 16, 4);
    PutBe(bytes, 60, 16, 4);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        PutBe(bytes, 128 + 4 * i, blocks[i], 4);
    return bytes + tail;
}

// A metadata entry's 16-byte head: tag, flags, length of its data, the next entry.
std::string MetaHead(std::uint32_t length, std::uint64_t next) {
    std::string head(16, '\0');
    head.replace(0, 4, "GDDD");
    PutBe(head, 5, length, 3);
    PutBe(head, 8, next, 8);
    return head;
}

struct Verdict {
    std::string quick;  // "" when the check passes, else a part of its cause
    std::string full;
};

// The causes of both checks of `bytes` written to a file ("" for a pass).
Verdict CheckBoth(const std::string& bytes) {
    const support::TempFolder temp;
    const std::string path = temp.WriteFile("disk.chd", bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const Result<ChdHeader> header = ReadChdHeader(fd);
    EXPECT_TRUE(header.ok()) << header.error();
    Verdict verdict;
    if (header) {
        const Result<void> quick = CheckChd(fd, *header, ChdCheck::Extent);
        const Result<void> full = CheckChd(fd, *header, ChdCheck::Map);
        verdict = {quick ? "" : quick.error(), full ? "" : full.error()};
    }
    ::close(fd);
    return verdict;
}

void ExpectVerdict(const std::string& cause, const std::string& wanted) {
    if (wanted.empty())
        EXPECT_EQ(cause, "");
    else
        EXPECT_NE(cause.find(wanted), std::string::npos) << cause;
}

struct Case {
    const char* what;
    std::string bytes;
    Verdict wanted;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdict verdict = CheckBoth(c.bytes);
        ExpectVerdict(verdict.quick, c.wanted.quick);
        ExpectVerdict(verdict.full, c.wanted.full);
    }
}

TEST(ChdIntegrity, AChdmanChdPassesBothAndEveryCutOfItFails) {
    const std::string blank = Blank();
    ASSERT_EQ(blank.size(), kBlankSize);
    std::string flipped = blank;
    flipped[kBlankMapAt + 16 + 8] ^= 0x20;  // in the fields of its stored hunk
    std::string zeroMapHeader = blank;
    zeroMapHeader.replace(kBlankMapAt, 16, std::string(16, '\0'));
    RunCases({
        {"as chdman made it", blank, {"", ""}},
        // Before the map header: the header's offsets tell, with nothing read.
        {"cut before its map",
         blank.substr(0, 150),
         {"the CHD is cut short: it needs at least 202 bytes, the file has 150",
          "the CHD is cut short: it needs at least 202 bytes, the file has 150"}},
        // Inside the compressed map: its map header gives the map's length.
        {"cut in its map",
         blank.substr(0, 210),
         {"the CHD is cut short: it needs at least 213 bytes, the file has 210",
          "the CHD is cut short: it needs at least 213 bytes, the file has 210"}},
        {"with a byte of its map changed",
         flipped,
         {"", "the CHD's map is damaged: its CRC-16 is "}},
        {"with its map header zeroed",
         zeroMapHeader,
         {"its map header gives it no bytes for 8 hunks",
          "its map header gives it no bytes for 8 hunks"}},
        // A real header and zeros: the map header the offsets point at is none.
        {"its header and padding",
         blank.substr(0, 124) + std::string(4096, '\0'),
         {"its map header gives it no bytes", "its map header gives it no bytes"}},
    });
}

TEST(ChdIntegrity, ACompressedChdWithoutAMapWasNeverFinished) {
    std::string unfinished = Blank();
    PutBe(unfinished, 40, 0, 8);
    RunCases(
        {{"map offset 0",
          unfinished,
          {"the CHD was never finished: its header gives no map", "the CHD was never finished"}}});
}

TEST(ChdIntegrity, OldVersionsHoldTheirMapAndTheirHunksData) {
    const std::string data(24, 'd');
    for (std::uint32_t version : {3u, 4u}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::uint64_t dataAt = (version == 3 ? 120 : 108) + 16 * 4;
        const std::vector<OldEntry> good = {
            {dataAt, 5, 1}, {dataAt + 5, 8, 2}, {0x1122334455667788, 0, 3}, {0, 0, 4}};
        std::vector<OldEntry> pastEnd = good;
        pastEnd[1].offset = dataAt + 20;
        std::vector<OldEntry> unknown = good;
        unknown[3].kind = 9;
        const std::string whole = OldChd(version, good, data);
        RunCases({
            {"whole", whole, {"", ""}},
            {"cut in its map",
             whole.substr(0, dataAt - 3),
             {"it needs at least " + std::to_string(dataAt), "the CHD is cut short"}},
            // The map is whole; only reading it shows where the data would be.
            {"a hunk past the end",
             OldChd(version, pastEnd, data),
             {"", "it needs at least " + std::to_string(dataAt + 28) + " bytes, the file has " +
                      std::to_string(dataAt + 24)}},
            {"a hunk of no known kind",
             OldChd(version, unknown, data),
             {"", "the CHD's map is damaged: hunk 3 is of an unknown kind (9)"}},
        });
    }
}

TEST(ChdIntegrity, AnUncompressedMapNamesBlocksInsideTheFile) {
    // The map ends at 140; blocks 9 and 10 hold the data, from 144.
    const std::string data(32, 'd');
    RunCases({
        {"whole", PlainChd({9, 10, 0}, std::string(4, '\0') + data), {"", ""}},
        {"cut in its map",
         PlainChd({9, 10, 0}, "").substr(0, 135),
         {"it needs at least 140 bytes, the file has 135", "it needs at least 140"}},
        {"a block past the end",
         PlainChd({9, 12, 0}, std::string(4, '\0') + data),
         {"", "it needs at least 208 bytes, the file has 176"}},
    });
}

TEST(ChdIntegrity, TheMetadataChainStaysInsideTheFileAndEnds) {
    // PlainChd({}) is 128 bytes; the metadata follows it.
    auto withMeta = [](const std::string& meta) {
        std::string bytes = PlainChd({}, meta);
        PutBe(bytes, 48, 128, 8);
        return bytes;
    };
    RunCases({
        {"two entries", withMeta(MetaHead(4, 148) + "CYLS" + MetaHead(0, 0)), {"", ""}},
        {"its first head cut off",
         withMeta(MetaHead(4, 0).substr(0, 10)),
         {"it needs at least 144 bytes, the file has 138", "it needs at least 144"}},
        {"an entry's data past the end",
         withMeta(MetaHead(40, 0) + "CYLS"),
         {"", "it needs at least 184 bytes, the file has 148"}},
        {"an entry pointing past the end",
         withMeta(MetaHead(4, 4000) + "CYLS"),
         {"", "it needs at least 4016 bytes"}},
        {"a chain that leads round",
         withMeta(MetaHead(4, 148) + "CYLS" + MetaHead(0, 128)),
         {"", "the CHD's metadata is damaged: its entries lead round in a loop"}},
    });
}

}  // namespace
}  // namespace sw
