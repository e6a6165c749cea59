/*
 * Cuts prepared files in the temp folder to a ROM's size with FixRomLength, then checks its return
 * value and the bytes left on disk. A refusal must leave an existing file as it was. A pending
 * stop or pause changes only what the window is told.
 */
#include <gtest/gtest.h>

#include "../support/crc_forge.h"
#include "sets_fixture.h"

namespace sw::test {
namespace {

using support::Crc32;
using support::RandomBytes;

class FixRomLengthTest : public SetsTest {
  protected:
    std::string WriteTemp(const std::string& name, const std::string& data) {
        std::filesystem::create_directories(tempDir);
        support::WriteFile(tempDir + name, data);
        return tempDir + name;
    }
};

// A CRC of 0 marks a bad dump, so 150 bytes are cut to 100 without comparing a checksum. Length
// still counts: the same 150 bytes can't serve a ROM of 200.
TEST_F(FixRomLengthTest, CutsOnlyWhenTheLeadingBytesHaveTheCrc) {
    const std::string data = RandomBytes(32768, 3);
    const std::string bad = RandomBytes(150, 4);
    struct Case {
        const char* what;
        std::string content;
        std::uint64_t size;
        std::uint32_t crc;
        bool result;
        std::string after;
    } cases[] = {
        {"leading bytes match", data, 16384, Crc32(data.substr(0, 16384)), true,
         data.substr(0, 16384)},
        {"other CRC", data, 16384, Crc32("other data"), false, data},
        {"bad dump: any contents", bad, 100, 0, true, bad.substr(0, 100)},
        {"file shorter than the ROM", bad, 200, 0, false, bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteTemp("x.rom", c.content);
        EXPECT_EQ(FixRomLength(path, c.size, c.crc, Env().reporter), c.result);
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

TEST_F(FixRomLengthTest, RepairsAReadOnlyFile) {
    const std::string data = RandomBytes(4096, 5);
    const std::string path = WriteTemp("ro.rom", data);
    chmod(path.c_str(), 0444);
    EXPECT_TRUE(FixRomLength(path, 1000, Crc32(data.substr(0, 1000)), Env().reporter));
    EXPECT_EQ(ReadFile(path), data.substr(0, 1000));
}

// CRC 0 accepts any contents and the folder is asked for size 0, so neither checksum nor length
// accounts for the refusal.
TEST_F(FixRomLengthTest, MissingFileOrFolderIsNoSuccess) {
    std::filesystem::create_directories(tempDir + "dir.rom");
    EXPECT_FALSE(FixRomLength(tempDir + "none.rom", 10, 0, Env().reporter));
    EXPECT_FALSE(FixRomLength(tempDir + "dir.rom", 0, 0, Env().reporter));
}

TEST_F(FixRomLengthTest, StatusOnlyWhileRunning) {
    const std::string path = WriteTemp("x.rom", RandomBytes(64, 1));
    FixRomLength(path, 32, 0, Env().reporter);
    EXPECT_EQ(window.statuses, std::vector<std::string>{"trying to fix x.rom"});
    for (RunState state : {RunState::StopRequested, RunState::PauseRequested}) {
        window.statuses.clear();
        runState = state;
        // The call before cut the file to 32 bytes, so it is written at 64 again to leave
        // something to cut.
        WriteTemp("x.rom", RandomBytes(64, 1));
        EXPECT_TRUE(FixRomLength(path, 32, 0, Env().reporter));
        EXPECT_TRUE(window.statuses.empty());
    }
}

}  // namespace
}  // namespace sw::test
