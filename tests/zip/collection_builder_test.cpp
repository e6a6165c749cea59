#include <zlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/collection.h"
#include "support/collection_builder.h"
#include "support/extract_into.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "zip/zip_component.h"

namespace sw {
namespace {

using support::Rom;

// Starts from CRC 0, so an empty string gives 0; that is why size 0 goes with CRC 0 in the cases
// below. The length is cast to uInt, so data must stay below 4 GiB.
std::uint32_t ZlibCrc(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(CrcForge, ForgedDataHasTheAskedCrcAndSize) {
    struct Case {
        std::uint32_t crc;
        std::uint64_t size;
    };
    // 0x12345678 and 0xffffffff at 4+ bytes; the short sizes use CRCs that such data can have.
    std::vector<Case> cases = {{0, 0},
                               {ZlibCrc("A"), 1},
                               {ZlibCrc("hi"), 2},
                               {ZlibCrc("abc"), 3},
                               {0x12345678, 4},
                               {0xffffffff, 5},
                               {0, 4},
                               {0xdeadbeef, 1000},
                               {0x1a2b3c4d, 65536}};
    for (const Case& c : cases) {
        // Four bytes have exactly one value for each CRC, so at size 4 both seeds must lead to the
        // same bytes. The loop therefore compares CRC and size only; that seeds matter is checked
        // further down on 1000 bytes.
        for (std::uint64_t seed : {1u, 2u}) {
            std::string data = support::ForgeRomData(c.crc, c.size, seed);
            EXPECT_EQ(data.size(), c.size);
            EXPECT_EQ(ZlibCrc(data), c.crc) << std::hex << c.crc << " size " << std::dec << c.size;
        }
    }
    // Other seeds, other bytes, the same CRC: two copies of one ROM that a test can tell apart.
    EXPECT_NE(support::ForgeRomData(0xdeadbeef, 1000, 1),
              support::ForgeRomData(0xdeadbeef, 1000, 2));
    // The same seed must give the same bytes again: tests forge an entry a second time to get the
    // contents they expect in an extracted file.
    EXPECT_EQ(support::ForgeRomData(0xdeadbeef, 1000, 1),
              support::ForgeRomData(0xdeadbeef, 1000, 1));
}

TEST(CrcForge, ImpossibleShortDataIsRefused) {
    // Empty data has the CRC 0 and no other.
    EXPECT_FALSE(support::CanForge(0x12345678, 0));
    EXPECT_TRUE(support::CanForge(ZlibCrc("xy"), 2));
    // One byte reaches only 256 CRCs: find one it doesn't reach.
    std::uint32_t impossible = 1;
    // Ends after at most 256 steps, since one byte can't reach more CRCs than that.
    while (support::CanForge(impossible, 1))
        ++impossible;
    EXPECT_THROW(support::ForgeRomData(impossible, 1, 0), std::invalid_argument);
    // ForgeableCrc takes a CRC that the size can't have and gives one that it can, so a short ROM
    // can still be forged under a changed CRC.
    std::uint32_t substitute = support::ForgeableCrc(impossible, 1);
    EXPECT_TRUE(support::CanForge(substitute, 1));
    EXPECT_EQ(ZlibCrc(support::ForgeRomData(substitute, 1, 0)), substitute);
}

TEST(CollectionBuilder, EntryVariations) {
    Rom rom = support::ParseRomLine("1a2b3c4d 16384    prg1.bin");
    EXPECT_EQ(rom.name, "prg1.bin");
    EXPECT_EQ(rom.size, 16384u);
    EXPECT_EQ(rom.crc, 0x1a2b3c4du);
    // The first field is read as hex, which "zz" is not; such a line must throw and not turn into
    // a ROM with a made-up CRC.
    EXPECT_THROW(support::ParseRomLine("zz 12 x"), std::invalid_argument);

    // Only the stored name changes. The bytes still follow the ROM's CRC, whatever folder or case
    // the name has.
    auto renamed = support::RomEntryAs(rom, "roms/PRG1.BIN");
    EXPECT_EQ(renamed.storedName, "roms/PRG1.BIN");
    EXPECT_EQ(ZlibCrc(renamed.data), rom.crc);

    // The ROM's 16384 bytes and 16384 more make 32768. With true the leading half is the ROM
    // itself, so cutting the tail off restores it.
    auto repairable = support::OverlongEntry(rom, 16384, true);
    EXPECT_EQ(repairable.data.size(), 32768u);
    EXPECT_EQ(ZlibCrc(repairable.data.substr(0, 16384)), rom.crc);
    // With false the length is the same, but the leading half isn't the ROM, so a cut doesn't
    // help.
    auto hopeless = support::OverlongEntry(rom, 16384, false);
    EXPECT_EQ(hopeless.data.size(), 32768u);
    EXPECT_NE(ZlibCrc(hopeless.data.substr(0, 16384)), rom.crc);

    auto bad = support::BadDumpEntry("pal.bin", 512);
    EXPECT_EQ(bad.data.size(), 512u);
    EXPECT_EQ(support::FolderEntry("roms").storedName, "roms/");
}

// The -listinfo text of a parent, a clone sharing one ROM, a set with a bad dump and a BIOS.
constexpr const char* kSmallDat =
    "game (\n\tname alpha\n\tdescription \"Alpha\"\n"
    "\trom ( name a.rom size 1024 crc a1a1a1a1 region cpu1 offs 0 )\n"
    "\trom ( name b.rom size 2048 crc b2b2b2b2 region cpu1 offs 400 )\n)\n\n"
    "game (\n\tname alphaj\n\tdescription \"Alpha (Japan)\"\n\tcloneof alpha\n\tromof alpha\n"
    "\trom ( name a.rom merge a.rom size 1024 crc a1a1a1a1 region cpu1 offs 0 )\n"
    "\trom ( name d.rom size 1024 crc d4d4d4d4 region cpu1 offs 400 )\n)\n\n"
    "resource (\n\tname neogeo\n\trom ( name neo-geo.rom size 131072 crc 9036d879 )\n)\n\n"
    "game (\n\tname ngame\n\tdescription \"Neo Game\"\n\tromof neogeo\n"
    "\trom ( name n.p1 size 8192 crc 0badc0de )\n"
    "\trom ( name neo-geo.rom merge neo-geo.rom size 131072 crc 9036d879 )\n"
    "\trom ( name n.pal size 512 crc 00000000 flags baddump )\n)\n";

// The zip's entries as a map of stored name to (crc, size), read through the zip component.
std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> Listing(const std::string& path) {
    ZipComponent zip;
    // Open gives a Result<bool>, and a missing file is a false in it. The EXPECT doesn't stop the
    // test, so the caller then compares against whatever Entries() holds.
    EXPECT_TRUE(*zip.Open(path)) << path;
    std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> entries;
    // Names are kept as stored, with folder and case. A name stored twice would show up once, with
    // the later entry's values.
    for (const auto& e : zip.Entries())
        entries[e.FileName] = {e.CRC32, e.UncompressedSize};
    return entries;
}

TEST(Collection, LayoutsOfASmallDatabase) {
    support::TempFolder temp("sw-coll");
    using Entries = std::map<std::string, std::pair<std::uint32_t, std::uint64_t>>;
    // One options object serves the whole test. Each block changes a few fields and inherits the
    // rest, so the bad dumps switched off for Merged stay off for Full.
    support::CollectionOptions options;
    options.layout = support::SourceLayout::SplitOwn;
    // SplitOwn puts only a set's own ROMs in its zip. alphaj's a.rom has a merge name and is left
    // to alpha.zip, so alphaj.zip holds d.rom alone.
    auto split = support::BuildCollection(kSmallDat, temp.Path() + "split", options);
    EXPECT_EQ(Listing(temp.Path() + "split/alpha.zip"),
              (Entries{{"a.rom", {0xa1a1a1a1, 1024}}, {"b.rom", {0xb2b2b2b2, 2048}}}));
    EXPECT_EQ(Listing(temp.Path() + "split/alphaj.zip"), (Entries{{"d.rom", {0xd4d4d4d4, 1024}}}));
    // A bad dump's file has arbitrary contents, so its CRC is whatever they give.
    Entries ngame = Listing(temp.Path() + "split/ngame.zip");
    // Three ROM lines less neo-geo.rom, which is merged from the BIOS, leave two entries.
    EXPECT_EQ(ngame.size(), 2u);
    EXPECT_EQ(ngame["n.p1"], std::make_pair(0x0badc0deu, std::uint64_t{8192}));
    EXPECT_EQ(ngame["n.pal"].second, 512u);
    // The neogeo block is a resource and not a game, so four blocks give three sets.
    ASSERT_EQ(split.sets.size(), 3u);
    EXPECT_EQ(split.sets[1].parent, "alpha");
    // The resource file holds the games and the BIOS block they take ROMs from, unchanged.
    EXPECT_NE(split.resourceText.find("resource (\n\tname neogeo"), std::string::npos);
    EXPECT_NE(split.resourceText.find("\trom ( name d.rom size 1024 crc d4d4d4d4 region"),
              std::string::npos);

    options.layout = support::SourceLayout::Merged;
    options.includeBadDumps = false;
    support::BuildCollection(kSmallDat, temp.Path() + "merged", options);
    // alpha's two ROMs and alphaj's d.rom make three; the shared a.rom is stored once.
    EXPECT_EQ(Listing(temp.Path() + "merged/alpha.zip").size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "merged/alphaj.zip"));
    EXPECT_EQ(Listing(temp.Path() + "merged/ngame.zip"), (Entries{{"n.p1", {0x0badc0de, 8192}}}));

    options.layout = support::SourceLayout::Full;
    options.sets = {"alphaj"};
    support::BuildCollection(kSmallDat, temp.Path() + "full", options);
    // Full stores the merged a.rom beside d.rom. Naming one set in options.sets keeps its parent's
    // zip from being written.
    EXPECT_EQ(Listing(temp.Path() + "full/alphaj.zip").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "full/alpha.zip"));
    options.sets = {"nosuchset"};
    EXPECT_THROW(support::BuildCollection(kSmallDat, temp.Path() + "x", options),
                 std::runtime_error);
}

// Games on a BIOS set with a disk, on devices (one using another, one with a romof device
// parent) and on hard disks, and a device no set taken uses.
constexpr const char* kMediaDat =
    "resource (\n\tname hdbios\n\tdevice_ref biosdev\n"
    "\trom ( name bios.u1 size 1024 crc 11110001 )\n"
    "\tdisk ( name bootdisk sha1 1111111111111111111111111111111111111111 )\n)\n"
    "game (\n\tname hdgame\n\tromof hdbios\n\tdevice_ref sound\n"
    "\trom ( name bios.u1 merge bios.u1 size 1024 crc 11110001 )\n"
    "\trom ( name g.u1 size 1024 crc 22220001 )\n"
    "\tdisk ( name bootdisk merge bootdisk sha1 1111111111111111111111111111111111111111 )\n"
    "\tdisk ( name hdgame sha1 2222222222222222222222222222222222222222 )\n"
    "\tdisk ( name undumped status nodump )\n)\n"
    "game (\n\tname hdclone\n\tcloneof hdgame\n\tromof hdgame\n"
    "\trom ( name c.u1 size 1024 crc 33330001 )\n"
    "\tdisk ( name hdgame merge hdgame sha1 2222222222222222222222222222222222222222 )\n)\n"
    "device (\n\tname sound\n\tromof soundbase\n\tdevice_ref mcu\n"
    "\trom ( name base.bin merge base.bin size 512 crc 44440001 )\n"
    "\trom ( name snd.bin size 512 crc 44440002 )\n)\n"
    "device (\n\tname soundbase\n\trom ( name base.bin size 512 crc 44440001 )\n)\n"
    "device (\n\tname mcu\n\trom ( name mcu.bin size 256 crc 55550001 )\n)\n"
    "device (\n\tname biosdev\n\trom ( name bd.bin size 256 crc 66660001 )\n)\n"
    "device (\n\tname unused\n\trom ( name u.bin size 256 crc 77770001 )\n)\n";

TEST(Collection, DevicesAndDisksOfTheSetsTaken) {
    support::TempFolder temp("sw-coll");
    using Entries = std::map<std::string, std::pair<std::uint32_t, std::uint64_t>>;
    support::CollectionOptions options;
    options.includeDevices = true;
    options.includeResources = true;
    std::vector<std::string> asked;
    options.makeChd = [&asked](const std::string& sha1) {
        asked.push_back(sha1);
        return "CHD " + sha1;
    };
    const support::Collection made =
        support::BuildCollection(kMediaDat, temp.Path() + "roms", options);
    EXPECT_EQ(made.devices, (std::vector<std::string>{"sound", "soundbase", "mcu", "biosdev"}));
    for (const char* device : {"sound", "soundbase", "mcu", "biosdev"}) {
        EXPECT_NE(made.resourceText.find("device (\n\tname " + std::string(device) + "\n"),
                  std::string::npos)
            << device;
    }
    EXPECT_EQ(made.resourceText.find("name unused"), std::string::npos);
    // A device's zip holds its own ROMs; its romof device's zip the one it merges.
    EXPECT_EQ(Listing(temp.Path() + "roms/sound.zip"), (Entries{{"snd.bin", {0x44440002, 512}}}));
    EXPECT_EQ(Listing(temp.Path() + "roms/soundbase.zip"),
              (Entries{{"base.bin", {0x44440001, 512}}}));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() + "roms/biosdev.zip"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "roms/unused.zip"));
    // Each disk's CHD once, in the folder of the set whose own it is; none for a disk never
    // dumped or one a set merges from its parent or BIOS.
    EXPECT_EQ(support::ReadFile(temp.Path() + "roms/hdgame/hdgame.chd"),
              "CHD 2222222222222222222222222222222222222222");
    EXPECT_EQ(support::ReadFile(temp.Path() + "roms/hdbios/bootdisk.chd"),
              "CHD 1111111111111111111111111111111111111111");
    EXPECT_EQ(made.chds.size(), 2u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "roms/hdclone"));

    // Without includeResources the device sets are in the resource file, with no zips.
    options.includeResources = false;
    const support::Collection bare =
        support::BuildCollection(kMediaDat, temp.Path() + "bare", options);
    EXPECT_EQ(bare.devices.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "bare/sound.zip"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "bare/hdbios"));
    EXPECT_TRUE(std::filesystem::exists(temp.Path() + "bare/hdgame/hdgame.chd"));
}

// A collection from a real database with capped sizes: every zip entry has the CRC and size
// that the written resource file gives its ROM, and the files extract with those CRCs.
TEST(Collection, RealDatabaseWithCappedSizesMatchesItsResourceFile) {
    support::TempFolder temp("sw-coll");
    support::CollectionOptions options;
    options.maxSets = 120;
    options.sizeCap = 64;
    options.missingRomFraction = 0.1;
    options.missingSetFraction = 0.1;
    auto collection = support::BuildProgramFolder(support::DataFile("mame-0.37b5.dat"),
                                                  temp.Path() + "home", options);
    ASSERT_GE(collection.sets.size(), 120u);
    auto dat = support::ReadDat(support::ReadFile(temp.Path() + "home/Setwright.res"));
    // The pointers lead into dat.games, so dat must stay alive and unchanged while this map is
    // used.
    std::map<std::string, const support::DatGame*> games;
    for (const auto& g : dat.games)
        games[g.name] = &g;

    std::size_t zips = 0, entries = 0, left = 0, missingZips = 0;
    for (const auto& set : collection.sets) {
        // Must be an ASSERT: for an unknown name, games[set.name] below would insert a null
        // pointer and then follow it.
        ASSERT_EQ(games.count(set.name), 1u) << set.name;
        left += set.left.size();
        std::string path = temp.Path() + "home/roms/" + set.name + ".zip";
        if (!set.zipWritten) {
            EXPECT_FALSE(std::filesystem::exists(path));
            ++missingZips;
            continue;
        }
        ++zips;
        std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> want;
        for (const auto& rom : games[set.name]->roms) {
            EXPECT_LE(rom.size, 64u);
            if (rom.merge.empty())
                want[rom.name] = {rom.crc, rom.size};
        }
        // ROMs left out on purpose are listed in set.left, so the zip is expected to lack exactly
        // these.
        for (const auto& rom : set.left)
            want.erase(rom.name);
        auto have = Listing(path);
        for (auto& [name, entry] : want) {  // a bad dump's file has arbitrary contents
            // Taking over the CRC found in the zip still leaves name and size to compare. The
            // count check comes first because have[name] would add an empty entry for a name the
            // zip lacks.
            if (entry.first == 0 && have.count(name) != 0) {
                entry.first = have[name].first;
            }
        }
        EXPECT_EQ(have, want) << set.name;
        entries += have.size();
    }
    // With a tenth of 120 sets missing, about 108 zips would remain. The bound is lower, so the
    // test doesn't hang on which sets were picked.
    EXPECT_GT(zips, 80u);
    EXPECT_GT(missingZips, 0u);
    EXPECT_GT(left, 0u);
    EXPECT_EQ(zips, collection.zips.size());

    // The forged files extract (libzip checks each CRC) and zlib agrees with the directory.
    ZipComponent zip;
    const std::string out = temp.Path() + "out/";
    support::MakeFolders(out);
    ASSERT_TRUE(*zip.Open(collection.zips.front()));
    EXPECT_TRUE(support::ExtractInto(zip, out).ok());
    for (const auto& e : zip.Entries()) {
        // Extraction is flat and lower-cases names, so the file is looked up by the last part of
        // the stored name.
        std::string data = support::ReadFile(out + LastNameComponent(e.FileName));
        EXPECT_EQ(ZlibCrc(data), e.CRC32) << e.FileName;
        EXPECT_EQ(data.size(), e.UncompressedSize);
    }
    // Without this, empty listings on both sides would pass every comparison above.
    EXPECT_GT(entries, 0u);
}

TEST(Collection, BuildsTheWholeLargestDatabaseQuickly) {
    support::TempFolder temp("sw-coll");
    support::CollectionOptions options;
    // Capping each ROM at 16 bytes keeps thousands of zips small enough to write in a test.
    options.sizeCap = 16;
    auto collection = support::BuildProgramFolder(support::DataFile("mame-0.78.dat"),
                                                  temp.Path() + "home", options);
    EXPECT_EQ(collection.sets.size(), 4712u);
    // The 9-character name and the ROMs without a crc (nodump) come through.
    auto dat = support::ReadDat(collection.resourceText);
    // Resource blocks are counted out, so the number compares with collection.sets, which holds
    // games only.
    std::size_t games = 0;
    for (const auto& g : dat.games)
        games += g.resource ? 0 : 1;
    EXPECT_EQ(games, 4712u);
    EXPECT_NE(collection.resourceText.find("\n\tname "), std::string::npos);
}

}  // namespace
}  // namespace sw
