// A rebuild copies the compressed stream of a ROM taken whole from a deflated source entry into
// its new zip as it is, having only checked it: its bytes are neither held nor written into
// Temp/; a cut ROM, --recompress and TorrentZip compress anew; a source stream damaged after the
// check, and a source zip gone or replaced after it, fail the zip; so does a zip whose bytes
// were damaged on their way to the disk, copied or compressed anew.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "folders/io_error.h"
#include "sets_fixture.h"
#include "support/collection_builder.h"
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
        settings.compressionLevel = level;
        std::filesystem::remove_all(SetDir("kept"));
        found = GatherBlock("kept", bound);
    }
    void Write() { WriteBlock(BlockOf("kept"), found, level); }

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
    const RomLine k{support::Crc32(kData), kData.size(), "k.rom"};
    RawEntry kEntry;
    RomList found;
    int level = 5;  // the run's compression level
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
            level = c.level;
            Check(bound);
            // A kept stream is checked where it lies: neither held nor in a file.
            EXPECT_EQ(HeldInMemory(found), bound == 0 ? 0u : c.copied ? 1u : 2u);
            const GatheredRom* kept = gathered.Find(k);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->bytes == nullptr && kept->path.empty(), c.copied);
            Write();
            const std::string zipPath = newRomsDir + "kept.zip";
            const std::vector<ReadEntry> entries = ReadZip(zipPath);
            ASSERT_EQ(entries.size(), 2u);
            for (const ReadEntry& entry : entries) {
                EXPECT_EQ(entry.data, entry.name == "k.rom" ? kData : cData) << entry.name;
                EXPECT_EQ(entry.stored, c.stored) << entry.name;
            }
            EXPECT_EQ(StoredBytes(zipPath, "k.rom") == kEntry.stored, c.copied);
            // The check noted the whole ROM's stream, never the cut one's.
            const RomLine cut{support::Crc32(cData), cData.size(), "c.rom"};
            ASSERT_NE(gathered.Find(k), nullptr);
            ASSERT_NE(gathered.Find(cut), nullptr);
            EXPECT_TRUE(gathered.Find(k)->copy.has_value());
            EXPECT_FALSE(gathered.Find(cut)->copy.has_value());
        }
}

// The source's stream is damaged in place after the check, the file's size and time kept: its
// directory still gives the right CRC-32 and sizes, but bytes inside the deflate data are
// flipped. Its stored bytes no longer have the CRC-32 the check took of them: the zip is not
// written, and the error names the ROM and the source zip.
TEST_F(KeptStreamTest, DamagedSourceStreamFailsTheZip) {
    Check(kBounds[1]);
    const std::string source = SourceZip(0, "kept.zip");
    const auto checkedAt = std::filesystem::last_write_time(source);
    RawEntry damaged = kEntry;
    for (std::size_t at = damaged.stored.size() / 3; at < damaged.stored.size() / 3 + 4; ++at) {
        damaged.stored[at] = static_cast<char>(damaged.stored[at] ^ 0x5a);
    }
    WriteRawZip(source, {damaged, DeflatedEntry("c.rom", cData + "trailing bytes", 1)});
    std::filesystem::last_write_time(source, checkedAt);
    std::string error;
    try {
        Write();
    } catch (const IoError& failure) {
        error = failure.what();
    }
    EXPECT_NE(error.find("Cannot write the zip \"" + newRomsDir + "kept.zip\": the compressed " +
                         "data of \"k.rom\" in \"" + source + "\" is no longer what was checked"),
              std::string::npos)
        << error;
    EXPECT_FALSE(Exists(newRomsDir + "kept.zip"));
}

// A disk that flips one byte of what is written at `at` in the file written into.
class FlipsByteAt : public FileWriter {
  public:
    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        const off_t from = ::lseek(fd, 0, SEEK_CUR);
        if (from < 0 || at < static_cast<std::uint64_t>(from) ||
            at >= static_cast<std::uint64_t>(from) + size) {
            return FileWriter::WriteAll(fd, data, size);
        }
        std::string copy(static_cast<const char*>(data), size);
        copy[at - static_cast<std::uint64_t>(from)] ^= 0x04;
        return FileWriter::WriteAll(fd, copy.data(), size);
    }
    std::uint64_t at = 0;
};

// The zip is damaged on its way to the disk, one byte at a time: in the kept stream's stored
// bytes (which the read-back does not inflate), its local header, the central directory (a
// field, or a signature, when the directory no longer reads), the end record, and the bytes
// of the cut ROM compressed anew. Each read-back fails, naming the zip, and the ROM and set
// the byte belongs to; the zip is removed.
TEST_F(KeptStreamTest, AZipDamagedAfterItsWritingFailsTheReadBack) {
    Check(kBounds[1]);
    Write();
    const std::string zipPath = newRomsDir + "kept.zip";
    const std::string clean = support::ReadFile(zipPath);
    ZipComponent reader;
    ASSERT_TRUE(reader.Open(zipPath).value());
    ASSERT_EQ(reader.Entries().size(), 2u);
    ASSERT_EQ(reader.Entries()[0].FileName, "k.rom");
    const std::optional<CopiedStream> kept = reader.StreamOf(0), cut = reader.StreamOf(1);
    ASSERT_TRUE(kept && cut);
    ASSERT_EQ(kept->compressedSize, kEntry.stored.size());
    const std::uint64_t directory = cut->dataOffset + cut->compressedSize;
    const std::uint64_t secondRecord = directory + 46 + std::string("k.rom").size();
    reader.Close();
    const std::string keptRom = "ROM \"k.rom\" of set \"kept\" cannot be read back: ";
    const std::string cutRom = "ROM \"c.rom\" of set \"kept\" cannot be read back: ";
    struct Case {
        const char* what;
        std::uint64_t at;
        std::string says;
    } cases[] = {
        {"kept stream", kept->dataOffset + kept->compressedSize / 2,
         keptRom + "its compressed bytes are not those written"},
        {"local header's CRC-32", 14, keptRom + "its local header is not as written"},
        {"central directory field", secondRecord + 16,
         cutRom + "its record in the central directory is not as written"},
        {"central directory signature", directory,
         keptRom + "its record in the central directory is "
                   "not as written"},
        {"end record", clean.size() - 10, "its end record is not as written"},
        {"ROM compressed anew", cut->dataOffset + cut->compressedSize / 2,
         cutRom + "its compressed bytes are not those written"},
    };
    FlipsByteAt flips;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(newRomsDir);
        flips.at = c.at;
        zip.SetFileWriter(flips);
        std::string error;
        try {
            Write();
        } catch (const IoError& failure) {
            error = failure.what();
        }
        zip.SetFileWriter(SystemFileWriter());
        EXPECT_EQ(error,
                  "The zip \"" + zipPath + "\" came out wrong and was removed: " + c.says + ".");
        EXPECT_FALSE(Exists(zipPath));
    }
}

// The source zip is cut short, gone, or rewritten with the same bytes after the check: the
// stream is no longer the one checked, and there are no other bytes of the ROM to write. The zip
// is not written, and the error names the ROM and the source zip.
TEST_F(KeptStreamTest, SourceZipChangedAfterTheCheckFailsTheZip) {
    const std::string source = SourceZip(0, "kept.zip");
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"cut short",
         [&] { std::filesystem::resize_file(source, gathered.Find(k)->copy->dataOffset + 10); }},
        {"gone", [&] { std::filesystem::remove(source); }},
        {"rewritten", [&] { WriteSource(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(newRomsDir);
        WriteSource();
        Check(kBounds[1]);
        ASSERT_TRUE(gathered.Find(k) != nullptr && gathered.Find(k)->copy.has_value());
        c.change();
        std::string error;
        try {
            Write();
        } catch (const IoError& failure) {
            error = failure.what();
        }
        EXPECT_NE(error.find("cannot copy the compressed data of \"k.rom\" from \"" + source +
                             "\": the zip is gone or has changed since it was read"),
                  std::string::npos)
            << error;
        EXPECT_FALSE(Exists(newRomsDir + "kept.zip"));
    }
}

// A disk that counts the bytes written into the files below a folder.
class FolderWatch : public FileWriter {
  public:
    explicit FolderWatch(const std::string& folder)
        : folder_(std::filesystem::weakly_canonical(folder).string()) {}
    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        std::error_code error;
        const std::string path =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
        if (path.starts_with(folder_)) {
            written += size;
        }
        return FileWriter::WriteAll(fd, data, size);
    }
    mutable std::uint64_t written = 0;

  private:
    std::string folder_;
};

// The block's whole rebuild with a worker that may hold nothing in memory, so that every ROM
// whose bytes are needed goes through Temp/: a kept stream is only checked, and nothing of it is
// written there; the cut ROM, and with --recompress the whole one too, are. The zip holds the
// source's stream byte for byte.
TEST_F(KeptStreamTest, AKeptStreamWritesNothingIntoTemp) {
    std::filesystem::create_directories(tempDir);
    FolderWatch watch(tempDir);
    MemoryBudget none(0);
    memory = &none;
    zip.SetMemoryBudget(&none);
    zip.SetFileWriter(watch);
    writer = &watch;
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "--recompress");
        settings.keepDeflated = keep;
        settings.compressionLevel = 9;
        watch.written = 0;
        const BlockOutcome outcome = CheckBlock("kept");
        ASSERT_EQ(outcome.error, "");
        EXPECT_TRUE(outcome.missing.sets.empty());
        EXPECT_EQ(watch.written, cData.size() + (keep ? 0 : kData.size()));
        const std::string zipPath = newRomsDir + "kept.zip";
        const std::vector<ReadEntry> entries = ReadZip(zipPath);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].data, kData);
        EXPECT_EQ(entries[1].data, cData);
        EXPECT_EQ(StoredBytes(zipPath, "k.rom") == kEntry.stored, keep);
        EXPECT_EQ(none.Held(), 0u) << "the block gave back all the room it took";
    }
    zip.SetMemoryBudget(nullptr);
    zip.SetFileWriter(SystemFileWriter());
    writer = &SystemFileWriter();
    memory = nullptr;
}

}  // namespace
}  // namespace sw::test
