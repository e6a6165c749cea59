// The quick check, which reads zip directories alone, and the full check, which reads the
// entries, find the same ROMs and name the same unreadable files, whatever the entries are
// compressed with and whatever stands under a zip's name.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "sets_fixture.h"
#include "support/fifo_guard.h"
#include "support/raw_zip.h"

namespace sw::test {
namespace {

using support::RomEntry;

class UnreadableAgreementTest : public SetsTest {
  protected:
    void SetUp() override { LoadResource(support::kAlphaFamily); }

    // What each check finds for the block, and the warnings it gives.
    struct Outcome {
        RomList found;
        StringList warnings;
    };
    Outcome Quick() {
        settings.outputMode = OutputMode::ScanOnly;
        settings.scanMerged = false;  // every ROM of each set, as the Split full check
        warnings.clear();
        RomList found = QuickCheckSet(Env(), BlockOf("alpha"));
        return {std::move(found), warnings.Lines()};
    }
    Outcome Full() {
        settings.outputMode = OutputMode::Split;
        warnings.clear();
        RomList found = UnzipAndCheckSet(Env(), BlockOf("alpha"), SetDir("alpha"));
        return {std::move(found), warnings.Lines()};
    }

    static std::string Bytes(const char* line) { return RomEntry(Rom(line)).data; }
};

TEST_F(UnreadableAgreementTest, BothChecksFindTheSameRomsAndNameTheSameFiles) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<const char*> found;
        std::vector<std::string> warned;  // what each warning holds, in order
    };
    const std::string alpha = SourceZip(0, "alpha.zip");
    const std::vector<Case> cases = {
        {"Zstandard entries",
         [&] {
             support::WriteRawZip(alpha, {support::ZstdEntry("a.rom", Bytes(kA)),
                                          support::ZstdEntry("B.ROM", Bytes(kB), 19)});
         },
         {kA, kB},
         {}},
        {"an entry of a method nothing reads",
         [&] {
             support::WriteRawZip(alpha, {support::ZstdEntry("a.rom", Bytes(kA)),
                                          support::EntryLabelled("b.rom", Bytes(kB), 97)});
         },
         {kA},
         {"\"" + alpha +
          "\": entry \"b.rom\": it is compressed with method 97, which cannot be "
          "read"}},
        {"a FIFO under the zip's name, the zip in the next folder",
         [&] {
             ASSERT_EQ(::mkfifo(alpha.c_str(), 0600), 0);
             support::WriteRomZip(SourceZip(1, "alpha.zip"), {Rom(kB)});
         },
         {kB},
         {"\"" + alpha + "\": not a regular file but a FIFO"}},
        {"a folder under the zip's name, a zip of another case beside it",
         [&] {
             support::MakeFolders(alpha);
             support::WriteRomZip(SourceZip(0, "ALPHA.ZIP"), {Rom(kA)});
         },
         {kA},
         {"\"" + alpha + "\": not a regular file but a folder"}},
    };
    support::FifoGuard guard(alpha);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& folder : romPaths) {
            std::filesystem::remove_all(folder);
            support::MakeFolders(folder);
        }
        finder.Reset();
        c.make();
        const Outcome quick = Quick();
        const Outcome full = Full();
        EXPECT_EQ(quick.found, Lines({c.found.begin(), c.found.end()}));
        EXPECT_EQ(full.found, quick.found);
        EXPECT_EQ(full.warnings, quick.warnings);
        ASSERT_EQ(quick.warnings.size(), c.warned.size());
        for (std::size_t i = 0; i < c.warned.size(); ++i) {
            EXPECT_NE(quick.warnings[i].find(c.warned[i]), std::string::npos) << quick.warnings[i];
        }
    }
    EXPECT_FALSE(guard.Fired()) << "a check waited on the FIFO";
}

}  // namespace
}  // namespace sw::test
