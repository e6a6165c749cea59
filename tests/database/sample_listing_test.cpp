// The machines' samples survive every form of the listing and the filter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/cmpro_text.h"
#include "database/sample_sets.h"
#include "database/xml_listing.h"
#include "files.h"

namespace sw {
namespace {

struct ExpectedSet {
    std::string name;
    std::vector<std::string> machines;
    std::vector<std::string> samples;
};

void ExpectSets(const ListInfo& listInfo, const std::vector<ExpectedSet>& expected) {
    const std::vector<SampleSet> sets = ListSampleSets(listInfo);
    ASSERT_EQ(sets.size(), expected.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].name, expected[i].name);
        EXPECT_EQ(sets[i].machines, expected[i].machines) << sets[i].name;
        EXPECT_EQ(sets[i].samples, expected[i].samples) << sets[i].name;
    }
}

ListInfo LoadText(const std::string& text) {
    support::TempFolder folder;
    const std::string path = folder.WriteFile("Setwright.res", text);
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(path, listInfo);
    EXPECT_EQ(load.error, "");
    return listInfo;
}

// invaders and its clone share invaders' samples; a machine without sampleof has a set of its
// own name; a device's samples are left to its machines; a sample named twice counts once.
TEST(SampleListing, ListxmlKeepsSamplesAndSampleof) {
    const std::string xml = R"(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="invaders" sampleof="invaders">
		<description>Space Invaders</description>
		<rom name="a.1" size="16" crc="00000001"/>
		<sample name="0"/>
		<sample name="1"/>
		<sample name="0"/>
	</machine>
	<machine name="invadrs2" cloneof="invaders" romof="invaders" sampleof="invaders">
		<description>Space Invaders II</description>
		<rom name="b.1" size="16" crc="00000002"/>
		<sample name="9"/>
	</machine>
	<machine name="fruitdev" isdevice="yes" runnable="no" sampleof="fruitsamples">
		<rom name="d.1" size="16" crc="00000003"/>
		<sample name="reel"/>
	</machine>
	<machine name="zaxxon">
		<description>Zaxxon</description>
		<rom name="z.1" size="16" crc="00000004"/>
		<sample name="dead"/>
	</machine>
	<machine name="pacman">
		<description>Pac-Man</description>
		<rom name="p.1" size="16" crc="00000005"/>
	</machine>
</mame>
)";
    const std::vector<ExpectedSet> expected = {
        {"invaders", {"invaders", "invadrs2"}, {"0", "1", "9"}},
        {"zaxxon", {"zaxxon"}, {"dead"}},
    };
    const Result<ConvertedListing> converted = ConvertXmlListing(xml);
    ASSERT_TRUE(converted) << converted.error();
    ListInfo listInfo;
    listInfo.AssignFiltered(converted->text, true);
    ExpectSets(listInfo, expected);
    // Written into the resource file and loaded again, as the next Start does.
    ExpectSets(LoadText(std::string(listInfo.FilteredText())), expected);
    ExpectSets(LoadText(xml), expected);
}

// MAME's own -listinfo text and CMPro text in another program's layout keep them too.
TEST(SampleListing, CmproTextKeepsSampleLines) {
    const std::vector<ExpectedSet> expected = {
        {"invaders", {"invaders", "invadrs2"}, {"0", "1", "9"}},
    };
    const std::string listinfo =
        "game (\n\tname invaders\n\tdescription \"Space Invaders\"\n\tsampleof invaders\n"
        "\tsample 0\n\tsample 1\n\trom ( name a.1 size 16 crc 00000001 )\n)\n\n"
        "game (\n\tname invadrs2\n\tdescription \"Space Invaders II\"\n\tcloneof invaders\n"
        "\tromof invaders\n\tsampleof invaders\n\tsample 9\n"
        "\trom ( name b.1 size 16 crc 00000002 )\n)\n";
    ExpectSets(LoadText(listinfo), expected);
    const std::string other =
        "clrmamepro (\n  name \"x\"\n)\n\n"
        "game (\n  name invaders\n  description \"Space Invaders\"\n  sampleof invaders\n"
        "  sample 0\n  sample \"1\"\n  rom ( name a.1 size 16 crc 00000001 )\n)\n\n"
        "game (\n  name invadrs2\n  description \"Space Invaders II\"\n  cloneof invaders\n"
        "  sampleof invaders\n  sample 9\n  rom ( name b.1 size 16 crc 00000002 )\n)\n";
    ASSERT_TRUE(NeedsCmproNormalising(other));
    ExpectSets(LoadText(other), expected);
}

// A resource file the filter wrote before samples were kept loads as it did, without rewriting,
// and lists no sample sets.
TEST(SampleListing, OlderFilteredFileLoadsUnchanged) {
    const std::vector<std::string> lines = {"game (", "\tname invaders",
                                            "\tdescription \"Space Invaders\"",
                                            "\trom ( name a.1 size 16 crc 00000001 )", ")"};
    support::TempFolder folder;
    const std::string text = test::Filtered(lines);
    const std::string path = folder.WriteFile("Setwright.res", text);
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(path, listInfo);
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(test::Lines(listInfo), lines);
    EXPECT_EQ(test::ReadFile(path), text);
    EXPECT_TRUE(ListSampleSets(listInfo).empty());
}

}  // namespace
}  // namespace sw
