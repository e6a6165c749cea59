// "Missing Samples.txt" and the summary's figure.

#include "run/sample_report.h"
#include "run/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sw {
namespace {

// Builds the outcome the report tests share: three sample sets, each with its name, the machines
// that use it and its samples. Verdicts pair with sets by index, so invaders lacks two of its
// three samples and genpin its only one.
SampleOutcome Outcome() {
    SampleOutcome outcome;
    outcome.sets = {{"invaders", {"invaders", "invadrs2", "sisv"}, {"0", "1", "2"}},
                    {"zaxxon", {"zaxxon"}, {"dead"}},
                    {"genpin", {"aar_101"}, {"coin"}}};
    // A default verdict has nothing missing, so zaxxon at index 1, left untouched, counts as
    // complete.
    outcome.verdicts.resize(3);
    outcome.verdicts[0].missing = {"1", "2"};
    outcome.verdicts[2].missing = {"coin"};
    return outcome;
}

TEST(SampleReport, ListsTheIncompleteSetsLikeMissingGames) {
    // One row per incomplete set, in the order of the sets. The genpin row shows that the first
    // column holds a machine and the second the set's name; zaxxon gets no row.
    const std::vector<std::string> head = {
        "-------------------------------------------------------",
        "Samples : 2 of 3 sample sets are missing or incomplete.",
        "-------------------------------------------------------",
        "",
        "Parent:   Missing:  Description:",
        "-------   --------  ------------",
        "invaders  invaders  3 machines",
        "aar_101   genpin    1 machine",
        "",
        "",
    };
    EXPECT_EQ(MissingSamplesReport(Outcome(), false), head);
    // With the flag set, the same head is followed by a block per incomplete set: its missing
    // samples, then its machines. Sample 0 of invaders was found, so only 1 and 2 appear.
    std::vector<std::string> full = head;
    for (const char* line :
         {"------------------------------------------------------",
          "                     Missing ROMs",
          "------------------------------------------------------", "", "[invaders]", "sample 1",
          "sample 2", "machine invaders", "machine invadrs2", "machine sisv", "", "[genpin]",
          "sample coin", "machine aar_101", ""}) {
        full.push_back(line);
    }
    EXPECT_EQ(MissingSamplesReport(Outcome(), true), full);
    // The figure counts the complete sets while the report's head counts the others: 1 here
    // against 2 there.
    EXPECT_EQ(SampleSetsFigure(Outcome()), "1 of 3 complete");
}

TEST(SampleReport, NothingMissingHasNoColumns) {
    SampleOutcome outcome = Outcome();
    // Three fresh verdicts, not an empty list, keep one for each set.
    outcome.verdicts = std::vector<SampleVerdict>(3);
    // The flag is true, yet neither the columns nor the ROM listing appear when no set is
    // incomplete.
    EXPECT_EQ(MissingSamplesReport(outcome, true),
              (std::vector<std::string>{"-------------------------------------------------------",
                                        "Samples : 0 of 3 sample sets are missing or incomplete.",
                                        "-------------------------------------------------------",
                                        "", "", ""}));
    EXPECT_EQ(SampleSetsFigure(outcome), "3 of 3 complete");
}

// The warning before a rebuild empties its folders names those that are there, each with the
// files it holds.
TEST(SampleReport, TheEmptyingWarningNamesTheFoldersThere) {
    // The wording turns on the counts: 1 takes the singular, 0 drops the talk of lost contents,
    // and two folders carry their counts in brackets.
    const struct {
        std::vector<FolderToEmpty> folders;
        std::string text;
    } cases[] = {
        {{{"/p/New ROMs/", 20506}},
         "The folder \"/p/New ROMs/\" already exists and holds 20506 files: its current "
         "contents will be lost if you proceed!"},
        {{{"/p/New Samples/", 1}},
         "The folder \"/p/New Samples/\" already exists and holds 1 file: its current contents "
         "will be lost if you proceed!"},
        {{{"/p/New ROMs/", 0}},
         "The folder \"/p/New ROMs/\" already exists (it holds no files): it will be emptied if "
         "you proceed."},
        {{{"/p/New ROMs/", 3}, {"/p/New Samples/", 1}},
         "The folders \"/p/New ROMs/\" (3 files) and \"/p/New Samples/\" (1 file) already "
         "exist: their current contents will be lost if you proceed!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NewRomsWarningText(c.folders), c.text);
    }
}

}  // namespace
}  // namespace sw
