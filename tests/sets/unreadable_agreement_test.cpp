// The quick scan, which reads zip directories alone, and the full scan, which reads the entries,
// call the same sets missing or incomplete and name the same unreadable files, whatever the
// entries are compressed with and whatever stands under a zip's name.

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

    // What each scan finds missing or incomplete (each set with the ROMs it lacks), and the
    // warnings it gives.
    struct Outcome {
        StringList missing;
        StringList warnings;
    };
    Outcome Judge(bool quick) {
        settings.saveMissingList = true;
        settings.scanMerged = false;  // every ROM each set lacks
        warnings.clear();
        const BlockOutcome outcome = Scan("alpha", quick);
        EXPECT_EQ(outcome.error, "");
        StringList missing;
        for (const MissingSet& set : outcome.missing.sets) {
            missing.push_back(set.line.name);
        }
        const StringList roms = RomTextOf(outcome.missing);
        missing.insert(missing.end(), roms.begin(), roms.end());
        return {std::move(missing), warnings.Lines()};
    }

    static std::string Bytes(const char* line) { return RomEntry(Rom(line)).data; }
};

TEST_F(UnreadableAgreementTest, BothScansJudgeAlikeAndNameTheSameFiles) {
    struct Case {
        const char* what;
        std::function<void()> make;
        StringList missing;               // the sets, then what the report lists of their ROMs
        std::vector<std::string> warned;  // what each warning holds, in order
    };
    const std::string alpha = SourceZip(0, "alpha.zip");
    const std::vector<Case> cases = {
        {"Zstandard entries",
         [&] {
             support::WriteRawZip(alpha, {support::ZstdEntry("a.rom", Bytes(kA)),
                                          support::ZstdEntry("B.ROM", Bytes(kB), 19)});
         },
         {"alphaj", "[alphaj]", kD, ""},
         {}},
        {"an entry of a method nothing reads",
         [&] {
             support::WriteRawZip(alpha, {support::ZstdEntry("a.rom", Bytes(kA)),
                                          support::EntryLabelled("b.rom", Bytes(kB), 97)});
         },
         {"alpha", "alphaj", "[alpha]", kB, "", "[alphaj]", kD, ""},
         {"\"" + alpha +
          "\": entry \"b.rom\": it is compressed with method 97, which cannot be "
          "read"}},
        {"a FIFO under the zip's name, the zip in the next folder",
         [&] {
             ASSERT_EQ(::mkfifo(alpha.c_str(), 0600), 0);
             support::WriteRomZip(SourceZip(1, "alpha.zip"), {Rom(kB)});
         },
         {"alpha", "alphaj", "[alpha]", kA, "", "[alphaj]", kA, kD, ""},
         {"\"" + alpha + "\": not a regular file but a FIFO"}},
        // MAME opens no zip of another case either.
        {"a folder under the zip's name, a zip of another case beside it",
         [&] {
             support::MakeFolders(alpha);
             support::WriteRomZip(SourceZip(0, "ALPHA.ZIP"), {Rom(kA)});
         },
         {"alpha", "alphaj", "[alpha]", kA, kB, "", "[alphaj]", kA, kD, ""},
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
        const Outcome quick = Judge(true);
        const Outcome full = Judge(false);
        EXPECT_EQ(quick.missing, c.missing);
        EXPECT_EQ(full.missing, quick.missing);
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
