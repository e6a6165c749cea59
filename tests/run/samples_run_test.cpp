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

}  // namespace
}  // namespace sw::test
