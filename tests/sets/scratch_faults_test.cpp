// What the checks and the writer do when their own files fail them (a disk that fills up or
// fails), and the last line of defence: a zip whose entries are not their ROMs never counts.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "../support/failing_writer.h"
#include "../support/flipping_writer.h"
#include "folders/io_error.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::OverlongEntry;
using support::RomEntry;
using support::RomEntryAs;
using support::WriteZip;

// The error text of `run`, "" when it throws no IoError.
template <typename Run>
std::string IoErrorOf(Run run) {
    try {
        run();
    } catch (const IoError& error) {
        return error.what();
    }
    return "";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ScratchFaultTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(support::kAlphaFamily);
        settings.outputMode = OutputMode::Split;
        // The writer reads each ROM's gathered bytes, never a source zip's stream.
        settings.keepDeflated = false;
    }
    RomList Check() { return GatherBlock("alpha"); }
    // Every file below the scratch folders, none of which may be a short copy.
    std::vector<std::string> ScratchFiles() {
        std::vector<std::string> files;
        for (const std::string& path : TreeOf(tempDir)) {
            if (path.back() != '/') {
                files.push_back(path);
            }
        }
        return files;
    }
};

// A disk that fills up or fails while an entry is extracted or a ROM is copied ends the check
// with the file and the cause, and leaves no short file to be taken for the ROM.
TEST_F(ScratchFaultTest, FailedWritesEndTheCheckAndLeaveNoShortFile) {
    // a.rom's entry is over-long: its leading part is a.rom and is copied, while the whole entry
    // (2048 bytes) stands for a second ROM of that CRC-32, so the check both extracts and copies.
    const support::ZipEntry longA = OverlongEntry(Rom(kA), 1024, true);
    char zeta[64];
    std::snprintf(zeta, sizeof zeta, "%08x", support::Crc32(longA.data));
    LoadResource(std::string("game (\n\tname alpha\n\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
                             "\trom ( name zeta.rom size 2048 crc ") +
                 zeta + " )\n)\n");
    WriteZip(SourceZip(0, "alpha.zip"), {longA});
    struct Case {
        const char* what;
        std::uint64_t budget;
        int error;
        std::string names;  // how the file the message must name begins
    } cases[] = {
        {"full while extracting", 100, ENOSPC, UnzipDir() + "0\""},
        {"failing disk while extracting", 0, EIO, UnzipDir() + "0\""},
        {"full while copying", 2048 + 10, ENOSPC, SetDir("alpha") + "/rom-"},
        {"read-only while copying", 2048, EROFS, SetDir("alpha") + "/rom-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tempDir);
        const support::FailingWriter failing(c.budget, c.error);
        writer = &failing;
        zip.SetFileWriter(failing);
        const std::string error = IoErrorOf([&] { Check(); });
        EXPECT_TRUE(Contains(error, "\"" + c.names)) << error;
        EXPECT_TRUE(Contains(error, std::strerror(c.error))) << error;
        for (const std::string& file : ScratchFiles()) {
            EXPECT_EQ(std::filesystem::file_size(tempDir + file) % 1024, 0u) << file;
        }
        zip.SetFileWriter(SystemFileWriter());
        writer = &SystemFileWriter();
    }
}

// The writer reads each zip back: an entry whose bytes are not its ROM's removes the zip (and the
// block's other zips) and names the set and the ROM.
TEST_F(ScratchFaultTest, ZipWhoseEntryIsNotItsRomIsRemoved) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    const RomList found = Check();
    // Something changes a gathered file after the check: same size, other bytes.
    support::WriteFile(GatheredFile(kD), std::string(1024, 'x'));
    const std::string error = IoErrorOf([&] { WriteBlock(BlockOf("alpha"), found, 0); });
    EXPECT_TRUE(Contains(error, "ROM \"d.rom\" of set \"alphaj\"")) << error;
    EXPECT_TRUE(Contains(error, "d4d4d4d4")) << error;
    // alpha.zip was right, but the block is taken back whole.
    EXPECT_TRUE(TreeOf(newRomsDir).empty());
}

// The read-back reads the zip's bytes from the file, every entry inflated: a write path that
// flips a byte of a zip, stored or deflated, makes the zip fail its read-back, named with its
// set and ROM, and the block's zips are removed. So is a write that fails part way.
TEST_F(ScratchFaultTest, ZipCorruptedOnItsWayToTheDiskIsRemoved) {
    WriteZip(SourceZip(0, "alpha.zip"), {RomEntry(Rom(kA)), RomEntry(Rom(kB)), RomEntry(Rom(kD))});
    const RomList found = Check();
    const support::FlippingWriter flipsStored(1000);
    const support::FlippingWriter flipsDeflated(200);
    const support::FailingWriter failing(1500, EIO);
    struct Case {
        const char* what;
        const FileWriter& writer;
        int level;
        std::string says;
    } cases[] = {
        {"stored byte flipped", flipsStored, 0,
         "came out wrong and was removed: ROM \"b.rom\" of set \"alpha\" cannot be read back"},
        {"deflated byte flipped", flipsDeflated, 9,
         "came out wrong and was removed: ROM \"b.rom\" of set \"alpha\" cannot be read back"},
        {"failing disk", failing, 0, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(newRomsDir);
        zip.SetFileWriter(c.writer);
        const std::string error = IoErrorOf([&] { WriteBlock(BlockOf("alpha"), found, c.level); });
        zip.SetFileWriter(SystemFileWriter());
        EXPECT_TRUE(Contains(error, "\"" + newRomsDir + "alpha.zip\"")) << error;
        EXPECT_TRUE(Contains(error, c.says)) << error;
        EXPECT_TRUE(TreeOf(newRomsDir).empty());
    }
}

// Two different ROMs of one block that share a name: each set's zip gets its own, and a Merged
// zip keeps the clone's under "clone/name".
class SameNameTest : public SetsTest {
  protected:
    void SetUp() override {
        LoadResource(
            "game (\n\tname pp\n"
            "\trom ( name x.rom size 64 crc 11111111 )\n"
            "\trom ( name y.rom size 64 crc 22222222 )\n)\n"
            "game (\n\tname pc\n\tromof pp\n"
            "\trom ( name x.rom size 64 crc 33333333 )\n"
            "\trom ( name y.rom merge y.rom size 64 crc 22222222 )\n)\n");
        WriteZip(SourceZip(0, "pp.zip"), {RomEntry(Rom(kX)), RomEntry(Rom(kY))});
        WriteZip(SourceZip(0, "pc.zip"), {RomEntry(Rom(kCloneX))});
    }
    std::map<std::string, std::vector<ReadEntry>> Rebuild(OutputMode mode) {
        settings.outputMode = mode;
        settings.compressionLevel = 0;
        const BlockOutcome outcome = CheckBlock("pp");
        EXPECT_EQ(outcome.error, "");
        EXPECT_TRUE(outcome.missing.sets.empty());
        std::map<std::string, std::vector<ReadEntry>> zips;
        for (const std::string& name : TreeOf(newRomsDir)) {
            zips[name] = ReadZip(newRomsDir + name);
        }
        return zips;
    }
    static constexpr const char* kX = "11111111 64       x.rom";
    static constexpr const char* kY = "22222222 64       y.rom";
    static constexpr const char* kCloneX = "33333333 64       x.rom";
};

TEST_F(SameNameTest, EachSetGetsItsOwnRom) {
    struct Case {
        OutputMode mode;
        std::map<std::string, std::vector<std::pair<std::string, std::uint32_t>>> zips;
    } cases[] = {
        {OutputMode::Merged,
         {{"pp.zip", {{"x.rom", 0x11111111}, {"y.rom", 0x22222222}, {"pc/x.rom", 0x33333333}}}}},
        {OutputMode::Split,
         {{"pp.zip", {{"x.rom", 0x11111111}, {"y.rom", 0x22222222}}},
          {"pc.zip", {{"x.rom", 0x33333333}, {"y.rom", 0x22222222}}}}},
        {OutputMode::MergedSplit,
         {{"pp.zip", {{"x.rom", 0x11111111}, {"y.rom", 0x22222222}}},
          {"pc.zip", {{"x.rom", 0x33333333}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::map<std::string, std::vector<std::pair<std::string, std::uint32_t>>> zips;
        for (const auto& [zipName, entries] : Rebuild(c.mode)) {
            for (const ReadEntry& entry : entries) {
                EXPECT_EQ(support::Crc32(entry.data), entry.crc) << entry.name;
                zips[zipName].emplace_back(entry.name, entry.crc);
            }
        }
        EXPECT_EQ(zips, c.zips);
    }
}

// A set that names two different ROMs alike cannot be held by one zip: a rebuild never calls it
// complete, while a scan judges it by its ROMs alone.
TEST_F(SameNameTest, SetWhoseZipCannotHoldItsRomsIsIncomplete) {
    LoadResource(
        "game (\n\tname pp\n"
        "\trom ( name x.rom size 64 crc 11111111 )\n"
        "\trom ( name x.rom size 64 crc 33333333 )\n)\n");
    WriteZip(SourceZip(0, "pp.zip"), {RomEntry(Rom(kX)), RomEntryAs(Rom(kCloneX), "x2.rom")});
    for (OutputMode mode : {OutputMode::ScanOnly, OutputMode::Split}) {
        settings.outputMode = mode;
        const BlockOutcome outcome = CheckBlock("pp");
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.missing.sets.size(), mode == OutputMode::ScanOnly ? 0u : 1u);
        EXPECT_FALSE(Exists(newRomsDir + "pp.zip"));
    }
}

}  // namespace
}  // namespace sw::test
