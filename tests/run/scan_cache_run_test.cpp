// The scan cache over whole runs: written however the run ends, and the same report and zips
// with it as without it.

#include "collection_fixture.h"
#include "run/output_items.h"
#include "sources/scan_cache.h"
#include "support/collection_builder.h"
#include "zip/zip_component.h"

#include <algorithm>
#include <map>

namespace sw::test {
namespace {

std::int64_t LongAfter() {
    return std::int64_t{4'000'000'000} * 1'000'000'000;
}

class ScanCacheRunTest : public CollectionTest {
  protected:
    void SetUp() override {
        CollectionTest::SetUp();
        Ctl().SetCacheClock(LongAfter);
    }
    // The cache the last run left, as the next run loads it.
    std::unique_ptr<ScanCache> SavedCache() {
        ReadWarnings warnings;
        std::unique_ptr<ScanCache> cache = ScanCache::Load(Ctl().CachePath(), warnings, LongAfter);
        EXPECT_TRUE(warnings.empty()) << warnings.Lines()[0];
        return cache;
    }
    bool Knows(ScanCache& cache, const std::string& zip) {
        return cache.FindZip(romDir + zip, LookAt(romDir + zip).key) != nullptr;
    }
};

// Stopped in its first block, the run keeps in the cache what it had read.
TEST_F(ScanCacheRunTest, AStoppedRunKeepsWhatItRead) {
    window.AtStatus("verifying alpha.zip", [this] { Ctl().Stop(); });
    Ctl().Start(Options{});
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Stopped);
    const std::unique_ptr<ScanCache> cache = SavedCache();
    EXPECT_TRUE(Knows(*cache, "alpha.zip"));
    EXPECT_TRUE(Knows(*cache, "alphaj.zip"));  // the same block's
    EXPECT_FALSE(Knows(*cache, "ngwin.zip"));  // the NeoGeo pass's, never reached
}

// A rebuild takes its index from the cache: its report and its zips are those of a rebuild that
// reads every file, and the cache knows every source zip after it.
TEST_F(ScanCacheRunTest, ARebuildFromTheCacheWritesWhatOneWithoutWrites) {
    Options options;
    options.neoGeo = true;
    options.outputItem = kSplitItem;
    window.answer = MessageAnswer::Ok;
    options.rescan = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::string report = Report();
    std::vector<std::vector<ZipItem>> zips;
    for (const std::string& name : FilesIn(NewRoms())) {
        zips.push_back(ReadZipItems(NewRoms() + name));
    }
    const std::unique_ptr<ScanCache> cache = SavedCache();
    for (const char* zip : {"alpha.zip", "alphaj.zip", "bigbout.zip", "rocketx.zip", "ngwin.zip"}) {
        EXPECT_TRUE(Knows(*cache, zip)) << zip;
    }

    options.rescan = false;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report(), report);
    std::vector<std::vector<ZipItem>> again;
    for (const std::string& name : FilesIn(NewRoms())) {
        again.push_back(ReadZipItems(NewRoms() + name));
    }
    EXPECT_EQ(again, zips);
}

// Every zip of New ROMs/, by name, as its bytes.
std::map<std::string, std::string> ZipBytesIn(const std::string& folder) {
    std::map<std::string, std::string> zips;
    for (const std::string& name : FilesIn(folder)) {
        zips.emplace(name, support::ReadFile(folder + name));
    }
    return zips;
}

class KeptStreamCacheTest : public ScanCacheRunTest {
  protected:
    // The collection's zips deflated, so that a rebuild copies their streams as they are.
    void SetUp() override {
        ScanCacheRunTest::SetUp();
        for (const std::string& name : FilesIn(romDir)) {
            ZipComponent zip;
            ASSERT_TRUE(zip.Open(romDir + name).value()) << name;
            std::vector<std::vector<unsigned char>> data(zip.Entries().size());
            std::vector<ZipWriteEntry> entries;
            for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
                ASSERT_TRUE(
                    zip.ExtractLeadingInto(i, zip.Entries()[i].UncompressedSize, data[i]).ok());
                entries.push_back({zip.Entries()[i].FileName, "", data[i]});
            }
            zip.Close();
            const std::string deflated = romDir + name + ".new";
            ASSERT_TRUE(zip.Write(deflated, std::move(entries), 9).ok()) << name;
            std::filesystem::rename(deflated, romDir + name);
        }
    }
    // A Split rebuild of both groups; how many entries its check inflated to verify them.
    std::uint64_t Rebuild(bool rescan) {
        Options options;
        options.neoGeo = true;
        options.outputItem = kSplitItem;
        options.rescan = rescan;
        window.answer = MessageAnswer::Ok;
        const std::uint64_t before = ZipComponent::Verifications();
        Ctl().Start(options);
        return ZipComponent::Verifications() - before;
    }
};

// A rebuild copies the streams its check verified in an earlier run without inflating them
// again, and writes the same zips and report byte for byte; --rescan inflates them all again.
TEST_F(KeptStreamCacheTest, ASecondRebuildInflatesNoKeptStream) {
    const std::uint64_t first = Rebuild(true);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    ASSERT_GT(first, 0u);
    const std::string report = Report();
    const std::map<std::string, std::string> zips = ZipBytesIn(NewRoms());
    ASSERT_FALSE(zips.empty());

    EXPECT_EQ(Rebuild(false), 0u);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report(), report);
    EXPECT_EQ(ZipBytesIn(NewRoms()), zips);

    EXPECT_EQ(Rebuild(true), first);
    EXPECT_EQ(ZipBytesIn(NewRoms()), zips);
}

// A source zip whose compressed bytes changed while the cache's record of it kept its key (here
// the record is put under the changed file's key by hand, as a file system that fakes its
// times would leave it) is not copied from: the write fails, naming the ROM and the zip.
TEST_F(KeptStreamCacheTest, ChangedBytesUnderAKeptKeyFailTheWrite) {
    ASSERT_GT(Rebuild(true), 0u);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::string zip = romDir + "alpha.zip";
    std::shared_ptr<const ZipRecord> record;
    {
        const std::unique_ptr<ScanCache> cache = SavedCache();
        record = cache->FindZip(zip, LookAt(zip).key);
        ASSERT_NE(record, nullptr);
    }
    // Flip one byte of the first verified entry's stored bytes.
    ZipComponent reader;
    ASSERT_TRUE(reader.Open(zip).value());
    const auto verified =
        std::find_if(record->entries.begin(), record->entries.end(),
                     [](const CachedEntry& e) { return e.verified && e.storedCrc.has_value(); });
    ASSERT_NE(verified, record->entries.end());
    const std::optional<CopiedStream> stream = reader.StreamOf(verified->index);
    ASSERT_TRUE(stream && stream->compressedSize > 0);
    reader.Close();
    std::string bytes = support::ReadFile(zip);
    bytes[stream->dataOffset] = static_cast<char>(bytes[stream->dataOffset] ^ 0x5A);
    support::WriteFile(zip, bytes);
    {
        ReadWarnings warnings;
        std::unique_ptr<ScanCache> cache = ScanCache::Load(Ctl().CachePath(), warnings, LongAfter);
        cache->PutZip(zip, LookAt(zip).key, *record);
        ASSERT_TRUE(cache->Save(Ctl().CachePath()).ok());
    }

    EXPECT_EQ(Rebuild(false), 0u);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
    EXPECT_NE(Ctl().LastError().find("\"" + verified->name + "\" in \"" + zip + "\""),
              std::string::npos)
        << Ctl().LastError();
    EXPECT_NE(Ctl().LastError().find("is no longer what was checked"), std::string::npos);

    // The next run reads that zip again, and finds its entry damaged.
    EXPECT_GT(Rebuild(false), 0u);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
}

}  // namespace
}  // namespace sw::test
