#include "database/set_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"

namespace sw {
namespace {

using test::MakeListInfo;

TEST(ReadSetBlock, TakesTheFirstOfEachLineUpToTheBlocksEnd) {
    const ListInfo listInfo = MakeListInfo({
        "game (",
        "\tname plimboj",
        "\tdescription \"Plimbo Rally (Japan)\"",
        "\tcloneof plimbo",
        "\tromof plimbo",
        "\tdescription \"second\"",
        "\tromof other",
        "\tcloneof other",
        "\tdevice_ref z80",
        ")",
        "game (",
        "\tname next",
        "\tromof wrong",
        ")",
    });
    const SetBlock block = ReadSetBlock(listInfo, 1);
    EXPECT_EQ(block.name, "plimboj");
    EXPECT_EQ(block.description, "\"Plimbo Rally (Japan)\"");
    EXPECT_EQ(block.romof, "plimbo");
    EXPECT_EQ(block.cloneof, "plimbo");
    EXPECT_TRUE(block.hasRomof && block.hasCloneof && block.hasDescription);
    EXPECT_TRUE(block.hasDeviceRefs);
    EXPECT_EQ(block.end, 9u);
}

// Lines that only look like keys, empty values, a name line that closes its own block, and a
// block left open at the end of the file.
TEST(ReadSetBlock, EdgesOfTheBlock) {
    const ListInfo listInfo = MakeListInfo({
        "game (",             // 0
        "\tname bare",        // 1
        "\tromof",            // 2: a romof that names nothing
        "\tdescription",      // 3
        "\tcloneofx parent",  // 4: no cloneof
        ")",                  // 5
        "game (",             // 6
        ")",                  // 7: the name line is the block's end
        "game (",             // 8
        "\tname open",        // 9
        "\tromof neogeo",     // 10
    });
    const SetBlock bare = ReadSetBlock(listInfo, 1);
    EXPECT_TRUE(bare.hasRomof);
    EXPECT_EQ(bare.romof, "");
    EXPECT_TRUE(bare.hasDescription);
    EXPECT_EQ(bare.description, "");
    EXPECT_FALSE(bare.hasCloneof);
    EXPECT_FALSE(bare.hasDeviceRefs);
    EXPECT_EQ(bare.end, 5u);

    const SetBlock closed = ReadSetBlock(listInfo, 7);
    EXPECT_EQ(closed.name, "");
    EXPECT_EQ(closed.end, 7u);
    EXPECT_FALSE(closed.hasRomof);

    const SetBlock open = ReadSetBlock(listInfo, 9);
    EXPECT_EQ(open.romof, "neogeo");
    EXPECT_EQ(open.end, listInfo.size());
}

}  // namespace
}  // namespace sw
