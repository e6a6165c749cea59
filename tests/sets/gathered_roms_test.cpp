// The store of a rebuild's gathered ROMs: which ROM lines share what was gathered, what the
// writer is given for each, and the memory bound (and the worker's budget it is part of), which
// counts a buffer shared by several ROMs once and gets back what no ROM holds any more.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sets/gathered_roms.h"

namespace sw::test {
namespace {

RomBytes Bytes(std::size_t size, unsigned char value) {
    return std::make_shared<const std::vector<unsigned char>>(size, value);
}

TEST(GatheredRoms, RomLinesOfTheSameBytesShareWhatWasGathered) {
    const RomLine a{0xa1a1a1a1, 1024, "a.rom"};
    const RomLine bad{0, 256, "clone\\bad.rom"};
    struct Case {
        const char* what;
        RomLine other;
        bool shares;
    } cases[] = {
        {"the same CRC-32 and size under another name", {0xa1a1a1a1, 1024, "x/b.rom"}, true},
        {"another size", {0xa1a1a1a1, 1023, "a.rom"}, false},
        {"another CRC-32", {0xa1a1a1a2, 1024, "a.rom"}, false},
        {"a bad dump of the same name, other separator", {0, 256, "clone/bad.rom"}, true},
        {"a bad dump of another case", {0, 256, "CLONE/BAD.ROM"}, true},
        {"a bad dump of the last component alone", {0, 256, "bad.rom"}, false},
        {"a bad dump whose name spells the separator", {0, 256, "clone%2fbad.rom"}, false},
        {"a bad dump of another size", {0, 257, "clone/bad.rom"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GatheredRoms gathered;
        gathered.InFile(c.other.IsBadDump() ? bad : a, "/set/rom-0");
        const GatheredRom* found = gathered.Find(c.other);
        EXPECT_EQ(found != nullptr, c.shares);
        EXPECT_EQ(gathered.EntryFor(c.other, "n").path, c.shares ? "/set/rom-0" : "");
    }
}

TEST(GatheredRoms, EntriesCarryTheBytesFileAndStreamGathered) {
    GatheredRoms gathered(1 << 20);
    const RomLine cut{1, 100, "cut.rom"}, whole{2, 300, "whole.rom"}, inFile{3, 50, "f.rom"};
    const RomBytes bytes = Bytes(300, 7);
    CopiedStream stream;
    stream.zipPath = "/roms/s.zip";
    stream.compressedSize = 40;
    gathered.Hold(cut, bytes, 100);
    gathered.Hold(whole, bytes, 300, stream);
    gathered.InFile(inFile, "/set/rom-1");

    const ZipWriteEntry c = gathered.EntryFor(cut, "sub/cut.rom");
    EXPECT_EQ(c.name, "sub/cut.rom");
    EXPECT_EQ(c.bytes.data(), bytes->data());
    EXPECT_EQ(c.bytes.size(), 100u);
    EXPECT_TRUE(c.path.empty());
    EXPECT_FALSE(c.copy.has_value());
    const ZipWriteEntry w = gathered.EntryFor(whole, "whole.rom");
    EXPECT_EQ(w.bytes.size(), 300u);
    ASSERT_TRUE(w.copy.has_value());
    EXPECT_EQ(w.copy->zipPath, "/roms/s.zip");
    const ZipWriteEntry f = gathered.EntryFor(inFile, "f.rom");
    EXPECT_EQ(f.path, "/set/rom-1");
    EXPECT_TRUE(f.bytes.empty());
    // Nothing gathered: an entry without bytes, which the read-back of the zip refuses.
    const ZipWriteEntry none = gathered.EntryFor(RomLine{4, 10, "n.rom"}, "n.rom");
    EXPECT_TRUE(none.path.empty() && none.bytes.empty() && !none.copy);
}

TEST(GatheredRoms, TheBoundCountsEachBufferOnceAndGetsBackWhatIsLetGo) {
    MemoryBudget worker(1500);
    GatheredRoms gathered(1000, &worker);
    const RomLine a{1, 400, "a.rom"}, b{2, 600, "b.rom"}, c{3, 100, "c.rom"};
    EXPECT_EQ(gathered.NewBytes(1001), nullptr);
    RomBytes shared = gathered.NewBytes(600);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(gathered.NewBytes(401), nullptr) << "a buffer holds its room before a ROM holds it";
    gathered.Hold(a, shared, 400);
    gathered.Hold(b, shared, 600);
    shared.reset();
    EXPECT_EQ(gathered.HeldBytes(), 600u) << "a buffer shared by two ROMs counts once";
    EXPECT_EQ(worker.Held(), 600u);
    // The buffer is let go only once no ROM holds it.
    gathered.InFile(a, "/set/rom-0");
    EXPECT_EQ(gathered.HeldBytes(), 600u);
    gathered.InFile(b, "/set/rom-1");
    EXPECT_EQ(gathered.HeldBytes(), 0u);
    // A ROM held anew lets its earlier bytes go.
    gathered.Hold(c, gathered.NewBytes(900), 100);
    gathered.Hold(c, gathered.NewBytes(50), 50);
    EXPECT_EQ(gathered.HeldBytes(), 50u);
    // The worker's budget bounds it too: with 1400 of its 1500 held elsewhere, 50 more is all.
    ASSERT_TRUE(worker.Take(1400));
    EXPECT_EQ(gathered.NewBytes(51), nullptr);
    EXPECT_NE(gathered.NewBytes(50), nullptr);
    worker.Give(1400);
    EXPECT_EQ(worker.Held(), 50u);
    EXPECT_EQ(GatheredRoms(0).NewBytes(1), nullptr) << "with no bound every ROM lies in its file";
}

// A ROM whose stream the writer copies has neither bytes nor a file: its entry is the stream.
TEST(GatheredRoms, AStreamedRomIsItsStreamAlone) {
    GatheredRoms gathered(1 << 20);
    const RomLine rom{5, 700, "s.rom"};
    CopiedStream stream;
    stream.zipPath = "/roms/s.zip";
    stream.size = 700;
    gathered.Hold(rom, gathered.NewBytes(700), 700);
    gathered.Streamed(rom, stream);
    EXPECT_EQ(gathered.HeldBytes(), 0u) << "what was held for it before is let go";
    const ZipWriteEntry entry = gathered.EntryFor(rom, "s.rom");
    EXPECT_TRUE(entry.path.empty() && entry.bytes.empty());
    ASSERT_TRUE(entry.copy.has_value());
    EXPECT_EQ(entry.copy->zipPath, "/roms/s.zip");
}

}  // namespace
}  // namespace sw::test
