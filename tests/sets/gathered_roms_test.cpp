// The store of a rebuild's gathered ROMs: which ROM lines share what was gathered, what the
// writer is given for each, and the memory bound, which counts a buffer shared by several ROMs
// once and gives back what a ROM no longer holds.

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
    GatheredRoms gathered(1000);
    const RomLine a{1, 400, "a.rom"}, b{2, 600, "b.rom"}, c{3, 100, "c.rom"};
    const RomBytes shared = Bytes(600, 1);
    EXPECT_TRUE(gathered.MayHold(1000));
    EXPECT_FALSE(gathered.MayHold(1001));
    EXPECT_FALSE(gathered.MayHold(600, 500)) << "bytes read but not yet held count too";
    gathered.Hold(a, shared, 400);
    gathered.Hold(b, shared, 600);
    EXPECT_TRUE(gathered.MayHold(400));
    EXPECT_FALSE(gathered.MayHold(401));
    // The buffer is let go only once no ROM holds it.
    gathered.InFile(a, "/set/rom-0");
    EXPECT_FALSE(gathered.MayHold(401));
    gathered.InFile(b, "/set/rom-1");
    EXPECT_TRUE(gathered.MayHold(1000));
    // A ROM held anew lets its earlier bytes go.
    gathered.Hold(c, Bytes(900, 2), 100);
    gathered.Hold(c, Bytes(50, 3), 50);
    EXPECT_TRUE(gathered.MayHold(950));
    EXPECT_FALSE(GatheredRoms(0).MayHold(1)) << "with no bound every ROM lies in its file";
}

}  // namespace
}  // namespace sw::test
