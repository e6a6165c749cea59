// Extraction is bounded by what a ROM can need: of an entry named like a ROM but longer only its
// leading part is read, and an entry whose data runs past its declared size is damaged. The zip
// here is small and claims gigabytes' worth of work, as a zip bomb does.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "../support/crc_forge.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

// A disk that counts what is written to it.
class CountingWriter : public FileWriter {
  public:
    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        written += size;
        return FileWriter::WriteAll(fd, data, size);
    }
    mutable std::uint64_t written = 0;
};

// One entry of the bomb: a name and what its directory declares; its data is the shared run.
struct BombEntry {
    std::string name;
    std::uint64_t declaredSize;
    std::uint32_t declaredCrc;
};

void Put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// Raw deflate of `size` zero bytes.
std::string DeflatedZeros(std::uint64_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    for (std::uint64_t left = size; left > 0 || stream.avail_in == 0;) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int code = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            code = deflate(&stream, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (code == Z_STREAM_END) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// Writes a zip whose every entry holds `deflated` under the sizes and CRC-32 it declares.
void WriteBomb(const std::string& path, const std::vector<BombEntry>& entries,
               const std::string& deflated) {
    std::string zip, directory;
    for (const BombEntry& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
        std::string common;
        Put(common, 20, 2);    // version needed
        Put(common, 0, 2);     // flags
        Put(common, 8, 2);     // deflated
        Put(common, 0, 2);     // time
        Put(common, 0x21, 2);  // date
        Put(common, e.declaredCrc, 4);
        Put(common, static_cast<std::uint32_t>(deflated.size()), 4);
        Put(common, static_cast<std::uint32_t>(e.declaredSize), 4);
        Put(common, static_cast<std::uint32_t>(e.name.size()), 2);
        Put(common, 0, 2);  // extra field
        Put(zip, 0x04034b50, 4);
        zip += common + e.name + deflated;
        Put(directory, 0x02014b50, 4);
        Put(directory, 20, 2);  // made by
        directory += common;
        Put(directory, 0, 2);  // comment
        Put(directory, 0, 2);  // disk
        Put(directory, 0, 2);  // internal attributes
        Put(directory, 0, 4);  // external attributes
        Put(directory, offset, 4);
        directory += e.name;
    }
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    Put(zip, 0x06054b50, 4);
    Put(zip, 0, 4);  // disks
    Put(zip, static_cast<std::uint32_t>(entries.size()), 2);
    Put(zip, static_cast<std::uint32_t>(entries.size()), 2);
    Put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    Put(zip, directoryAt, 4);
    Put(zip, 0, 2);  // comment
    support::WriteFile(path, zip);
}

class BoundedExtractionTest : public SetsTest {
  protected:
    static constexpr std::uint64_t kRun = 48 << 20;  // each entry's zeros once inflated

    void SetUp() override {
        zerosCrc = support::Crc32(std::string(1024, '\0'));
        char line[128];
        std::snprintf(line, sizeof line,
                      "game (\n\tname bomb\n\trom ( name z.rom size 1024 crc %08x )\n"
                      "\trom ( name b.rom size 2048 crc b2b2b2b2 )\n)\n",
                      zerosCrc);
        LoadResource(line);
        const std::uint32_t runCrc = support::Crc32(std::string(kRun, '\0'));
        std::vector<BombEntry> entries{
            // Says it is z.rom by CRC-32 and size, but inflates to far more than it declares.
            {"liar.bin", 1024, zerosCrc},
            {"b.rom", kRun, runCrc},
        };
        for (const char* name : {"z.rom", "Z.ROM", "x/z.rom", "y\\z.rom", "b.rom", "x/b.rom"}) {
            for (int copy = 0; copy < 2; ++copy) {
                entries.push_back({name, kRun, runCrc});
            }
        }
        WriteBomb(SourceZip(0, "bomb.zip"), entries, DeflatedZeros(kRun));
        // The real b.rom, so that the set is complete and gets written.
        support::WriteZip(SourceZip(1, "bomb.zip"), {support::RomEntry(Rom(kB))});
        zip.SetFileWriter(counting);
        writer = &counting;
    }
    void TearDown() override { zip.SetFileWriter(SystemFileWriter()); }

    std::uint32_t zerosCrc = 0;
    CountingWriter counting;
};

TEST_F(BoundedExtractionTest, OnlyTheLeadingPartsAreReadAndTheLiarIsDamaged) {
    ASSERT_LT(std::filesystem::file_size(SourceZip(0, "bomb.zip")), 2u << 20);
    for (const OutputMode mode : {OutputMode::Split, OutputMode::ScanOnly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        for (const bool quick : {false, true}) {
            if (quick && mode != OutputMode::ScanOnly) {
                continue;
            }
            settings.outputMode = mode;
            settings.quickScan = quick;
            counting.written = 0;
            warnings.clear();
            std::filesystem::remove_all(newRomsDir);
            const BlockOutcome outcome =
                CheckAndRebuildBlock(Env(), BlockOf("bomb"), SetDir("bomb"));
            ASSERT_EQ(outcome.error, "");
            // A scan judges the set as MAME loads it: the first folder's bomb.zip gives its
            // over-long b.rom, of the wrong length. A rebuild cuts it to length.
            EXPECT_EQ(outcome.missing.sets.empty(), mode != OutputMode::ScanOnly);
            // 14 over-long entries of 48 MB each: a kilobyte or two of each is all a ROM needs.
            EXPECT_LT(counting.written, 64u * 1024) << counting.written;
            if (mode == OutputMode::Split) {
                EXPECT_EQ(outcome.zips.count, 1u);
                const std::vector<ReadEntry> written = ReadZip(newRomsDir + "bomb.zip");
                ASSERT_EQ(EntryNames(written), (std::vector<std::string>{"z.rom", "b.rom"}));
                EXPECT_EQ(written[0].data, std::string(1024, '\0'));
            }
            if (!quick) {
                ASSERT_EQ(warnings.Lines().size(), 1u);
                EXPECT_EQ(warnings.Lines()[0], "cannot read \"" + SourceZip(0, "bomb.zip") +
                                                   "\": entry \"liar.bin\": the entry's data "
                                                   "does not have its size");
            }
        }
    }
    EXPECT_FALSE(Exists(SetDir("bomb")));
}

}  // namespace
}  // namespace sw::test
