// A run that checks samples writes "Missing Samples.txt" beside "Missing Games.txt" and counts
// the complete sample sets in its summary; one that does not changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.h"
#include "support/collection_builder.h"

namespace sw::test {
namespace {

class SamplesRunTest : public RunTest {
  protected:
    SamplesRunTest() {
        const std::string inv = Rom("inv.1");
        WriteResource(
            "game (\r\n\tname invaders\r\n\tdescription \"Space Invaders\"\r\n"
            "\tsampleof invaders\r\n\tsample 0\r\n\tsample 1\r\n" +
            inv +
            ")\r\ngame (\r\n\tname invadrs2\r\n\tdescription \"Space Invaders II\"\r\n"
            "\tcloneof invaders\r\n\tromof invaders\r\n\tsampleof invaders\r\n"
            "\tsample 2\r\n" +
            inv +
            ")\r\ngame (\r\n\tname zaxxon\r\n\tdescription \"Zaxxon\"\r\n"
            "\tsample dead\r\n" +
            Rom("zax.1") + ")\r\n");
        sampleDir = root + "samples/";
        std::filesystem::create_directories(sampleDir + "invaders");
        support::WriteFile(sampleDir + "invaders/0.wav", "RIFF0");
        support::WriteFile(sampleDir + "invaders/2.flac", "fLaC2");
        support::WriteZip(sampleDir + "zaxxon.zip", {{"dead.wav", "RIFFd"}});
    }
    static std::string Rom(const std::string& name) {
        return "\trom ( name " + name + " size 16 crc 00000000 )\r\n";
    }
    Options WithSamples(bool listRoms) const {
        Options options;
        options.checkSamples = true;
        options.saveMissingList = listRoms;
        return options;
    }
    std::string SamplesReport() const { return support::ReadFile(appDir + "Missing Samples.txt"); }

    std::string sampleDir;
};

TEST_F(SamplesRunTest, ReportsTheIncompleteSampleSetsAndCountsTheComplete) {
    Ctl().SamplePaths = {sampleDir};
    Ctl().Start(WithSamples(true));
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(SamplesReport(),
              CrLf({"-------------------------------------------------------",
                    "Samples : 1 of 2 sample sets are missing or incomplete.",
                    "-------------------------------------------------------", "",
                    "Parent:   Missing:  Description:", "-------   --------  ------------",
                    "invaders  invaders  2 machines", "", "",
                    "------------------------------------------------------",
                    "                     Missing ROMs",
                    "------------------------------------------------------", "", "[invaders]",
                    "sample 1", "machine invaders", "machine invadrs2", ""}));
    EXPECT_EQ(Ctl().Summary().sampleSets, "1 of 2 complete");

    support::WriteFile(sampleDir + "invaders/1.wav", "RIFF1");
    Ctl().Start(WithSamples(false));
    EXPECT_EQ(SamplesReport(),
              CrLf({"-------------------------------------------------------",
                    "Samples : 0 of 2 sample sets are missing or incomplete.",
                    "-------------------------------------------------------", "", "", ""}));
    EXPECT_EQ(Ctl().Summary().sampleSets, "2 of 2 complete");
}

// A sample set in a .7z archive, which MAME reads, is named in the run's warnings.
TEST_F(SamplesRunTest, SevenZipSampleSetsAreNamed) {
    support::WriteFile(sampleDir + "zaxxon.7z", "7z");
    Ctl().SamplePaths = {sampleDir};
    Ctl().Start(WithSamples(false));
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(
        Ctl().Warnings().Lines(),
        std::vector<std::string>{"1 .7z archive was not read: Setwright reads zip archives (\"" +
                                 sampleDir + "zaxxon.7z\")"});
    Ctl().Start(Options{});
    EXPECT_TRUE(Ctl().Warnings().empty());
}

// Without "Check samples" no sample report is written (the last one goes), and Missing Games.txt
// reads as it does with it.
TEST_F(SamplesRunTest, WithoutTheOptionNothingOfSamplesIsWritten) {
    Ctl().SamplePaths = {sampleDir};
    Ctl().Start(WithSamples(true));
    ASSERT_TRUE(Exists(appDir + "Missing Samples.txt"));
    const std::string withSamples = Report();
    Options options;
    options.saveMissingList = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_FALSE(Exists(appDir + "Missing Samples.txt"));
    EXPECT_EQ(Report(), withSamples);
    EXPECT_EQ(Ctl().Summary().sampleSets, "");
}

// A rebuild writes each complete sample set as one zip into New Samples/, its samples under
// their file names with their bytes, and nothing of an incomplete set; Temp/ goes at the end.
TEST_F(SamplesRunTest, RebuildWritesEachCompleteSampleSetAsAZip) {
    Ctl().SamplePaths = {sampleDir};
    Options options = WithSamples(false);
    options.outputItem = kSplitItem;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::string newSamples = appDir + "New Samples/";
    EXPECT_EQ(FilesIn(newSamples), std::vector<std::string>{"zaxxon.zip"});
    EXPECT_EQ(ReadZipItems(newSamples + "zaxxon.zip"),
              (std::vector<ZipItem>{{"dead.wav", "RIFFd"}}));
    EXPECT_FALSE(Exists(appDir + "Temp"));

    // The set made whole: the next rebuild writes it, the flac where the listing has no wav.
    support::WriteFile(sampleDir + "invaders/1.wav", "RIFF1");
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(FilesIn(newSamples), (std::vector<std::string>{"invaders.zip", "zaxxon.zip"}));
    EXPECT_EQ(ReadZipItems(newSamples + "invaders.zip"),
              (std::vector<ZipItem>{{"0.wav", "RIFF0"}, {"1.wav", "RIFF1"}, {"2.flac", "fLaC2"}}));
    EXPECT_EQ(Ctl().Summary().sampleSets, "2 of 2 complete");
}

// New Samples/ is a folder of the program's own: emptied at a rebuild that writes samples after
// the warning that names it, left alone by a scan and by a rebuild without samples.
TEST_F(SamplesRunTest, NewSamplesIsEmptiedOnlyByARebuildWithSamples) {
    const std::string newSamples = appDir + "New Samples/";
    support::MakeFolders(newSamples);
    support::WriteFile(newSamples + "old.zip", "old");
    Ctl().SamplePaths = {sampleDir};
    Options rebuild;
    rebuild.outputItem = kSplitItem;
    for (const Options& options : {WithSamples(false), rebuild}) {
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_TRUE(window.messages.empty());
        EXPECT_EQ(FilesIn(newSamples), std::vector<std::string>{"old.zip"});
    }
    window.answer = MessageAnswer::Cancel;
    rebuild.checkSamples = true;
    Ctl().Start(rebuild);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Cancelled);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              "The folder \"" + newSamples +
                  "\" already exists and holds 1 file: its current contents will be lost if you "
                  "proceed!");
    EXPECT_EQ(FilesIn(newSamples), std::vector<std::string>{"old.zip"});
    window.answer = MessageAnswer::Ok;
    Ctl().Start(rebuild);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(FilesIn(newSamples), std::vector<std::string>{"zaxxon.zip"});
}

// A New Samples/ that is a link, or that is or holds a sample folder, refuses the rebuild
// before anything is deleted.
TEST_F(SamplesRunTest, NewSamplesThatIsALinkOrASampleFolderRefusesTheRebuild) {
    Options rebuild = WithSamples(false);
    rebuild.outputItem = kSplitItem;
    const std::string newSamples = appDir + "New Samples";
    ASSERT_EQ(symlink(sampleDir.c_str(), newSamples.c_str()), 0);
    Ctl().SamplePaths = {root + "elsewhere/"};
    Ctl().Start(rebuild);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
    EXPECT_NE(Ctl().LastError().find("\"" + newSamples + "\" is a link"), std::string::npos)
        << Ctl().LastError();
    EXPECT_TRUE(Exists(sampleDir + "invaders/0.wav"));

    std::filesystem::remove(newSamples);
    support::MakeFolders(newSamples + "/mine/");
    support::WriteFile(newSamples + "/mine/x.wav", "keep");
    for (const std::string& folder : {newSamples + "/", newSamples + "/mine/"}) {
        Ctl().SamplePaths = {folder};
        Ctl().Start(rebuild);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed) << folder;
        EXPECT_NE(Ctl().LastError().find(folder), std::string::npos) << Ctl().LastError();
        EXPECT_EQ(support::ReadFile(newSamples + "/mine/x.wav"), "keep");
    }
}

}  // namespace
}  // namespace sw::test
