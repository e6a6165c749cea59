// The TorrentZip form told from the bytes of a zip: those the writer makes with TorrentZip on,
// and what another tool's change to such a zip leaves.

#include "zip/torrent_zip_check.h"

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/regular_file.h"
#include "support/collection_builder.h"
#include "support/temp_folder.h"
#include "zip/crc32.h"
#include "zip/zip_writer.h"

namespace sw {
namespace {

bool IsTorrentZipBytes(const std::string& bytes) {
    return IsTorrentZip(
        MemoryBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}),
        bytes.size());
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(b[at + i]);
    return value;
}

// The zip's central directory, from its end record (a zip without Zip64 records and with
// TorrentZip's comment of 22 bytes).
struct DirectoryPlace {
    std::size_t offset, size;
};
DirectoryPlace PlaceOf(const std::string& zip) {
    const std::size_t end = zip.size() - 44;
    return {U32(zip, end + 16), U32(zip, end + 12)};
}

// The comment written anew with the CRC-32 of the directory as it now is: what a tool that
// sets the comment without keeping to the other rules would write.
void Retag(std::string& zip) {
    const DirectoryPlace dir = PlaceOf(zip);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X",
                  static_cast<unsigned>(Crc32(0, zip.data() + dir.offset, dir.size)));
    zip.replace(zip.size() - 8, 8, hex);
}

class TorrentZipCheckTest : public ::testing::Test {
  protected:
    // A zip of three entries written by the program's writer, as TorrentZip or plain.
    std::string Written(bool torrentZip, std::uint64_t zip64From = 0xFFFFFFFFu) {
        const std::string path = folder_.Path() + "written.zip";
        const std::string data[] = {std::string(3000, 'b'), std::string(2000, 'a'), "c"};
        ZipWriteSettings settings;
        settings.torrentZip = torrentZip;
        settings.zip64From = zip64From;
        const std::vector<ZipWriteEntry> entries = {
            {"b.rom", "", {reinterpret_cast<const unsigned char*>(data[0].data()), 3000}},
            {"A.rom", "", {reinterpret_cast<const unsigned char*>(data[1].data()), 2000}},
            {"c.rom", "", {reinterpret_cast<const unsigned char*>(data[2].data()), 1}}};
        EXPECT_TRUE(ZipWriter().Write(path, entries, settings).ok());
        return support::ReadFile(path);
    }

    support::TempFolder folder_{"sw-tzcheck"};
};

TEST_F(TorrentZipCheckTest, TheWritersTorrentZipsAreTorrentZipAndItsOtherZipsAreNot) {
    EXPECT_TRUE(IsTorrentZipBytes(Written(true)));
    EXPECT_TRUE(IsTorrentZipBytes(Written(true, 1000)));  // with Zip64 records
    EXPECT_FALSE(IsTorrentZipBytes(Written(false)));
    EXPECT_FALSE(IsTorrentZipBytes(Written(false, 1000)));
    const std::string path = folder_.Path() + "written.zip";
    support::WriteFile(path, Written(true));
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(IsTorrentZip(file.value().fd.get(), file.value().size));
}

// A TorrentZip changed afterwards: a change that leaves the comment as it was breaks its CRC;
// one that writes the comment anew still breaks a rule of the form.
TEST_F(TorrentZipCheckTest, AChangedTorrentZipIsNoLongerOne) {
    const std::string good = Written(true);
    const DirectoryPlace dir = PlaceOf(good);
    const std::size_t firstHeader = dir.offset;
    const std::size_t secondHeader = good.find("PK\x01\x02", firstHeader + 4);
    ASSERT_NE(secondHeader, std::string::npos);
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
        bool retag;
    } cases[] = {
        {"a byte of the directory, comment kept",
         [&](std::string& z) { z[firstHeader + 46] ^= 0x20; }, false},
        {"a digit of the comment", [](std::string& z) { z.back() = z.back() == '0' ? '1' : '0'; },
         false},
        {"the comment in lower case",
         [](std::string& z) { z.replace(z.size() - 22, 14, "torrentzipped-"); }, false},
        {"bytes after the comment", [](std::string& z) { z += "xx"; }, false},
        {"another comment", [](std::string& z) { z.replace(z.size() - 22, 5, "TZIP-"); }, false},
        {"an entry dated otherwise", [&](std::string& z) { z[firstHeader + 14] ^= 1; }, true},
        {"an entry stored", [&](std::string& z) { z[firstHeader + 10] = 0; }, true},
        {"an entry without the maximum-compression flag",
         [&](std::string& z) { z[firstHeader + 8] = 0; }, true},
        {"an entry with attributes", [&](std::string& z) { z[firstHeader + 38] = 1; }, true},
        {"an entry made by Unix", [&](std::string& z) { z[firstHeader + 5] = 3; }, true},
        // "A.rom", "b.rom" become "b.rom", "A.rom": out of TorrentZip's order.
        {"entries out of order",
         [&](std::string& z) {
             z[firstHeader + 46] = 'b';
             z[secondHeader + 46] = 'A';
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string zip = good;
        c.change(zip);
        if (c.retag)
            Retag(zip);
        EXPECT_FALSE(IsTorrentZipBytes(zip));
    }
    std::string retagged = good;
    Retag(retagged);
    EXPECT_EQ(retagged, good);  // the check below is the CRC-32 the writer gives
    EXPECT_TRUE(IsTorrentZipBytes(retagged));
    EXPECT_FALSE(IsTorrentZipBytes(good.substr(0, good.size() - 1)));
    EXPECT_FALSE(IsTorrentZipBytes(""));
}

}  // namespace
}  // namespace sw
