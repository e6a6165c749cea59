// A sample is found as MAME finds it: by name, NAME.flac before NAME.wav, in the set's own
// folder or zip, in the sample folders in order.

#include "sets/sample_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/collection_builder.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::TempFolder;
using support::WriteZip;

const SampleSet kInvaders{"invaders", {"invaders", "invadrs2"}, {"0", "1", "2"}};

// Where each sample of kInvaders was found, as "FILE@WHERE" (WHERE is the path below the
// folder, with ":ENTRY" for a zip's entry), then the missing ones as "-NAME".
std::vector<std::string> Found(const TempFolder& folder, const StringList& paths,
                               const SampleSet& set = kInvaders) {
    const SampleVerdict verdict = CheckSampleSet(set, paths);
    std::vector<std::string> found;
    for (const SamplePlace& place : verdict.found) {
        std::string where = place.path.substr(folder.Path().size());
        found.push_back(place.fileName + "@" + where +
                        (place.entry.empty() ? "" : ":" + place.entry));
    }
    for (const std::string& missing : verdict.missing) {
        found.push_back("-" + missing);
    }
    return found;
}

TEST(SampleCheck, FlacBeforeWavFolderBeforeZipFirstFolderFirst) {
    TempFolder folder;
    const std::string one = folder.MakeFolder("one");
    const std::string two = folder.MakeFolder("two");
    // 0: a wav in the first folder's zip, a flac only in the second folder: the flac wins.
    // 1: the loose file and the zip's entry in the same folder: the loose file.
    // 2: in the zip under another letter case.
    WriteZip(one + "invaders.zip", {{"0.wav", "w"}, {"1.wav", "z"}, {"2.WAV", "c"}});
    folder.WriteFile("one/invaders/1.wav", "l");
    folder.WriteFile("two/invaders/0.flac", "f");
    EXPECT_EQ(Found(folder, {one, two}),
              (std::vector<std::string>{"0.flac@two/invaders/0.flac", "1.wav@one/invaders/1.wav",
                                        "2.wav@one/invaders.zip:2.WAV"}));
    EXPECT_TRUE(CheckSampleSet(kInvaders, {one, two}).Complete());
}

// Only the set's own folder and zip hold its samples: a machine's own folder, another set's
// zip, a file of another extension or at the top of the sample folder do not count.
TEST(SampleCheck, OnlyTheSetsOwnFolderOrZipCounts) {
    TempFolder folder;
    const std::string samples = folder.MakeFolder("samples");
    folder.WriteFile("samples/invadrs2/0.wav");
    WriteZip(samples + "galaxian.zip", {{"1.wav", "x"}});
    folder.WriteFile("samples/invaders/2.mp3");
    folder.WriteFile("samples/2.wav");
    folder.WriteFile("samples/invaders/sub/0.wav");
    EXPECT_EQ(Found(folder, {samples}), (std::vector<std::string>{"-0", "-1", "-2"}));
    folder.WriteFile("samples/invaders/2.wav");
    EXPECT_EQ(Found(folder, {samples}),
              (std::vector<std::string>{"2.wav@samples/invaders/2.wav", "-0", "-1"}));
    EXPECT_FALSE(CheckSampleSet(kInvaders, {samples}).Complete());
}

// A set or sample name that would leave the sample folder is found nowhere, whatever lies there.
TEST(SampleCheck, NamesThatLeaveTheFolderAreNotFound) {
    TempFolder folder;
    const std::string samples = folder.MakeFolder("samples");
    folder.WriteFile("0.wav");
    folder.WriteFile("samples/invaders/x.wav");
    EXPECT_EQ(Found(folder, {samples}, {"..", {"m"}, {"0"}}), (std::vector<std::string>{"-0"}));
    EXPECT_EQ(Found(folder, {samples}, {"invaders", {"m"}, {"../../0", "x"}}),
              (std::vector<std::string>{"x.wav@samples/invaders/x.wav", "-../../0"}));
}

}  // namespace
}  // namespace sw
