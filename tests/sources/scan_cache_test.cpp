// The scan cache: what it gives back after a save and a load, under which keys, what it refuses
// to load, what it forgets, and lookups and new records from many threads at once.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sources/scan_cache.h"
#include "support/collection_builder.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = 86'400 * kSecond;
// The day the tests' files were last changed, and a clock that stands a minute later.
constexpr std::int64_t kChanged = std::int64_t{1'900'000'000} * kSecond;
std::int64_t MinuteLater() {
    return kChanged + 60 * kSecond;
}

FileKey Key(std::uint64_t inode, std::uint64_t size = 3000) {
    return FileKey{2049, inode, size, kChanged - kDay, kChanged};
}

ZipRecord TwoEntries() {
    ZipRecord zip;
    zip.entries.push_back({"a.rom", 1024, 0xa1a1a1a1, 0, 8, 0, false});
    // After a folder entry (index 1, not kept); a name with a path, a method of another kind.
    zip.entries.push_back({"sub/B.ROM", 0x1'0000'0000ull, 0xb2b2b2b2, 2, 14, 0x0801, true});
    return zip;
}

ChdRecord SomeChd() {
    ChdRecord chd;
    for (std::size_t i = 0; i < chd.sha1.size(); ++i)
        chd.sha1[i] = static_cast<unsigned char>(i * 13);
    chd.version = 5;
    chd.logicalBytes = 1'234'567'890'123ull;
    chd.passed = 1 + static_cast<int>(ChdCheck::Map);
    return chd;
}

// A cache saved with one record of each kind, and loaded back.
class SavedCache : public ::testing::Test {
  protected:
    void SetUp() override {
        ScanCache cache(MinuteLater);
        cache.PutZip("/roms/two.zip", Key(1), TwoEntries());
        cache.PutZip("/roms/bad.zip", Key(2), ZipRecord{{}, "not a zip file"});
        cache.PutLoose("/roms/set/x.bin", Key(3, 512), 0x12345678);
        cache.PutChd("/roms/set/disk.chd", Key(4), SomeChd());
        ASSERT_TRUE(cache.Save(path).ok());
    }
    std::unique_ptr<ScanCache> Load(ScanCache::Clock clock = MinuteLater) {
        warnings.clear();
        return ScanCache::Load(path, warnings, std::move(clock));
    }

    const TempFolder temp;
    const std::string path = temp.Path("Setwright.cache");
    ReadWarnings warnings;
};

TEST_F(SavedCache, GivesBackWhatWasPutUnderTheSameKey) {
    const std::unique_ptr<ScanCache> cache = Load();
    EXPECT_TRUE(warnings.empty());
    ASSERT_NE(cache->FindZip("/roms/two.zip", Key(1)), nullptr);
    EXPECT_EQ(*cache->FindZip("/roms/two.zip", Key(1)), TwoEntries());
    ASSERT_NE(cache->FindZip("/roms/bad.zip", Key(2)), nullptr);
    EXPECT_EQ(cache->FindZip("/roms/bad.zip", Key(2))->failure, "not a zip file");
    EXPECT_EQ(cache->FindLooseCrc("/roms/set/x.bin", Key(3, 512)), 0x12345678u);
    EXPECT_EQ(cache->FindChd("/roms/set/disk.chd", Key(4)), SomeChd());
    EXPECT_EQ(cache->RecordCount(), 4u);
    // Lookups alone change nothing: nothing would be written.
    EXPECT_FALSE(cache->Changed());
    // A record of another kind is not one of this kind.
    EXPECT_EQ(cache->FindLooseCrc("/roms/two.zip", Key(1)), std::nullopt);
    EXPECT_EQ(cache->FindZip("/roms/set/x.bin", Key(3, 512)), nullptr);
}

TEST_F(SavedCache, AFileOfAnotherKeyIsNotKnown) {
    const std::unique_ptr<ScanCache> cache = Load();
    const std::vector<std::pair<const char*, std::function<void(FileKey&)>>> changes = {
        {"another device", [](FileKey& k) { ++k.device; }},
        {"another inode (replaced)", [](FileKey& k) { ++k.inode; }},
        {"another size", [](FileKey& k) { ++k.size; }},
        {"modified", [](FileKey& k) { k.modifiedNs += 1; }},
        {"changed with its old modification time put back", [](FileKey& k) { k.changedNs += 1; }},
    };
    for (const auto& [what, change] : changes) {
        FileKey key = Key(1);
        change(key);
        EXPECT_EQ(cache->FindZip("/roms/two.zip", key), nullptr) << what;
    }
    EXPECT_EQ(cache->FindZip("/roms/other.zip", Key(1)), nullptr);
    EXPECT_EQ(cache->Hits(), 0u);
}

// Whatever is wrong with the file, it is not used: one warning names it, nothing is found, and
// the next save writes a cache that loads.
TEST_F(SavedCache, ADamagedForeignOrOlderFileIsLeftUnusedWithOneWarning) {
    const std::string good = support::ReadFile(path);
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        const char* says;
    };
    const Case cases[] = {
        {"cut short", [](std::string s) { return s.substr(0, s.size() / 2); }, "damaged"},
        {"cut within its header", [](std::string s) { return s.substr(0, 20); }, "damaged"},
        {"empty", [](std::string) { return std::string(); }, "damaged"},
        {"one byte flipped",
         [](std::string s) {
             s[s.size() / 2] ^= 0x20;
             return s;
         },
         "CRC-32"},
        {"bytes after its end", [](std::string s) { return s + "more"; }, "damaged"},
        {"another program's file",
         [](std::string) { return std::string("setwright database 2\r\n"); }, "not a scan cache"},
        {"another version's",
         [](std::string s) {
             s.replace(12, 4, "0.01");
             return s;
         },
         "another version of Setwright (0.01"},
        {"another format's",
         [](std::string s) {
             s[8] = 9;
             return s;
         },
         "another version"},
    };
    for (const Case& c : cases) {
        support::WriteFile(path, c.damage(good));
        const std::unique_ptr<ScanCache> cache = Load();
        ASSERT_EQ(warnings.Lines().size(), 1u) << c.what;
        EXPECT_EQ(warnings.Lines()[0].rfind("cannot read \"" + path + "\": ", 0), 0u) << c.what;
        EXPECT_NE(warnings.Lines()[0].find(c.says), std::string::npos) << warnings.Lines()[0];
        EXPECT_EQ(cache->FindZip("/roms/two.zip", Key(1)), nullptr) << c.what;
        EXPECT_EQ(cache->RecordCount(), 0u);
        EXPECT_TRUE(cache->Changed()) << c.what;
        cache->PutLoose("/roms/y.bin", Key(9), 7);
        ASSERT_TRUE(cache->Save(path).ok());
        const std::unique_ptr<ScanCache> again = Load();
        EXPECT_TRUE(warnings.empty()) << c.what;
        EXPECT_EQ(again->FindLooseCrc("/roms/y.bin", Key(9)), 7u) << c.what;
    }
    support::WriteFile(path, good);
    std::remove(path.c_str());
    const std::unique_ptr<ScanCache> none = Load();
    EXPECT_TRUE(warnings.empty());  // no cache yet: nothing to warn of
    EXPECT_EQ(none->RecordCount(), 0u);
}

TEST_F(SavedCache, ForgetsWhatIsGoneAndWhatAWalkDidNotMeet) {
    std::unique_ptr<ScanCache> cache = Load();
    cache->Forget("/roms/bad.zip");
    cache->Forget("/roms/never-known.zip");
    EXPECT_EQ(cache->FindZip("/roms/bad.zip", Key(2)), nullptr);
    // A walk of /roms/set/ met the CHD only; /roms/ itself was not walked.
    cache->ForgetUnmetBelow({"/roms/set/"}, {"/roms/set/disk.chd"});
    ASSERT_TRUE(cache->Save(path).ok());
    cache = Load();
    EXPECT_EQ(cache->RecordCount(), 2u);
    EXPECT_NE(cache->FindZip("/roms/two.zip", Key(1)), nullptr);
    EXPECT_TRUE(cache->FindChd("/roms/set/disk.chd", Key(4)));
}

TEST_F(SavedCache, ARecordUnusedForAYearGoes) {
    const auto yearLater = [] { return MinuteLater() + 366 * kDay; };
    std::unique_ptr<ScanCache> cache = Load(yearLater);
    EXPECT_TRUE(cache->FindLooseCrc("/roms/set/x.bin", Key(3, 512)));  // used: kept
    EXPECT_TRUE(cache->Changed());
    ASSERT_TRUE(cache->Save(path).ok());
    cache = Load(yearLater);
    EXPECT_EQ(cache->RecordCount(), 1u);
    // Its day of use was written anew: saved unused 600 days after it was made, it stays.
    const auto later = [] { return MinuteLater() + 600 * kDay; };
    cache = Load(later);
    cache->PutLoose("/roms/other.bin", Key(5), 1);
    ASSERT_TRUE(cache->Save(path).ok());
    cache = Load(later);
    EXPECT_EQ(cache->FindLooseCrc("/roms/set/x.bin", Key(3, 512)), 0x12345678u);
    EXPECT_EQ(cache->RecordCount(), 2u);
}

TEST_F(SavedCache, KeepsWhatAFullCheckVerified) {
    std::unique_ptr<ScanCache> cache = Load();
    cache->MarkVerified("/roms/two.zip", Key(1), 0);
    cache->MarkVerified("/roms/two.zip", Key(7), 2);  // of another file: nothing
    cache->MarkVerified("/roms/set/x.bin", Key(3, 512), 0);
    ASSERT_TRUE(cache->Changed());
    ASSERT_TRUE(cache->Save(path).ok());
    cache = Load();
    const std::shared_ptr<const ZipRecord> zip = cache->FindZip("/roms/two.zip", Key(1));
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(zip->entries[0].verified);
    EXPECT_TRUE(zip->entries[1].verified);  // it was before
    EXPECT_EQ(zip->entries[0].storedCrc, std::nullopt);
    EXPECT_EQ(cache->FindLooseCrc("/roms/set/x.bin", Key(3, 512)), 0x12345678u);
}

// A verified entry keeps the CRC-32 of its compressed bytes, once a check took it; marking
// again what is known already changes nothing.
TEST_F(SavedCache, KeepsTheCrcOfAVerifiedEntrysCompressedBytes) {
    std::unique_ptr<ScanCache> cache = Load();
    cache->MarkVerified("/roms/two.zip", Key(1), 0, 0xC0FFEE01u);
    cache->MarkVerified("/roms/two.zip", Key(1), 2, 0x00000000u);  // verified before: now with it
    ASSERT_TRUE(cache->Save(path).ok());
    cache = Load();
    const std::shared_ptr<const ZipRecord> zip = cache->FindZip("/roms/two.zip", Key(1));
    ASSERT_NE(zip, nullptr);
    EXPECT_TRUE(zip->entries[0].verified);
    EXPECT_EQ(zip->entries[0].storedCrc, 0xC0FFEE01u);
    EXPECT_EQ(zip->entries[1].storedCrc, 0x00000000u);
    cache->MarkVerified("/roms/two.zip", Key(1), 0, 0xC0FFEE01u);
    cache->MarkVerified("/roms/two.zip", Key(1), 2);
    EXPECT_FALSE(cache->Changed());
    cache->MarkVerified("/roms/two.zip", Key(1), 0, 0xC0FFEE02u);  // read again, changed since
    ASSERT_TRUE(cache->Save(path).ok());
    EXPECT_EQ(Load()->FindZip("/roms/two.zip", Key(1))->entries[0].storedCrc, 0xC0FFEE02u);
}

// A file changed within the last moments may yet change within the same tick of the file
// system's clock, its key staying as it is: it is not recorded, and what was known of its path
// goes.
TEST_F(SavedCache, AFileChangedAMomentAgoIsNotRecorded) {
    const auto justAfter = [] { return kChanged + ScanCache::kSettleNs - 1; };
    std::unique_ptr<ScanCache> cache = Load(justAfter);
    cache->PutZip("/roms/two.zip", Key(11), TwoEntries());
    cache->PutLoose("/roms/new.bin", Key(12), 5);
    FileKey future = Key(13);
    future.modifiedNs = kChanged + kDay;  // dated ahead of the clock
    future.changedNs = kChanged - kDay;
    cache->PutLoose("/roms/ahead.bin", future, 6);
    EXPECT_EQ(cache->Puts(), 0u);
    ASSERT_TRUE(cache->Save(path).ok());
    cache = Load();
    EXPECT_EQ(cache->FindZip("/roms/two.zip", Key(1)), nullptr);
    EXPECT_EQ(cache->FindZip("/roms/two.zip", Key(11)), nullptr);
    EXPECT_EQ(cache->FindLooseCrc("/roms/new.bin", Key(12)), std::nullopt);
    EXPECT_EQ(cache->FindLooseCrc("/roms/ahead.bin", future), std::nullopt);
    EXPECT_EQ(cache->RecordCount(), 3u);
}

TEST(ScanCache, KeysFilesAsTheSystemTellsThem) {
    const TempFolder temp;
    const std::string file = temp.WriteFile("a.zip", "12345");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const FileLook look = LookAt(file);
    ASSERT_EQ(look.state, FileLook::Regular);
    EXPECT_EQ(look.key, KeyOf(info));
    EXPECT_EQ(look.key.size, 5u);
    EXPECT_EQ(look.key.inode, info.st_ino);
    EXPECT_EQ(look.key.changedNs, info.st_ctim.tv_sec * kSecond + info.st_ctim.tv_nsec);
    EXPECT_EQ(LookAt(temp.Path("none.zip")).state, FileLook::Nothing);
    EXPECT_EQ(LookAt(temp.Path("a.zip/below")).state, FileLook::Nothing);
    EXPECT_EQ(LookAt(temp.MakeFolder("folder.zip")).state, FileLook::Other);
}

// 40,000 zips of ten entries under paths and names as long as a real collection's keep well
// within 100 bytes an entry, and load back whole.
TEST(ScanCache, TakesLessThanAHundredBytesAnEntry) {
    const TempFolder temp;
    ScanCache cache(MinuteLater);
    constexpr std::size_t kZips = 40'000, kEntries = 10;
    for (std::size_t z = 0; z < kZips; ++z) {
        ZipRecord zip;
        for (std::uint32_t e = 0; e < kEntries; ++e)
            zip.entries.push_back({"set" + std::to_string(z) + "_ic" + std::to_string(e) + ".bin",
                                   65536, static_cast<std::uint32_t>(z * 31 + e), e, 8, 2,
                                   e % 2 == 0});
        cache.PutZip("/home/user/mame/roms/set" + std::to_string(z) + ".zip", Key(z),
                     std::move(zip));
    }
    const std::string path = temp.Path("Setwright.cache");
    ASSERT_TRUE(cache.Save(path).ok());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LT(static_cast<std::size_t>(info.st_size), 100 * kZips * kEntries);
    ReadWarnings warnings;
    const std::unique_ptr<ScanCache> loaded = ScanCache::Load(path, warnings, MinuteLater);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(loaded->RecordCount(), kZips);
    const auto last = loaded->FindZip("/home/user/mame/roms/set39999.zip", Key(39'999));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->entries[9].name, "set39999_ic9.bin");
    EXPECT_EQ(last->entries[9].crc, 39'999u * 31 + 9);
}

// Every thread looks up the loaded records and records files of its own, and marks entries
// verified, at once (the thread sanitizer's build watches this one).
TEST(ScanCache, TakesLookupsAndRecordsFromManyThreadsAtOnce) {
    const TempFolder temp;
    const std::string path = temp.Path("Setwright.cache");
    constexpr int kThreads = 8, kFiles = 200;
    {
        ScanCache first(MinuteLater);
        for (int i = 0; i < kFiles; ++i)
            first.PutZip("/r/" + std::to_string(i) + ".zip", Key(i), TwoEntries());
        ASSERT_TRUE(first.Save(path).ok());
    }
    ReadWarnings warnings;
    const std::unique_ptr<ScanCache> cache = ScanCache::Load(path, warnings, MinuteLater);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                const std::string known = "/r/" + std::to_string((i + t * 17) % kFiles) + ".zip";
                const auto zip = cache->FindZip(known, Key((i + t * 17) % kFiles));
                wrong += zip == nullptr || zip->entries.size() != 2;
                cache->MarkVerified(known, Key((i + t * 17) % kFiles), 0);
                const std::string own = "/t" + std::to_string(t) + "/" + std::to_string(i);
                cache->PutLoose(own, Key(100'000 + t * kFiles + i), static_cast<std::uint32_t>(i));
                wrong += cache->FindLooseCrc(own, Key(100'000 + t * kFiles + i)) !=
                         static_cast<std::uint32_t>(i);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache->RecordCount(), static_cast<std::size_t>(kFiles + kThreads * kFiles));
    ASSERT_TRUE(cache->Save(path).ok());
    const std::unique_ptr<ScanCache> again = ScanCache::Load(path, warnings, MinuteLater);
    for (int i = 0; i < kFiles; ++i) {
        const auto zip = again->FindZip("/r/" + std::to_string(i) + ".zip", Key(i));
        ASSERT_NE(zip, nullptr);
        EXPECT_TRUE(zip->entries[0].verified);
    }
}

}  // namespace
}  // namespace sw
