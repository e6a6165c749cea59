// What the zip writer says it wrote accounts for every byte of the zip: a written zip read back
// against it agrees, and a zip with any one byte flipped, cut short or grown names the part hit
// and the entry it belongs to. A copied stream whose bytes are not those a check took the CRC-32
// of is not written.

#include "zip/zip_readback.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/rom_bytes.h"
#include "support/temp_folder.h"
#include "zip/crc32.h"
#include "zip/zip_component.h"

namespace sw {
namespace {

using support::RomBytes;

std::span<const unsigned char> Bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

LayoutMismatch Compare(const std::string& bytes, const WrittenZipLayout& layout) {
    std::vector<unsigned char> buffer;
    return CompareWithLayout(MemoryBytes(Bytes(bytes)), bytes.size(), layout, buffer);
}

// The part of the zip that holds byte `at`, as the read-back names it, with its entry.
std::pair<std::string, std::optional<std::size_t>> PartHolding(const WrittenZipLayout& layout,
                                                               std::uint64_t at) {
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const WrittenZipEntry& e = layout.entries[i];
        const std::uint64_t dataStart = e.headerOffset + e.localHeader.size();
        if (at >= e.headerOffset && at < dataStart)
            return {"its local header is not as written", i};
        if (at >= dataStart && at < dataStart + e.storedSize)
            return {"its compressed bytes are not those written", i};
    }
    const std::size_t inDirectory = static_cast<std::size_t>(at - layout.directoryOffset);
    if (inDirectory >= layout.endOffset)
        return {"its end record is not as written", std::nullopt};
    std::size_t entry = 0;
    for (std::size_t i = 0; i < layout.entries.size(); ++i)
        if (layout.entries[i].centralOffset <= inDirectory)
            entry = i;
    return {"its record in the central directory is not as written", entry};
}

class ZipReadBackTest : public ::testing::Test {
  protected:
    // A source zip whose deflated entry "src.rom" the writer can copy as it is.
    CopiedStream SourceStream() {
        const std::string source = dir.Path("source.zip");
        ZipComponent writer;
        EXPECT_TRUE(
            writer.Write(source, {ZipWriteEntry{"src.rom", "", Bytes(sourceData)}}, 6).ok());
        ZipComponent reader;
        EXPECT_TRUE(reader.Open(source).value());
        std::optional<CopiedStream> stream = reader.StreamOf(0);
        EXPECT_TRUE(stream.has_value());
        EXPECT_TRUE(reader.Verify(0, &stream->storedCrc).ok());
        EXPECT_TRUE(stream->storedCrc.has_value());
        return *stream;
    }

    support::TempFolder dir;
    const std::string sourceData = RomBytes(3000, 9);
    const std::string small = RomBytes(700, 1);
    const std::string big = RomBytes(20000, 2);
};

// Every way the writer puts bytes into a zip: stored, deflated whole, deflated a piece at a
// time, copied from another zip, with Zip64 fields, and as TorrentZip. The clean zip agrees
// with its layout, and each byte of it flipped in turn is named with the part that holds it.
TEST_F(ZipReadBackTest, EveryByteOfTheZipIsAccountedFor) {
    const CopiedStream copied = SourceStream();
    struct Case {
        const char* what;
        int level;
        bool torrentZip;
        std::size_t wholeUpTo;
        std::uint64_t zip64From;
    } cases[] = {
        {"stored", 0, false, std::size_t{4} << 20, 0xFFFFFFFFu},
        {"deflated whole, a stream copied", 5, false, std::size_t{4} << 20, 0xFFFFFFFFu},
        {"deflated a piece at a time", 5, false, 100, 0xFFFFFFFFu},
        {"Zip64 fields", 5, false, std::size_t{4} << 20, 500},
        {"TorrentZip", 9, true, std::size_t{4} << 20, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriteSettings settings;
        settings.level = c.level;
        settings.torrentZip = c.torrentZip;
        settings.keepCompressed = true;
        settings.wholeInMemoryUpTo = c.wholeUpTo;
        settings.zip64From = c.zip64From;
        const std::string zipPath = dir.Path("out.zip");
        std::vector<ZipWriteEntry> entries = {
            ZipWriteEntry{"b.rom", "", Bytes(big)},
            ZipWriteEntry{"a/small.rom", "", Bytes(small)},
            // Compressed anew from its bytes where the settings keep no such stream.
            ZipWriteEntry{"copied.rom", "", Bytes(sourceData), copied},
        };
        WrittenZipLayout layout;
        ZipComponent writer;
        ASSERT_TRUE(writer.Write(zipPath, entries, settings, &layout).ok());
        ASSERT_EQ(layout.entries.size(), 3u);
        for (const WrittenZipEntry& e : layout.entries)
            EXPECT_EQ(e.copied, e.name == "copied.rom" && c.level != 0 && !c.torrentZip) << e.name;
        const std::string bytes = support::ReadFile(zipPath);
        ASSERT_TRUE(Compare(bytes, layout).ok()) << Compare(bytes, layout).what;
        ZipComponent reader;
        ASSERT_TRUE(reader.Open(zipPath).value());
        std::vector<unsigned char> buffer;
        EXPECT_TRUE(CompareWithLayout(reader, layout, buffer).ok());
        EXPECT_TRUE(CompareWithLayout(zipPath, layout).ok());
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
            const LayoutMismatch found = Compare(damaged, layout);
            const auto [what, entry] = PartHolding(layout, at);
            ASSERT_EQ(found.what, what) << "byte " << at;
            ASSERT_EQ(found.entry, entry) << "byte " << at;
        }
    }
}

// A zip cut short or with bytes after its end holds other bytes than were written.
TEST_F(ZipReadBackTest, AnotherLengthIsNamed) {
    const std::string zipPath = dir.Path("out.zip");
    WrittenZipLayout layout;
    ZipComponent writer;
    ASSERT_TRUE(
        writer
            .Write(zipPath, {ZipWriteEntry{"a.rom", "", Bytes(small)}}, ZipWriteSettings{}, &layout)
            .ok());
    const std::string bytes = support::ReadFile(zipPath);
    const std::string written = std::to_string(bytes.size()) + " were written";
    EXPECT_EQ(Compare(bytes.substr(0, bytes.size() - 1), layout).what,
              "it holds " + std::to_string(bytes.size() - 1) + " bytes where " + written);
    EXPECT_EQ(Compare(bytes + "x", layout).what,
              "it holds " + std::to_string(bytes.size() + 1) + " bytes where " + written);
    std::filesystem::remove(zipPath);
    EXPECT_EQ(CompareWithLayout(zipPath, layout).what.rfind("it cannot be opened: ", 0), 0u);
}

// The writer holds a copied stream to the CRC-32 its check took of the stored bytes: one whose
// bytes have changed since (the same size, the file's time put back) fails the write, naming
// the entry and the source zip, and leaves no zip.
TEST_F(ZipReadBackTest, ACopiedStreamChangedSinceItsCheckIsNotWritten) {
    CopiedStream copied = SourceStream();
    const std::string zipPath = dir.Path("out.zip");
    ZipWriteSettings settings;
    settings.keepCompressed = true;
    WrittenZipLayout layout;
    ZipComponent writer;
    ASSERT_TRUE(
        writer.Write(zipPath, {ZipWriteEntry{"copied.rom", "", {}, copied}}, settings, &layout)
            .ok());
    EXPECT_EQ(layout.entries[0].storedCrc, *copied.storedCrc);
    std::filesystem::remove(zipPath);
    copied.storedCrc = *copied.storedCrc ^ 1;
    const Result<void> refused =
        writer.Write(zipPath, {ZipWriteEntry{"copied.rom", "", {}, copied}}, settings, &layout);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the compressed data of \"copied.rom\" in \"" + copied.zipPath +
                                   "\" is no longer what was checked: the zip has changed since "
                                   "it was read");
    EXPECT_EQ(dir.NamesIn(), std::vector<std::string>{"source.zip"});
}

// The check gives the CRC-32 of a stream's stored bytes only when it read them all and their
// data was right.
TEST_F(ZipReadBackTest, TheCheckTakesTheStoredBytesCrcOfAGoodEntryOnly) {
    const std::string zipPath = dir.Path("src.zip");
    ZipComponent writer;
    ZipWriteSettings stored;
    stored.level = 0;
    ASSERT_TRUE(writer.Write(zipPath, {ZipWriteEntry{"s.rom", "", Bytes(small)}}, stored).ok());
    std::string bytes = support::ReadFile(zipPath);
    ZipComponent reader;
    ASSERT_TRUE(reader.Open(zipPath).value());
    std::optional<std::uint32_t> storedCrc;
    ASSERT_TRUE(reader.Verify(0, &storedCrc).ok());
    EXPECT_EQ(storedCrc, Crc32(0, small.data(), small.size()));
    const std::optional<CopiedStream> stream = reader.StreamOf(0);
    ASSERT_TRUE(stream.has_value());
    bytes[static_cast<std::size_t>(stream->dataOffset) + 10] ^= 0x20;
    std::ofstream(zipPath, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(reader.Open(zipPath).value());
    EXPECT_FALSE(reader.Verify(0, &storedCrc).ok());
    EXPECT_FALSE(storedCrc.has_value());
}

}  // namespace
}  // namespace sw
