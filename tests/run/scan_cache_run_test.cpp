// The scan cache over whole runs: written however the run ends, and the same report and zips
// with it as without it.

#include "collection_fixture.h"
#include "run/output_items.h"
#include "sources/scan_cache.h"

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

}  // namespace
}  // namespace sw::test
