// Whole runs whose scratch folder fails them, whose Temp/ holds what a killed run left, and
// whose source zips cannot all be read: a true report, or a clear error, never a quiet success.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "collection_fixture.h"
#include "run/output_items.h"
#include "support/fifo_guard.h"

namespace sw::test {
namespace {

Options FullScan() {
    Options options;
    options.quickScan = false;
    return options;
}

Options Split() {
    Options options;
    options.outputItem = kSplitItem;
    return options;
}

class ScratchRunTest : public CollectionTest {};

// A Temp/ that cannot be made ends every run that needs it with one "Error" naming it, and no
// report; a quick scan reads zip directories only and is not held up by it.
TEST_F(ScratchRunTest, ScratchFolderThatCannotBeMadeFailsTheRun) {
    support::WriteFile(appDir + "Temp", "a file where the folder belongs");
    for (const Options& options : {Split()}) {
        window.messages.clear();
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].title, "Error");
        EXPECT_NE(window.messages[0].text.find(appDir + "Temp"), std::string::npos)
            << window.messages[0].text;
        EXPECT_NE(window.messages[0].text.find("Temp\" is not a folder: "), std::string::npos)
            << window.messages[0].text;
        EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
        EXPECT_TRUE(window.summaries.empty());
    }
    // A scan, quick or full, needs no scratch folder.
    for (const Options& options : {Options{}, FullScan()}) {
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_EQ(support::ReadFile(appDir + "Temp"), "a file where the folder belongs");
    }
}

// What a killed run left in Temp/ (set folders with the right bytes, extracted files, the old
// layout's loose ROMs) is never taken for a ROM of the next run.
TEST_F(ScratchRunTest, LeftoversOfAKilledRunAreNeverFound) {
    std::filesystem::remove(romDir + "alpha.zip");
    std::filesystem::remove(romDir + "alphaj.zip");
    const std::string work = appDir + "Temp/work/";
    support::MakeFolders(work + "sets/alpha/");
    support::MakeFolders(work + "unzip/");
    support::MakeFolders(appDir + "Temp/alpha/");
    int file = 0;
    for (const support::Rom& rom : {kA, kB, kD}) {
        const std::string bytes = support::RomEntry(rom).data;
        support::WriteFile(work + "sets/alpha/rom-" + std::to_string(file++), bytes);
        support::WriteFile(appDir + "Temp/alpha/" + rom.name, bytes);
    }
    support::WriteFile(work + "unzip/0", support::RomEntry(kA).data);
    Ctl().Start(Split());
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    EXPECT_FALSE(Exists(NewRoms() + "alpha.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "alphaj.zip"));
    EXPECT_NE(Report().find("alpha     alphaj"), std::string::npos) << Report();
    EXPECT_FALSE(Exists(work));
}

// Records, with each message, how many summaries had been shown before it.
class OrderedWindow : public RecordingWindow {
  public:
    std::vector<std::size_t> summariesBefore;
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        summariesBefore.push_back(summaries.size());
        return RecordingWindow::ShowMessage(title, text, icon, buttons);
    }
};

// Source zips that exist but cannot be read count as absent, and one "Warning" after the
// summary names each, with the cause.
TEST_F(ScratchRunTest, UnreadableSourceZipsAreNamedAfterTheSummary) {
    OrderedWindow ordered;
    Controller controller(ordered, appDir, "");
    controller.RomPaths = {romDir};
    support::DamageZip(romDir + "alphaj.zip", support::Damage::CorruptData);
    support::WriteFile(romDir + "bigbout.zip", "<html>not a zip</html>");
    controller.Start(FullScan());
    ASSERT_EQ(controller.LastOutcome(), RunOutcome::Completed);
    ASSERT_EQ(ordered.messages.size(), 1u);
    EXPECT_EQ(ordered.messages[0].title, "Warning");
    EXPECT_EQ(ordered.summariesBefore, std::vector<std::size_t>{1});
    const std::string& text = ordered.messages[0].text;
    EXPECT_NE(text.find("\rcannot read \"" + romDir + "alphaj.zip\": entry \"d.rom\": "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\rcannot read \"" + romDir +
                        "bigbout.zip\": not a zip file, or its directory is damaged"),
              std::string::npos)
        << text;
    // alphaj's only ROM is in the damaged entry: it is incomplete, as a missing zip would be.
    EXPECT_NE(Report().find("alpha     alphaj"), std::string::npos) << Report();
}

// Something that is no regular file under a set's zip name (a FIFO, a folder) is no zip: every
// scan and rebuild finishes without waiting on it, at one job and at several, names it in the
// warnings and counts the set absent.
TEST_F(ScratchRunTest, AFifoOrFolderNamedLikeAZipIsNamedAndCountsAsAbsent) {
    std::filesystem::remove(romDir + "alpha.zip");
    ASSERT_EQ(::mkfifo((romDir + "alpha.zip").c_str(), 0600), 0);
    std::filesystem::remove(romDir + "bigbout.zip");
    support::MakeFolders(romDir + "bigbout.zip");
    support::FifoGuard guard(romDir + "alpha.zip");
    for (const int jobs : {1, 4}) {
        for (const Options& options : {Options{}, FullScan(), Split()}) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs, quick scan " +
                         (options.quickScan ? "on" : "off") + ", output " +
                         std::to_string(options.outputItem));
            window.messages.clear();
            Ctl().SetJobs(jobs);
            Ctl().Start(options);
            ASSERT_FALSE(guard.Fired()) << "the run waited on the FIFO";
            ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
            // The read warnings come last (a second rebuild is warned of New ROMs/ first).
            ASSERT_FALSE(window.messages.empty());
            const std::string& text = window.messages.back().text;
            EXPECT_NE(text.find("cannot read \"" + romDir + "alpha.zip\": not a regular file " +
                                "but a FIFO"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("cannot read \"" + romDir + "bigbout.zip\": not a regular file " +
                                "but a folder"),
                      std::string::npos)
                << text;
            EXPECT_NE(Report().find("alpha     alpha "), std::string::npos) << Report();
            EXPECT_FALSE(Exists(NewRoms() + "alpha.zip"));
        }
    }
}

TEST(ReadWarningsText, ShowsTwentyAndCountsTheRest) {
    std::vector<std::string> lines;
    for (int i = 0; i < 25; ++i) {
        lines.push_back("cannot read \"z" + std::to_string(i) + ".zip\": damaged");
    }
    const std::string text = ReadWarningsText(lines);
    EXPECT_NE(text.find("\rcannot read \"z19.zip\": damaged\rand 5 more"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("z20.zip"), std::string::npos);
    EXPECT_EQ(ReadWarningsText({lines[0]}).find("more"), std::string::npos);
}

}  // namespace
}  // namespace sw::test
