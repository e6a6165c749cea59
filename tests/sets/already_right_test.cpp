// A zip compared with the entries a rebuild would write there: it is already right only when
// it holds exactly those names, sizes and CRC-32s, in TorrentZip form when that is asked.

#include "sets/already_right.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/raw_zip.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::Rom;
using support::ZipEntry;

// The two ROMs differ in name, size and CRC-32, so an entry can match only its own ROM. Several
// cases below change one property of kB and leave kA right.
const Rom kA{"a.rom", 1024, 0x1c9a7f02};
const Rom kB{"b.rom", 2048, 0x5d0e11b3};

// Gives each ROM an entry under its own name. Rom is ordered name, size, CRC-32 but RomLine
// CRC-32, size, name, so kA becomes {"a.rom", RomLine{0x1c9a7f02, 1024, "a.rom"}}.
std::vector<WantedEntry> Wanted(const std::vector<Rom>& roms) {
    std::vector<WantedEntry> wanted;
    for (const Rom& rom : roms) {
        wanted.push_back({rom.name, RomLine{rom.crc, rom.size, rom.name}});
    }
    return wanted;
}

// Turns a result into words for a failure message. The switch has no default, so a compiler that
// checks enum switches can point out a ZipMatch value added later.
const char* NameOf(ZipMatch match) {
    switch (match) {
        case ZipMatch::Right:
            return "right";
        case ZipMatch::Absent:
            return "absent";
        case ZipMatch::Unreadable:
            return "unreadable";
        case ZipMatch::OtherEntries:
            return "other entries";
        case ZipMatch::NotTorrentZip:
            return "not TorrentZip";
    }
    return "?";
}

// Writes alpha.zip in a temporary folder and compares it through one ZipComponent kept for the
// whole test. WriteEntries() makes its zips with the test support; WriteByWriter() goes through
// the program's own writer, which can be asked for TorrentZip form.
class AlreadyRightTest : public ::testing::Test {
  protected:
    std::string Zip() const { return folder_.Path() + "alpha.zip"; }

    void WriteEntries(const std::vector<ZipEntry>& entries, int level = 6) const {
        support::WriteZip(Zip(), entries, level);
    }

    // The ROMs written by the program's own writer, as TorrentZip or at level 6.
    void WriteByWriter(const std::vector<Rom>& roms, bool torrentZip) {
        // All the bytes are gathered before the entries are made, because the entries point into
        // these strings: growing the vector afterwards could move them and leave the pointers
        // dangling.
        std::vector<std::string> data;
        for (const Rom& rom : roms) {
            data.push_back(support::RomEntry(rom).data);
        }
        std::vector<ZipWriteEntry> entries;
        for (std::size_t i = 0; i < roms.size(); ++i) {
            entries.push_back(
                {roms[i].name,
                 "",
                 {reinterpret_cast<const unsigned char*>(data[i].data()), data[i].size()}});
        }
        zip_.Close();  // the zip component never writes the zip it has open
        ZipWriteSettings settings;
        settings.level = 6;
        settings.torrentZip = torrentZip;
        ASSERT_TRUE(zip_.Write(Zip(), entries, settings).ok());
    }

    ZipMatch Compare(const std::vector<WantedEntry>& wanted, bool torrentZip = false) {
        return CompareZip(zip_, Zip(), wanted, torrentZip);
    }

    support::TempFolder folder_{"sw-already-right"};
    // Declared after folder_, so it is destroyed before the folder its zip lies in.
    ZipComponent zip_;
};

TEST_F(AlreadyRightTest, OnlyExactlyTheWantedEntriesAreRight) {
    using support::RomEntry;
    using support::RomEntryAs;
    // Each differs from kB in one field, the first in the CRC-32 and the second in the size, 4096
    // for 2048, so neither check can stand in for the other.
    const Rom otherCrc{"b.rom", 2048, 0x01234567};
    const Rom otherSize{"b.rom", 4096, 0x5d0e11b3};
    const struct {
        const char* what;
        std::function<void()> write;
        ZipMatch expected;
    } cases[] = {
        {"the same entries",
         [&] {
             WriteEntries({RomEntry(kA), RomEntry(kB)});
         },
         ZipMatch::Right},
        {"in another order",
         [&] {
             WriteEntries({RomEntry(kB), RomEntry(kA)});
         },
         ZipMatch::Right},
        {"stored, not deflated",
         [&] {
             // Level 0 stores the bytes; how an entry is packed does not matter while TorrentZip
             // is not asked.
             WriteEntries({RomEntry(kA), RomEntry(kB)}, 0);
         },
         ZipMatch::Right},
        {"an extra entry",
         [&] {
             WriteEntries({RomEntry(kA), RomEntry(kB), {"readme.txt", "x"}});
         },
         ZipMatch::OtherEntries},
        {"an entry missing", [&] { WriteEntries({RomEntry(kA)}); }, ZipMatch::OtherEntries},
        {"another CRC-32",
         [&] {
             WriteEntries({RomEntry(kA), RomEntry(otherCrc)});
         },
         ZipMatch::OtherEntries},
        {"another size",
         [&] {
             WriteEntries({RomEntry(kA), RomEntry(otherSize)});
         },
         ZipMatch::OtherEntries},
        {"a name in other letter case",
         [&] {
             WriteEntries({RomEntry(kA), RomEntryAs(kB, "B.ROM")});
         },
         ZipMatch::OtherEntries},
        {"a name in a folder",
         [&] {
             WriteEntries({RomEntry(kA), RomEntryAs(kB, "alpha/b.rom")});
         },
         ZipMatch::OtherEntries},
        {"a name twice, one entry short",
         [&] {
             // Two entries are found for two wanted and both match a.rom, so comparing the counts
             // and looking up each found entry would pass; only noticing that b.rom has no entry
             // gives the expected result.
             support::WriteRawZip(Zip(), {support::EntryLabelled("a.rom", RomEntry(kA).data, 0),
                                          support::EntryLabelled("a.rom", RomEntry(kA).data, 0)});
         },
         ZipMatch::OtherEntries},
        {"a folder entry besides",
         [&] {
             WriteEntries({RomEntry(kA), RomEntry(kB), support::FolderEntry("x")});
         },
         ZipMatch::OtherEntries},
        {"an entry in a method nobody reads",
         [&] {
             // Method 99 on a.rom is enough to make the zip differ, although both names are there.
             // The zip's directory can still be read, so the result is not Unreadable.
             support::WriteRawZip(Zip(), {support::EntryLabelled("a.rom", RomEntry(kA).data, 99),
                                          support::EntryLabelled("b.rom", RomEntry(kB).data, 0)});
         },
         ZipMatch::OtherEntries},
        {"no zip", [] {}, ZipMatch::Absent},
        {"the zip under its name in capitals",
         [&] {
             // Windows would open ALPHA.zip when asked for alpha.zip, so there the comparison has
             // to look at the name the file really has.
             support::WriteRomZip(folder_.Path() + "ALPHA.zip", {kA, kB});
         },
         ZipMatch::Absent},
        {"no zip but a file", [&] { support::WriteFile(Zip(), "not a zip at all"); },
         ZipMatch::Unreadable},
        {"its directory damaged",
         [&] {
             WriteEntries({RomEntry(kA), RomEntry(kB)});
             support::DamageZip(Zip(), support::Damage::GarbageDirectory);
         },
         ZipMatch::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before wrote, without which those that expect Absent could find its
        // zip; remove_all takes the folder too, so it is made again.
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directories(folder_.Path());
        c.write();
        const ZipMatch match = Compare(Wanted({kA, kB}));
        EXPECT_EQ(match, c.expected) << NameOf(match);
    }
}

// A ROM without a known CRC-32 is the entry of its name and size, whatever its bytes.
TEST_F(AlreadyRightTest, ARomWithoutAKnownCrcIsTheEntryOfItsNameAndSize) {
    WriteEntries({support::RomEntry(kA), support::BadDumpEntry("bad.rom", 512)});
    // A CRC-32 of 0 in the wanted ROM means that none is known, so only name and size are
    // compared: 512 matches, 511 does not.
    const Rom bad{"bad.rom", 512, 0};
    EXPECT_EQ(Compare(Wanted({kA, bad})), ZipMatch::Right);
    EXPECT_EQ(Compare(Wanted({kA, Rom{"bad.rom", 511, 0}})), ZipMatch::OtherEntries);
}

// Asked for TorrentZip, only a TorrentZip of the entries is right; without, any zip of them is.
TEST_F(AlreadyRightTest, TorrentZipWhenAskedIsTheZipsFormToo) {
    const struct {
        bool writtenAsTorrentZip, torrentZipAsked;
        ZipMatch expected;
    } cases[] = {
        {true, true, ZipMatch::Right},
        {false, true, ZipMatch::NotTorrentZip},
        {true, false, ZipMatch::Right},
        {false, false, ZipMatch::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writtenAsTorrentZip ? "a TorrentZip" : "a plain zip") +
                     (c.torrentZipAsked ? ", TorrentZip asked" : ", plain asked"));
        // Written in the order kB, kA and compared with kA, kB, so the result cannot rest on the
        // order in which the entries were handed over.
        WriteByWriter({kB, kA}, c.writtenAsTorrentZip);
        const ZipMatch match = Compare(Wanted({kA, kB}), c.torrentZipAsked);
        EXPECT_EQ(match, c.expected) << NameOf(match);
    }
    // A TorrentZip of other entries holds other entries, TorrentZip or not.
    WriteByWriter({kA}, true);
    EXPECT_EQ(Compare(Wanted({kA, kB}), true), ZipMatch::OtherEntries);
}

}  // namespace
}  // namespace sw
