// --unneeded names exactly what was added to a collection that was otherwise right, and
// --clean moves it into the backup of the put into collection, but for a folder of other sets.

#include "collection_fixture.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

// Each test lays files beside the sets of the small collection, runs the controller and then
// checks what it left: the report in appDir, or the folders and the backup. The report's wording,
// order and byte counts are compared whole, so a change to AddUnneeded() has to be carried into
// both tests.
class UnneededRunTest : public CollectionTest {
  protected:
    // What is added to the small collection, none of it of a set of the database.
    void AddUnneeded() {
        support::WriteFile(romDir + "readme.txt", "read me");
        support::WriteRomZip(romDir + "junk.zip", {kJunk});
        support::WriteRomZip(romDir + "alpha.zip", {kA, kB, kJunk});  // one entry too many
        // The three folders get three treatments: nes holds a zip and is left alone, empty is
        // moved whole, and alphaj shares its name with a set, so only the file in it goes.
        for (const char* folder : {"nes", "empty", "alphaj"}) {
            std::filesystem::create_directories(romDir + folder);
        }
        support::WriteRomZip(romDir + "nes/smb.zip", {kJunk});
        support::WriteFile(romDir + "empty/notes.txt", "notes");
        support::WriteFile(romDir + "alphaj/stray.txt", "stray");  // a set folder
        support::WriteFile(romDir + ".hidden", "not looked at");
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::string text = support::ReadFile(appDir + "Unneeded Files.txt");
        // Splits at CR LF and steps over both bytes: "a\r\n\r\n" gives "a" and an empty line, and
        // the CR LF that ends the text adds no further one.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    static inline const support::Rom kJunk{"junk.bin", 16, 0x12345678};
};

TEST_F(UnneededRunTest, NamesExactlyTheFilesAddedToACollectionThatWasRight) {
    Options scan;
    scan.unneeded = true;
    Ctl().Start(scan);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    // Five lines are the frame of a report without entries: title, rule, blank line, blank line
    // and total.
    EXPECT_EQ(Lines().size(), 5u) << "a right collection has nothing unneeded";

    AddUnneeded();
    Ctl().Start(scan);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    // The zips' sizes are read from disk because they are reported as whole files, while junk.bin
    // inside alpha.zip counts with its own 16 bytes.
    const std::string junk = std::to_string(support::ReadFile(romDir + "junk.zip").size());
    const std::string nes = std::to_string(support::ReadFile(romDir + "nes/smb.zip").size());
    EXPECT_EQ(
        Lines(),
        (std::vector<std::string>{
            "Files of the source folders that no set of the game database uses",
            "-----------------------------------------------------------------",
            "",
            romDir + "alpha.zip : junk.bin  16 bytes  (no ROM of the set has "
                     "its bytes)",
            romDir + "alphaj/stray.txt  5 bytes  (a loose file)",
            romDir + "empty/  5 bytes  (a folder named like no set)",
            romDir + "junk.zip  " + junk + " bytes  (a zip named like no set)",
            romDir + "nes/  " + nes + " bytes  (a folder of sets of another list: left alone)",
            romDir + "readme.txt  7 bytes  (a loose file)",
            "",
            "Total : 6 files, " +
                std::to_string(16 + 5 + 5 + std::stoi(junk) + std::stoi(nes) + 7) + " bytes",
        }));
}

TEST_F(UnneededRunTest, CleanMovesThemIntoTheBackupButAFolderOfOtherSets) {
    AddUnneeded();
    Options put;
    put.outputItem = kSplitItem;
    put.apply = put.unneeded = put.clean = true;
    Ctl().Start(put);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(FilesIn(romDir),
              (std::vector<std::string>{".hidden", "alpha.zip", "alphaj", "alphaj.zip",
                                        "bigbout.zip", "nes", "ngwin.zip", "rocketx.zip"}));
    EXPECT_EQ(FilesIn(romDir + "alphaj"), std::vector<std::string>{});
    EXPECT_EQ(ReadZipItems(romDir + "alpha.zip"), Items({kA, kB}));
    const std::vector<std::string> backups = FilesIn(appDir + "Old ROMs");
    // backups[0] is used next, so another count has to stop the test here.
    ASSERT_EQ(backups.size(), 1u);
    const std::string unneeded = appDir + "Old ROMs/" + backups[0] + "/unneeded/";
    EXPECT_EQ(FilesIn(unneeded),
              (std::vector<std::string>{"alphaj", "empty", "junk.zip", "readme.txt"}));
    EXPECT_EQ(support::ReadFile(unneeded + "alphaj/stray.txt"), "stray");
    // The four are stray.txt, the folder empty, junk.zip and readme.txt; nes stays, and junk.bin
    // is dropped from alpha.zip without being counted. The newline keeps 4 from matching the start
    // of a longer number.
    EXPECT_NE(window.summaries[0].putInPlace.find("Put aside : 4\n"), std::string::npos)
        << window.summaries[0].putInPlace;
}

}  // namespace
}  // namespace sw::test
