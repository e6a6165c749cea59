// The source folders seen through the scan cache: a view made from what an earlier view recorded
// gives the same files and the same warnings as one that reads them, and reads none of them; a
// full check verifies an entry once.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sets/source_view.h"
#include "support/collection_builder.h"
#include "support/raw_zip.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

namespace sw {
namespace {

using support::Rom;

// Names longer than a string keeps in place, which a view must keep alive itself.
const Rom kFirst{"first_program_rom_of_the_board.u12", 1024, 0x1f1f1f1f};
const Rom kSecond{"second_program_rom_of_the_board.u13", 1024, 0x2e2e2e2e};
const Rom kLoose{"sound_rom_kept_as_a_loose_file.bin", 512, 0x3d3d3d3d};
constexpr const char* kBlankSha1 = "db4091d5eb63bcfbe70651a40228c2fc4471aa5a";

std::int64_t LongAfter() {
    return std::int64_t{4'000'000'000} * 1'000'000'000;
}

RomLine Line(const Rom& rom) {
    return RomLine{rom.crc, rom.size, rom.name};
}

class ScanCacheView : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string roms = temp.MakeFolder("roms");
        folders = {roms};
        // The second ROM also under a wrong name first: MAME takes the entry of the name asked.
        const auto stored = [](const std::string& name, const Rom& rom) {
            return support::EntryLabelled(name, support::RomEntry(rom).data, 0);
        };
        support::WriteRawZip(roms + "alpha.zip",
                             {stored(kFirst.name, kSecond), support::EntryLabelled("sub/", "", 0),
                              stored(kFirst.name, kFirst), stored(kSecond.name, kSecond)});
        support::WriteRawZip(roms + "beta.zip",
                             {support::EntryLabelled(kFirst.name, std::string(1024, 'x'), 99)});
        support::WriteFile(roms + "gamma.zip", "not a zip at all");
        temp.WriteFile("roms/delta/" + kLoose.name, support::RomEntry(kLoose).data);
        temp.WriteFile("roms/delta/disk.chd",
                       support::ReadFile(support::TestDataFile("blank-v5.chd")));
    }

    // What a view shows of every set, in words, with the warnings it gave.
    std::string Look(ScanCache* cache, bool readData, ZipComponent& zip) {
        FileFinder finder;
        ReadWarnings warnings;
        SourceView view(folders, zip, finder, warnings, readData,
                        readData ? ChdCheck::Map : ChdCheck::Extent, nullptr, cache);
        std::string seen;
        for (const char* set : {"alpha", "beta", "gamma", "delta", "omega"}) {
            seen += std::string(set) + (view.HasZip(set) ? " zip\n" : "\n");
            for (const Rom& rom : {kFirst, kSecond, kLoose}) {
                if (const std::optional<ViewFile> file = view.OpenRom(set, Line(rom))) {
                    seen += "  " + rom.name + ": " + file->place + "#" + file->entry + " " +
                            std::to_string(file->crc) + " " + std::to_string(file->size) +
                            (file->damaged ? " damaged\n" : "\n");
                }
            }
            if (const std::optional<ViewChd> chd = view.OpenChd(set, "disk")) {
                seen += "  disk: " + chd->path + " " + chd->sha1 + "\n";
            }
        }
        for (const std::string& line : warnings.Lines()) {
            seen += line + "\n";
        }
        return seen;
    }

    // The cache saved and loaded again, as the next run finds it.
    std::unique_ptr<ScanCache> Reloaded(const ScanCache& cache) {
        const std::string path = temp.Path("Setwright.cache");
        EXPECT_TRUE(cache.Save(path).ok());
        ReadWarnings warnings;
        std::unique_ptr<ScanCache> loaded = ScanCache::Load(path, warnings, LongAfter);
        EXPECT_TRUE(warnings.empty());
        return loaded;
    }

    const support::TempFolder temp;
    StringList folders;
};

TEST_F(ScanCacheView, AViewFromTheCacheReadsNothingAndSeesTheSame) {
    for (const bool readData : {false, true}) {
        ZipComponent reading;
        const std::string uncached = Look(nullptr, readData, reading);
        ASSERT_NE(uncached.find("alpha zip\n  " + kFirst.name + ": "), std::string::npos)
            << uncached;
        ASSERT_NE(uncached.find(kBlankSha1), std::string::npos) << uncached;
        ASSERT_NE(uncached.find("gamma.zip\": not a zip"), std::string::npos) << uncached;
        ASSERT_NE(uncached.find("which cannot be read"), std::string::npos) << uncached;

        ScanCache cache(LongAfter);
        ZipComponent first;
        EXPECT_EQ(Look(&cache, readData, first), uncached) << readData;
        const std::unique_ptr<ScanCache> loaded = Reloaded(cache);
        ZipComponent second;
        EXPECT_EQ(Look(loaded.get(), readData, second), uncached) << readData;
        // A zip read (or an entry verified) would stay open in the component.
        EXPECT_EQ(second.Path(), "") << readData;
        EXPECT_EQ(loaded->Puts(), 0u) << readData;
    }
}

// A quick scan's records serve a full check for the zips' directories; the entries are read
// through once, and from then on known to be right.
TEST_F(ScanCacheView, AFullCheckVerifiesAnEntryOnce) {
    ScanCache quick(LongAfter);
    ZipComponent zip;
    static_cast<void>(Look(&quick, false, zip));
    std::unique_ptr<ScanCache> cache = Reloaded(quick);
    ZipComponent verifying;
    const std::string full = Look(cache.get(), true, verifying);
    EXPECT_NE(verifying.Path(), "");
    cache = Reloaded(*cache);
    ZipComponent none;
    EXPECT_EQ(Look(cache.get(), true, none), full);
    EXPECT_EQ(none.Path(), "");
    // A CHD checked by the full check's standard serves the quick one, not the other way.
    ZipComponent quickAgain;
    static_cast<void>(Look(cache.get(), false, quickAgain));
    EXPECT_EQ(cache->Puts(), 0u);
}

// A zip that is gone is forgotten; one that takes its place is read.
TEST_F(ScanCacheView, AZipGoneIsForgottenAndANewOneRead) {
    ScanCache first(LongAfter);
    ZipComponent zip;
    const std::string before = Look(&first, false, zip);
    std::unique_ptr<ScanCache> cache = Reloaded(first);
    const std::size_t records = cache->RecordCount();
    ASSERT_EQ(std::remove(temp.Path("roms/alpha.zip").c_str()), 0);
    ZipComponent gone;
    const std::string without = Look(cache.get(), false, gone);
    EXPECT_EQ(without.find("alpha zip"), std::string::npos) << without;
    EXPECT_EQ(cache->RecordCount(), records - 1);
    support::WriteRomZip(temp.Path("roms/alpha.zip"), {kFirst, kSecond});
    ZipComponent back;
    const std::string after = Look(cache.get(), false, back);
    EXPECT_NE(after.find("alpha zip"), std::string::npos) << after;
    EXPECT_EQ(back.Path(), temp.Path("roms/alpha.zip"));
    EXPECT_EQ(cache->RecordCount(), records);
}

}  // namespace
}  // namespace sw
