// A rebuild copies the compressed stream of a ROM taken whole from a deflated source entry into
// its new zip as it is; a cut ROM, --recompress and TorrentZip compress anew; a source stream
// damaged after the check never passes the read-back.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "folders/io_error.h"
#include "sets_fixture.h"
#include "support/crc_forge.h"
#include "support/raw_zip.h"

namespace sw::test {
namespace {

using support::DeflatedEntry;
using support::RawEntry;
using support::WriteRawZip;

std::string Text(const char* word, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += std::string(word) + " line " + std::to_string(i % 37) + " of the ROM data\n";
    }
    return text;
}

std::string RomLineOf(const std::string& name, const std::string& data) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", support::Crc32(data));
    return "\trom ( name " + name + " size " + std::to_string(data.size()) + " crc " + crc + " )\n";
}

class KeptStreamTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource("game (\n\tname kept\n\tdescription \"Kept\"\n" + RomLineOf("k.rom", kData) +
                     RomLineOf("c.rom", cData) + ")\n");
        settings.outputMode = OutputMode::Split;
        // zlib at level 1: not what the writer makes of the same bytes at any level.
        kEntry = DeflatedEntry("k.rom", kData, 1);
        WriteSource();
    }

    void WriteSource() {
        // Longer than its ROM: the ROM is its leading part, cut from it.
        WriteRawZip(SourceZip(0, "kept.zip"),
                    {kEntry, DeflatedEntry("c.rom", cData + "trailing bytes", 1)});
    }

    // Checks the block with its ROMs gathered in memory up to `bound` bytes (0: in files).
    void Check(std::uint64_t bound) {
        std::filesystem::remove_all(SetDir("kept"));
        found = GatherBlock("kept", bound);
    }
    void Write(int level) { WriteBlock(BlockOf("kept"), found, level); }

    // The bytes an entry of a zip stores (compressed or not), found through its directory.
    std::string StoredBytes(const std::string& zipPath, const std::string& name) {
        ZipComponent reader;
        EXPECT_TRUE(reader.Open(zipPath).value());
        for (std::size_t i = 0; i < reader.Entries().size(); ++i) {
            if (reader.Entries()[i].FileName == name) {
                const std::optional<CopiedStream> stream = reader.StreamOf(i);
                EXPECT_TRUE(stream.has_value());
                std::ifstream in(zipPath, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(stream->dataOffset));
                std::string bytes(stream->compressedSize, '\0');
                in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                return bytes;
            }
        }
        ADD_FAILURE() << "no " << name << " in " << zipPath;
        return "";
    }

    const std::string kData = Text("kept", 400);
    const std::string cData = Text("cut", 300);
    RawEntry kEntry;
    RomList found;
};

// The ROMs gathered in files and in memory.
constexpr std::uint64_t kBounds[] = {0, std::uint64_t{1} << 20};

TEST_F(KeptStreamTest, WholeDeflatedRomKeepsItsStreamUnlessRecompressed) {
    struct Case {
        const char* what;
        bool keep, torrentZip;
        int level;
        bool copied;  // k.rom holds the source's stream byte for byte
        bool stored;  // the output entries are stored
    } cases[] = {
        {"kept at level 9", true, false, 9, true, false},
        {"kept at level 5", true, false, 5, true, false},
        {"--recompress", false, false, 9, false, false},
        {"TorrentZip recompresses", true, true, 5, false, false},
        {"level 0 stores", true, false, 0, false, true},
    };
    for (const std::uint64_t bound : kBounds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (bound == 0 ? ", in files" : ", in memory"));
            std::filesystem::remove_all(newRomsDir);
            settings.keepDeflated = c.keep;
            settings.torrentZip = c.torrentZip;
            Check(bound);
            EXPECT_EQ(HeldInMemory(found), bound == 0 ? 0u : 2u);
            Write(c.level);
            const std::string zipPath = newRomsDir + "kept.zip";
            const std::vector<ReadEntry> entries = ReadZip(zipPath);
            ASSERT_EQ(entries.size(), 2u);
            for (const ReadEntry& entry : entries) {
                EXPECT_EQ(entry.data, entry.name == "k.rom" ? kData : cData) << entry.name;
                EXPECT_EQ(entry.stored, c.stored) << entry.name;
            }
            EXPECT_EQ(StoredBytes(zipPath, "k.rom") == kEntry.stored, c.copied);
            // The check noted the whole ROM's stream, never the cut one's.
            const RomLine k{support::Crc32(kData), kData.size(), "k.rom"};
            const RomLine cut{support::Crc32(cData), cData.size(), "c.rom"};
            ASSERT_NE(gathered.Find(k), nullptr);
            ASSERT_NE(gathered.Find(cut), nullptr);
            EXPECT_TRUE(gathered.Find(k)->copy.has_value());
            EXPECT_FALSE(gathered.Find(cut)->copy.has_value());
        }
}

// The source's stream is damaged after the check: its directory still gives the right CRC-32
// and sizes, but bytes inside the deflate data are flipped. The copy goes in as it is, the
// read-back inflates it and fails, and the zip is removed.
TEST_F(KeptStreamTest, DamagedSourceStreamFailsTheReadBack) {
    Check(kBounds[1]);
    RawEntry damaged = kEntry;
    for (std::size_t at = damaged.stored.size() / 3; at < damaged.stored.size() / 3 + 4; ++at) {
        damaged.stored[at] = static_cast<char>(damaged.stored[at] ^ 0x5a);
    }
    WriteRawZip(SourceZip(0, "kept.zip"),
                {damaged, DeflatedEntry("c.rom", cData + "trailing bytes", 1)});
    std::string error;
    try {
        Write(5);
    } catch (const IoError& failure) {
        error = failure.what();
    }
    EXPECT_NE(error.find("came out wrong and was removed: ROM \"k.rom\" of set \"kept\""),
              std::string::npos)
        << error;
    EXPECT_FALSE(Exists(newRomsDir + "kept.zip"));
}

// The source zip changes after the check. Gone: the ROM's checked bytes (in its file or in
// memory) are compressed anew and the zip is written. Cut short before the stream's end: the zip
// is not written, and the error names the source zip.
TEST_F(KeptStreamTest, SourceZipGoneOrCutShortAfterTheCheck) {
    const RomLine k{support::Crc32(kData), kData.size(), "k.rom"};
    for (const std::uint64_t bound : kBounds) {
        SCOPED_TRACE(bound == 0 ? "in files" : "in memory");
        std::filesystem::remove_all(newRomsDir);
        WriteSource();
        Check(bound);
        const std::string source = SourceZip(0, "kept.zip");
        ASSERT_TRUE(gathered.Find(k) != nullptr && gathered.Find(k)->copy.has_value());
        std::filesystem::resize_file(source, gathered.Find(k)->copy->dataOffset + 10);
        std::string error;
        try {
            Write(5);
        } catch (const IoError& failure) {
            error = failure.what();
        }
        EXPECT_NE(error.find("from \"" + source + "\": the zip ends before it"), std::string::npos)
            << error;
        EXPECT_FALSE(Exists(newRomsDir + "kept.zip"));

        std::filesystem::remove(source);
        Write(5);
        const std::vector<ReadEntry> entries = ReadZip(newRomsDir + "kept.zip");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].data, kData);
        EXPECT_EQ(entries[1].data, cData);
    }
}

}  // namespace
}  // namespace sw::test
