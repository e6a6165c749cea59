// Set names that a file system cannot take as file names: a rebuild leaves out each set whose
// zip would have a name over the limit (255 bytes on the usual Linux file systems), names it in
// a warning and in the report, and writes the rest; its own scratch names stay short, so a set
// whose zip's name is at the limit is written like any other.

#include <unistd.h>

#include <filesystem>

#include "run/output_items.h"
#include "run/unnamable_sets.h"
#include "run_fixture.h"

namespace sw::test {
namespace {

const std::string kAtLimit(250, 'a');    // "....zip": 254 bytes
const std::string kOverLimit(253, 'b');  // 257 bytes
const std::string kLongHead(252, 'h');   // 256 bytes, the parent of "hclone"

const support::Rom kA{"a.bin", 16, 0x1e000001};
const support::Rom kB{"b.bin", 16, 0x1e000002};
const support::Rom kH{"h.bin", 16, 0x1e000003};
const support::Rom kHc{"hc.bin", 16, 0x1e000004};
const support::Rom kP{"p.bin", 16, 0x1e000005};

std::string Machine(const std::string& name, const support::Rom& rom,
                    const std::string& parent = "") {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", rom.crc);
    const std::string clone =
        parent.empty() ? "" : " cloneof=\"" + parent + "\" romof=\"" + parent + "\"";
    return "\t<machine name=\"" + name + "\"" + clone + ">\n\t\t<description>" + name.substr(0, 8) +
           "</description>\n\t\t<rom name=\"" + rom.name + "\" size=\"" + std::to_string(rom.size) +
           "\" crc=\"" + crc + "\"/>\n\t</machine>\n";
}

// Every set's ROMs are in the source folder: the long sets' in zips of other names, which a
// rebuild takes them from.
class FileNameLimitTest : public RunTest {
  protected:
    void SetUp() override {
        if (::pathconf(root.c_str(), _PC_NAME_MAX) != 255) {
            GTEST_SKIP() << "the file system here does not take names of 255 bytes";
        }
        WriteResource("<?xml version=\"1.0\"?>\n<mame build=\"0.261\">\n" + Machine(kAtLimit, kA) +
                      Machine(kOverLimit, kB) + Machine(kLongHead, kH) +
                      Machine("hclone", kHc, kLongHead) + Machine("plain", kP) + "</mame>\n");
        // libzip's own scratch name would be too long for it: written under another name.
        WriteZip("a", {kA});
        std::filesystem::rename(romDir + "a.zip", romDir + kAtLimit + ".zip");
        WriteZip("elsewhere", {kB, kH});
        WriteZip("hclone", {kHc});
        WriteZip("plain", {kP});
    }
    Options Rebuild(int outputItem) const {
        Options options;
        options.outputItem = outputItem;
        options.saveMissingList = true;
        return options;
    }
    static std::string LeftOut(std::size_t count) {
        return std::to_string(count) +
               " sets are left out of the rebuild: the names of their zips are longer than the "
               "255 bytes that the file system of New ROMs/ takes for a file name. The report "
               "lists them as not rebuilt.";
    }
    static std::string ReportLine(const std::string& set, const std::string& why) {
        return "[" + set + "]\r\n(not rebuilt: " + why +
               ", over the 255 bytes the file system takes for a file name)\r\n";
    }
};

TEST_F(FileNameLimitTest, ASetWhoseZipCannotBeNamedIsLeftOutAndTheRestRebuilt) {
    const std::string family =
        "the name of its family's zip \"" + kLongHead + ".zip\" would be 256 bytes";
    const struct {
        const char* what;
        int outputItem;
        std::vector<std::string> zips;
        // The warning's lines after its first, and the report's line of each set left out.
        std::vector<std::pair<std::string, std::string>> leftOut;
    } layouts[] = {
        {"split",
         kSplitItem,
         {kAtLimit + ".zip", "hclone.zip", "plain.zip"},
         {{kOverLimit, "its zip's name would be 257 bytes"},
          {kLongHead, "its zip's name would be 256 bytes"}}},
        {"merged split",
         kMergedSplitItem,
         {kAtLimit + ".zip", "hclone.zip", "plain.zip"},
         {{kOverLimit, "its zip's name would be 257 bytes"},
          {kLongHead, "its zip's name would be 256 bytes"}}},
        // One zip for the family, named after its parent: the clone cannot be written either.
        {"merged",
         kMergedItem,
         {kAtLimit + ".zip", "plain.zip"},
         {{kOverLimit, "its zip's name would be 257 bytes"},
          {kLongHead, "its zip's name would be 256 bytes"},
          {"hclone", family}}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        window.messages.clear();
        std::filesystem::remove_all(NewRoms());  // no question of emptying it
        Ctl().Start(Rebuild(layout.outputItem));
        ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        EXPECT_EQ(FilesIn(NewRoms()), layout.zips);
        EXPECT_EQ(ReadZipItems(NewRoms() + kAtLimit + ".zip"), Items({kA}));
        std::string warning = LeftOut(layout.leftOut.size());
        for (const auto& [set, why] : layout.leftOut) {
            warning += "\rset \"" + set + "\": " + why;
        }
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].title, "Warning");
        EXPECT_EQ(window.messages[0].text, warning);
        const std::string report = Report();
        EXPECT_NE(report.find("Classic : " + std::to_string(layout.leftOut.size()) +
                              " of 5 sets are missing or incomplete."),
                  std::string::npos)
            << report;
        for (const auto& [set, why] : layout.leftOut) {
            EXPECT_NE(report.find(ReportLine(set, why)), std::string::npos) << set;
        }
        EXPECT_EQ(report.find("[" + kAtLimit + "]"), std::string::npos);
        EXPECT_TRUE(FilesIn(appDir + "Temp").empty());
    }
}

// A scan names no file: it judges the sets as MAME finds them, with no word of their names.
TEST_F(FileNameLimitTest, AScanJudgesTheSetsAsTheyLie) {
    Options options;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_TRUE(window.messages.empty()) << window.messages[0].text;
    const std::string report = Report();
    EXPECT_NE(report.find("Classic : 2 of 5 sets are missing or incomplete."), std::string::npos)
        << report;
    EXPECT_EQ(report.find("not rebuilt"), std::string::npos) << report;
}

TEST(UnnamableSetsWarning, NamesTheFirstTenAndCountsTheRest) {
    std::vector<UnnamableSet> sets;
    for (int i = 0; i < 12; ++i) {
        sets.push_back({"set" + std::to_string(i), std::string(300, 'z'), 255});
    }
    const std::string text = UnnamableSetsWarning(sets);
    EXPECT_NE(text.find("\rset \"set9\": the name of its family's zip"), std::string::npos);
    EXPECT_EQ(text.find("set10"), std::string::npos);
    EXPECT_TRUE(text.ends_with("would be 300 bytes\r... and 2 more")) << text;
    EXPECT_EQ(UnnamableSetsWarning({}), "");
}

}  // namespace
}  // namespace sw::test
