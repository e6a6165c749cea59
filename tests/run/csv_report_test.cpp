// The report for spreadsheets: RFC 4180 fields in UTF-8, one line per set and per ROM missing,
// and the two files a run with --csv writes beside its report.

#include "run/csv_report.h"

#include "collection_fixture.h"

namespace sw::test {
namespace {

// Tests the CSV output from its smallest part up: a single field, then the lines made from a
// hand-built SetTable, then the two files a whole run writes. The first two steps need neither a
// disk nor a controller, so a failure there points at the formatting. The line functions return
// lines without line ends; the files on disk end theirs with CRLF.
TEST(CsvReport, FieldsAreQuotedOnlyWhenTheyMustBeAndAreUtf8) {
    // A comma, a quote or a line break puts the field in quotes, and quotes inside it are doubled.
    // A lone byte e9 followed by "m" is not valid UTF-8, so it is read as Latin-1 and becomes the
    // two bytes c3 a9; text that is valid already must not be converted twice.
    const std::pair<std::string, std::string> cases[] = {
        {"pacman", "pacman"},
        {"", ""},
        {"Pac-Man (Midway, set 1)", "\"Pac-Man (Midway, set 1)\""},
        {"The \"Real\" One", "\"The \"\"Real\"\" One\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"Pok\xc3\xa9mon", "Pok\xc3\xa9mon"},  // UTF-8 already
        {"Pok\xe9mon", "Pok\xc3\xa9mon"},      // Latin-1
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(CsvField(text), field) << text;
    }
}

SetRow Row(std::string name, std::string parent, std::string description, SetStatus status) {
    SetRow row;
    row.name = std::move(name);
    row.parent = std::move(parent);
    row.description = std::move(description);
    row.status = status;
    return row;
}

SetFile File(std::string name, std::uint64_t size, std::uint32_t crc, FileStatus status,
             bool disk = false) {
    SetFile file;
    file.name = std::move(name);
    file.size = size;
    file.crc = crc;
    file.status = status;
    file.disk = disk;
    return file;
}

TEST(CsvReport, OneLinePerSetAndOnePerFileItLacks) {
    SetTable table;
    SetRow complete = Row("alpha", "", "Alpha, the first", SetStatus::Complete);
    complete.files = {File("a.rom", 1024, 0xa1a1a1a1, FileStatus::Good)};
    SetRow incomplete = Row("alphaj", "alpha", "Alpha (Japan)", SetStatus::Incomplete);
    incomplete.files = {File("a.rom", 1024, 0xa1a1a1a1, FileStatus::Good),
                        File("d.rom", 1024, 0x0000d4d4, FileStatus::WrongFile),
                        File("pal.bin", 512, 0, FileStatus::NotNeeded),
                        File("disk1", 0, 0, FileStatus::Missing, true)};
    table.rows = {complete, incomplete};
    // alphaj lacks 2 of its 4 files: the wrong file and the missing disk count, the good file and
    // the one not needed do not.
    EXPECT_EQ(MissingGamesCsv(table), (StringList{"name,parent,description,status,roms missing",
                                                  "alpha,,\"Alpha, the first\",complete,0",
                                                  "alphaj,alpha,Alpha (Japan),incomplete,2"}));
    // The CRC is filled up to 8 digits, so 0xd4d4 becomes 0000d4d4. A disk gets the .chd ending
    // and empty size and CRC fields, so that its zeros are not read as real values.
    EXPECT_EQ(MissingRomsCsv(table), (StringList{"set,rom,size,crc32", "alphaj,d.rom,1024,0000d4d4",
                                                 "alphaj,disk1.chd,,"}));
}

class CsvRunTest : public CollectionTest {};

TEST_F(CsvRunTest, ARunWithCsvWritesBothFilesBesideTheReport) {
    Options options;
    options.csv = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    const std::string games = support::ReadFile(appDir + "Missing Games.csv");
    // rfind with position 0 can match only at the start of the text, so this checks that the file
    // begins with the header.
    EXPECT_EQ(games.rfind("name,parent,description,status,roms missing\r\n", 0), 0u) << games;
    // The line ends on both sides tie the match to one whole line; without them a longer line that
    // contains this text would pass too.
    EXPECT_NE(games.find("\r\nalpha,,Alpha,complete,0\r\n"), std::string::npos) << games;
    EXPECT_NE(games.find("\r\nbigbout,,Big Bout (set 2),incomplete,1\r\n"), std::string::npos)
        << games;
    // Tells the two statuses apart: spacecl has none of its ROMs and is missing, while bigbout
    // above lacks one ROM and is incomplete.
    EXPECT_NE(games.find("\r\nspacecl,spacelongp,Space Clone,missing,1\r\n"), std::string::npos)
        << games;
    const std::string roms = support::ReadFile(appDir + "Missing ROMs.csv");
    EXPECT_NE(roms.find("\r\nbigbout,bb_2.bin,8192,9f3b2a10\r\n"), std::string::npos) << roms;
    // A run without --csv leaves none of the last run's behind.
    Ctl().Start(Options{});
    EXPECT_FALSE(Exists(appDir + "Missing Games.csv"));
    EXPECT_FALSE(Exists(appDir + "Missing ROMs.csv"));
}

}  // namespace
}  // namespace sw::test
