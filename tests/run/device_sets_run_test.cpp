// Runs over a small listing with device sets: a game that uses a device which uses another, a
// set with no ROM of its own, and a set whose device_ref names a set the listing lacks.

#include <string>
#include <vector>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/output_audit.h"

namespace sw::test {
namespace {

const support::Rom kGame{"game.bin", 1024, 0x11111111};
const support::Rom kSound{"sound.bin", 512, 0x22222222};
const support::Rom kMcu{"mcu.bin", 256, 0x33333333};
const support::Rom kOther{"other.bin", 1024, 0x44444444};

// "zgame" uses the device "asound", which uses "bmcu", and lists a ROM of its own with the bytes
// of the device's (as ibm5150 and the cga device do in MAME's listing): it is the game's, in
// the game's zip. "nofile" has only ROMs without a good dump and uses "asound";
// "broken" names a device the listing lacks.
const std::vector<std::string> kListing = {"game (",
                                           "\tname zgame",
                                           "\tdescription \"Z Game\"",
                                           "\trom ( name game.bin size 1024 crc 11111111 )",
                                           "\trom ( name sound.bin size 512 crc 22222222 )",
                                           "\tdevice_ref asound",
                                           ")",
                                           "game (",
                                           "\tname nofile",
                                           "\tdescription \"No File\"",
                                           "\trom ( name pal.bin size 512 crc 00000000 )",
                                           "\tdevice_ref asound",
                                           ")",
                                           "game (",
                                           "\tname broken",
                                           "\tdescription \"Broken\"",
                                           "\trom ( name other.bin size 1024 crc 44444444 )",
                                           "\tdevice_ref gone",
                                           ")",
                                           "device (",
                                           "\tname asound",
                                           "\trom ( name sound.bin size 512 crc 22222222 )",
                                           "\tdevice_ref bmcu",
                                           ")",
                                           "device (",
                                           "\tname bmcu",
                                           "\trom ( name mcu.bin size 256 crc 33333333 )",
                                           ")"};

class DeviceSetsRunTest : public RunTest {
  protected:
    DeviceSetsRunTest() {
        WriteResource(CrLf(kListing));
        WriteZip("zgame", {kGame, kSound});
        WriteZip("asound", {kSound});
        WriteZip("broken", {kOther});
    }
    Options Rebuild(bool biosSets) {
        Options options;
        options.outputItem = kSplitItem;
        options.biosSets = biosSets;
        options.saveMissingList = true;
        options.saveFixdat = true;
        return options;
    }
    std::string Run(const Options& options) {
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        return Report();
    }
};

// The device of a device is missing: the device that uses it is complete (it is judged by its
// own ROMs), the game is incomplete and names the lacking device in place of its ROMs; the
// report lists the sets in name order although the devices were checked first.
TEST_F(DeviceSetsRunTest, LackingDeviceOfADeviceMakesTheGameIncomplete) {
    const std::string report = Run(Rebuild(true));
    EXPECT_EQ(support::ReportedMissingSets(report),
              (std::vector<std::string>{"bmcu", "broken", "nofile", "zgame"}));
    EXPECT_NE(report.find("[zgame]\r\n(needs device bmcu: missing or incomplete)\r\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("[bmcu]\r\n33333333 256      mcu.bin\r\n"), std::string::npos);
    EXPECT_NE(report.find("[broken]\r\n(needs device gone: not in the game database)\r\n"),
              std::string::npos)
        << report;
    EXPECT_TRUE(Exists(NewRoms() + "asound.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "zgame.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "broken.zip"));
    // The fixdat holds the device set's ROMs, and no line of the note.
    const std::string fixdat = support::ReadFile(appDir + "Missing Games.dat");
    EXPECT_NE(fixdat.find("mcu.bin"), std::string::npos);
    EXPECT_EQ(fixdat.find("needs"), std::string::npos);
    // The device_ref to a set the listing lacks is told at the start.
    bool warned = false;
    for (const auto& message : window.messages) {
        warned = warned || message.text.find("\"gone\"") != std::string::npos;
    }
    EXPECT_TRUE(warned);
}

// With every device there, the game is complete, its zip holds the ROMs it lists (the device's
// ROMs stay in the device's zip), and the set with no good dump of its own is complete and gets
// no zip.
TEST_F(DeviceSetsRunTest, CompleteDevicesMakeTheGameComplete) {
    WriteZip("bmcu", {kMcu});
    const std::string report = Run(Rebuild(true));
    EXPECT_EQ(support::ReportedMissingSets(report), (std::vector<std::string>{"broken"}));
    EXPECT_EQ(ReadZipItems(NewRoms() + "zgame.zip"), Items({kGame, kSound}));
    EXPECT_EQ(ReadZipItems(NewRoms() + "bmcu.zip"), Items({kMcu}));
    EXPECT_TRUE(Exists(NewRoms() + "bmcu.zip") && Exists(NewRoms() + "asound.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "nofile.zip"));
}

// Without the option the device sets are not rebuilt, but the games still need their ROMs as
// MAME does: they are looked for in the source folders, where bmcu is missing. The report and
// the summary say how many sets need BIOS or device sets that were not checked.
TEST_F(DeviceSetsRunTest, UncheckedDevicesAreCountedInOneLine) {
    const std::string report = Run(Rebuild(false));
    EXPECT_EQ(support::ReportedMissingSets(report),
              (std::vector<std::string>{"broken", "nofile", "zgame"}));
    const std::string note =
        "2 sets need BIOS or device sets that were not checked: tick \"Check BIOS and device "
        "sets\" (--bios-sets) to check them.";
    EXPECT_NE(report.find(note), std::string::npos) << report;
    EXPECT_EQ(Ctl().Summary().note, note);
    EXPECT_FALSE(Exists(NewRoms() + "zgame.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "asound.zip"));
    // With bmcu there, the game is complete and gets its zip, the device sets none.
    WriteZip("bmcu", {kMcu});
    EXPECT_EQ(support::ReportedMissingSets(Run(Rebuild(false))),
              (std::vector<std::string>{"broken"}));
    EXPECT_TRUE(Exists(NewRoms() + "zgame.zip"));
    EXPECT_FALSE(Exists(NewRoms() + "bmcu.zip"));
}

// A listing with device sets but no device_ref line checks its games without their devices,
// and says so once; a listing whose games name their devices does not.
TEST_F(DeviceSetsRunTest, DeviceSetsThatNoGameNamesAreWarnedOf) {
    const auto warnings = [this] {
        std::vector<std::string> texts;
        for (const ShownMessage& message : window.messages) {
            if (message.text.find("no device_ref lines") != std::string::npos) {
                texts.push_back(message.text);
            }
        }
        return texts;
    };
    Run(Rebuild(true));
    EXPECT_TRUE(warnings().empty());
    std::vector<std::string> withoutRefs;
    for (const std::string& line : kListing) {
        if (line.find("device_ref") == std::string::npos) {
            withoutRefs.push_back(line);
        }
    }
    WriteResource(CrLf(withoutRefs));
    Ctl().ForgetLists();
    window.messages.clear();
    const std::string report = Run(Rebuild(true));
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("lists 2 device sets"), std::string::npos) << warnings()[0];
    // Checked without its device, the game is complete with its own ROMs.
    EXPECT_TRUE(Exists(NewRoms() + "zgame.zip")) << report;
}

// A device whose romof is another device and whose every ROM is that device's (MAME's
// a600kbd_us and a2000kbd_us), its ROM only in its own zip: a block of its own, whose zip takes
// every ROM it lists in every layout, so that it and the game using it are complete although
// the other device (which no game uses, so no set of the run) is missing.
TEST_F(DeviceSetsRunTest, ADeviceOfAnotherDevicesRomsIsCompleteInEveryLayout) {
    WriteResource(R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="kgame">
		<description>Game With A Keyboard</description>
		<rom name="k.bin" size="16" crc="6b000001"/>
		<device_ref name="kbd_us"/>
	</machine>
	<machine name="kbd_base" isdevice="yes" runnable="no">
		<description>Keyboard</description>
		<rom name="kbd.bin" size="16" crc="6b000002"/>
	</machine>
	<machine name="kbd_us" romof="kbd_base" isdevice="yes" runnable="no">
		<description>Keyboard (US)</description>
		<rom name="kbd.bin" merge="kbd.bin" size="16" crc="6b000002"/>
	</machine>
</mame>
)xml");
    WriteZip("kgame", {{"k.bin", 16, 0x6b000001}});
    WriteZip("kbd_us", {{"kbd.bin", 16, 0x6b000002}});
    for (const int item : {kSplitItem, kMergedItem, kMergedSplitItem}) {
        SCOPED_TRACE(item);
        Options options = Rebuild(true);
        options.outputItem = item;
        EXPECT_TRUE(support::ReportedMissingSets(Run(options)).empty()) << Report();
        EXPECT_EQ(ReadZipItems(NewRoms() + "kbd_us.zip"), Items({{"kbd.bin", 16, 0x6b000002}}));
        EXPECT_TRUE(Exists(NewRoms() + "kgame.zip"));
    }
}

}  // namespace
}  // namespace sw::test
