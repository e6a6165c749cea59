// Rebuilds in Split with BIOS and devices: each game's zip holds everything its machine needs,
// its parent's ROMs, every BIOS option's ROMs and the ROMs of its devices and theirs, whatever
// else New ROMs holds; a device ROM whose name the zip gives to other bytes goes under
// "DEVICE/NAME"; a ROM found nowhere keeps the game out.

#include <string>
#include <vector>

#include "run/output_items.h"
#include "run_fixture.h"
#include "support/output_audit.h"

namespace sw::test {
namespace {

const support::Rom kBiosA{"bios-a.rom", 64, 0x0b10a001};
const support::Rom kBiosB{"bios-b.rom", 64, 0x0b10b002};
const support::Rom kFix{"fix.rom", 32, 0x0f1c0003};
const support::Rom kGame{"game.p1", 128, 0x9a3e0004};
const support::Rom kGameJ{"gamej.p2", 128, 0x9a3e0005};
const support::Rom kSound{"snd.bin", 48, 0x50dd0006};
const support::Rom kMcu{"mcu.bin", 40, 0x3c0c0007};
// A ROM of gamez's own that bears the name of the sound device's ROM.
const support::Rom kOwnSnd{"snd.bin", 80, 0x0e0e0008};

// A BIOS set with two BIOS options and a ROM of its own; a game on it with a clone; the game's
// sound device uses an MCU device, whose ROM is its romof device's (as MAME's a600kbd_us takes
// a2000kbd_us's); gamez lists a ROM named like the sound device's.
constexpr const char* kListing = R"xml(<?xml version="1.0"?>
<mame build="0.251">
	<machine name="sysbios" isbios="yes">
		<description>System BIOS</description>
		<biosset name="a" description="BIOS A" default="yes"/>
		<biosset name="b" description="BIOS B"/>
		<rom name="bios-a.rom" bios="a" size="64" crc="0b10a001"/>
		<rom name="bios-b.rom" bios="b" size="64" crc="0b10b002"/>
		<rom name="fix.rom" size="32" crc="0f1c0003"/>
	</machine>
	<machine name="game" romof="sysbios">
		<description>Game</description>
		<biosset name="a" description="BIOS A" default="yes"/>
		<biosset name="b" description="BIOS B"/>
		<rom name="bios-a.rom" merge="bios-a.rom" bios="a" size="64" crc="0b10a001"/>
		<rom name="bios-b.rom" merge="bios-b.rom" bios="b" size="64" crc="0b10b002"/>
		<rom name="fix.rom" merge="fix.rom" size="32" crc="0f1c0003"/>
		<rom name="game.p1" size="128" crc="9a3e0004"/>
		<device_ref name="sound"/>
	</machine>
	<machine name="gamej" cloneof="game" romof="game">
		<description>Game (Japan)</description>
		<biosset name="a" description="BIOS A" default="yes"/>
		<biosset name="b" description="BIOS B"/>
		<rom name="bios-a.rom" merge="bios-a.rom" bios="a" size="64" crc="0b10a001"/>
		<rom name="bios-b.rom" merge="bios-b.rom" bios="b" size="64" crc="0b10b002"/>
		<rom name="fix.rom" merge="fix.rom" size="32" crc="0f1c0003"/>
		<rom name="game.p1" merge="game.p1" size="128" crc="9a3e0004"/>
		<rom name="gamej.p2" size="128" crc="9a3e0005"/>
		<device_ref name="sound"/>
	</machine>
	<machine name="gamez">
		<description>Game Z</description>
		<rom name="snd.bin" size="80" crc="0e0e0008"/>
		<device_ref name="sound"/>
	</machine>
	<machine name="sound" isdevice="yes" runnable="no">
		<description>Sound</description>
		<rom name="snd.bin" size="48" crc="50dd0006"/>
		<device_ref name="mcu"/>
	</machine>
	<machine name="mcubase" isdevice="yes" runnable="no">
		<description>MCU</description>
		<rom name="mcu.bin" size="40" crc="3c0c0007"/>
	</machine>
	<machine name="mcu" romof="mcubase" isdevice="yes" runnable="no">
		<description>MCU (rev 2)</description>
		<rom name="mcu.bin" merge="mcu.bin" size="40" crc="3c0c0007"/>
	</machine>
</mame>
)xml";

// The source collection keeps each set's own ROMs in its zip (a split collection): every BIOS,
// parent and device ROM a full zip holds comes from another set's zip.
class FullSplitRunTest : public RunTest {
  protected:
    FullSplitRunTest() {
        WriteResource(kListing);
        WriteZip("sysbios", {kBiosA, kBiosB, kFix});
        WriteZip("game", {kGame});
        WriteZip("gamej", {kGameJ});
        WriteZip("gamez", {kOwnSnd});
        WriteZip("sound", {kSound});
        WriteZip("mcubase", {kMcu});
    }
    std::vector<std::string> Run(bool biosSets) {
        Options options;
        options.outputItem = kFullSplitItem;
        options.biosSets = biosSets;
        options.saveMissingList = true;
        Ctl().Start(options);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
        return support::ReportedMissingSets(Report());
    }
    std::vector<std::string> Audit(bool biosSets) {
        support::AuditOptions options;
        options.biosSets = biosSets;
        return support::AuditOutput(support::ReadDat(support::ReadFile(appDir + "Setwright.res")),
                                    NewRoms(), support::OutputLayout::FullSplit,
                                    support::ReportedMissingSets(Report()), options);
    }
};

// Each game's zip: its own ROMs, those it shares with its parent, every BIOS option's ROMs and
// the BIOS set's own, then its devices' ROMs, the device of its device included. With BIOS and
// device sets checked their zips are as in Split, and the games' zips are the same.
TEST_F(FullSplitRunTest, EachGamesZipHoldsItsParentsBiosAndDevicesRoms) {
    for (const bool biosSets : {false, true}) {
        SCOPED_TRACE(biosSets ? "BIOS and device sets checked" : "not checked");
        EXPECT_EQ(Run(biosSets), std::vector<std::string>{}) << Report();
        EXPECT_EQ(ReadZipItems(NewRoms() + "game.zip"),
                  Items({kGame, kBiosA, kBiosB, kFix, kMcu, kSound}));
        EXPECT_EQ(ReadZipItems(NewRoms() + "gamej.zip"),
                  Items({kGame, kGameJ, kBiosA, kBiosB, kFix, kMcu, kSound}));
        std::vector<std::string> zips{"game.zip", "gamej.zip", "gamez.zip"};
        if (biosSets) {
            EXPECT_EQ(ReadZipItems(NewRoms() + "sysbios.zip"), Items({kBiosA, kBiosB, kFix}));
            EXPECT_EQ(ReadZipItems(NewRoms() + "sound.zip"), Items({kSound}));
            EXPECT_EQ(ReadZipItems(NewRoms() + "mcu.zip"), Items({kMcu}));
            zips = {"game.zip", "gamej.zip", "gamez.zip", "mcu.zip", "sound.zip", "sysbios.zip"};
        }
        EXPECT_EQ(FilesIn(NewRoms()), zips);
        EXPECT_EQ(Audit(biosSets), std::vector<std::string>{});
    }
}

// gamez's own snd.bin keeps its name; the sound device's ROM of that name goes under
// "sound/snd.bin", where MAME finds it by its CRC-32.
TEST_F(FullSplitRunTest, ADeviceRomWhoseNameIsTakenGoesUnderTheDevicesName) {
    EXPECT_EQ(Run(false), std::vector<std::string>{}) << Report();
    std::vector<ZipItem> expected = Items({kOwnSnd, kMcu, kSound});
    expected[2].name = "sound/snd.bin";
    EXPECT_EQ(ReadZipItems(NewRoms() + "gamez.zip"), expected);
    EXPECT_EQ(Audit(false), std::vector<std::string>{});
}

// The sound device's zip in the source folders holds a wrong snd.bin, and the right one lies in
// another zip. Split writes no game that uses the device: MAME would take the wrong file from
// the device's zip before its own. A full zip is judged alone, as a front end loads it: whole.
TEST_F(FullSplitRunTest, AFullZipIsJudgedAloneNotByTheDeviceZipsBesideIt) {
    WriteZip("sound", {{"snd.bin", 48, 0x0badbad0}});
    WriteZip("spare", {kSound});
    EXPECT_EQ(Run(false), std::vector<std::string>{}) << Report();
    EXPECT_EQ(ReadZipItems(NewRoms() + "game.zip"),
              Items({kGame, kBiosA, kBiosB, kFix, kMcu, kSound}));
    EXPECT_EQ(Audit(false), std::vector<std::string>{});

    Options split;
    split.outputItem = kSplitItem;
    Ctl().Start(split);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(support::ReportedMissingSets(Report()),
              (std::vector<std::string>{"game", "gamej", "gamez"}));
}

// The MCU's ROM lies nowhere: every game that uses the sound device is incomplete and gets no
// zip, though a zip of its own would hold everything else; the report names the device.
TEST_F(FullSplitRunTest, ADeviceRomFoundNowhereKeepsEveryGameUsingItOut) {
    std::filesystem::remove(romDir + "mcubase.zip");
    for (const bool biosSets : {false, true}) {
        SCOPED_TRACE(biosSets ? "BIOS and device sets checked" : "not checked");
        const std::vector<std::string> games{"game", "gamej", "gamez"};
        const std::vector<std::string> withMcu{"game", "gamej", "gamez", "mcu"};
        EXPECT_EQ(Run(biosSets), biosSets ? withMcu : games);
        EXPECT_NE(Report().find("[game]\r\n(needs device mcu: missing or incomplete)\r\n"),
                  std::string::npos)
            << Report();
        const std::vector<std::string> written{"sound.zip", "sysbios.zip"};
        EXPECT_EQ(FilesIn(NewRoms()), biosSets ? written : std::vector<std::string>{});
        if (biosSets) {
            EXPECT_EQ(Audit(biosSets), std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace sw::test
