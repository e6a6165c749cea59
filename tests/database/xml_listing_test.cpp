/*
 * Runs XML listings through ConvertXmlListing and compares the text form that comes out, block by
 * block and line by line, with the expected lines. Convert and ConvertError unwrap the result for
 * the tests, one for input that must succeed and one for input that must be refused, while CrLf
 * builds the expected text. Further tests cover hostile or damaged XML, external files and very
 * large input. The last one closes the circle: names written by the converter go back through
 * ReadListingValue and must come out unchanged.
 */
#include "database/xml_listing.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files.h"

namespace sw {
namespace {

// EXPECT is used because ASSERT cannot stand in a function that returns a value. The message after
// << is evaluated only on a failure, so error() is not called on a good result.
std::string Convert(std::string_view xml) {
    const Result<ConvertedListing> converted = ConvertXmlListing(xml);
    EXPECT_TRUE(converted) << converted.error();
    return converted ? converted->text : "";
}

// The counterpart of Convert: an unexpected success gives an empty string, so callers that ask for
// a message or search in one fail as well.
std::string ConvertError(std::string_view xml) {
    const Result<ConvertedListing> converted = ConvertXmlListing(xml);
    EXPECT_FALSE(converted);
    return converted ? "" : converted.error();
}

// The last line gets its line end too, since the converter closes every block with ")" and CR LF.
// The huge listing below relies on this when it multiplies the size of one block.
std::string CrLf(const std::vector<std::string>& lines) {
    return test::Join(lines, "\r\n");
}

// Devices with ROMs become device blocks; a device_ref to a device without ROMs stands for the
// devices that one uses (a loop of them ends), one to a name the listing lacks stays.
TEST(ConvertXmlListing, MameListxmlWritesBiosDevicesDisksAndCloneof) {
    // mslug uses z80, speaker and nosuch. z80 has a ROM and stays; speaker has none and is
    // replaced by ym2610, which it uses, while its reference to itself adds nothing; nosuch is not
    // in the listing and stays. The size 2214592512 is above 2147483647, so it would not fit a
    // signed 32-bit number.
    const std::string xml = R"(<?xml version="1.0"?>
<mame build="0.251" debug="no" mameconfig="10">
	<machine name="neogeo" sourcefile="neogeo.cpp" isbios="yes">
		<description>Neo-Geo MV-6F</description>
		<rom name="sp-s2.sp1" bios="euro" size="131072" crc="9036d879" sha1="4f5e"/>
	</machine>
	<machine name="mslug" sourcefile="neogeo.cpp" romof="neogeo">
		<description>Metal Slug - Super Vehicle-001</description>
		<year>1996</year>
		<rom name="sp-s2.sp1" merge="sp-s2.sp1" bios="euro" size="131072" crc="9036D879" sha1="4f5e"/>
		<rom name="201-p1.p1" size="2097152" crc="08d8daa5" sha1="b5d6"/>
		<rom name="pal.u9" size="260" status="nodump"/>
		<rom name="prom.7f" size="32" crc="2fc650bd" status="nodump"/>
		<rom name="big.bin" size="2214592512" crc="1a2b" status="baddump"/>
		<disk name="mslug" sha1="0123" region="cdrom"/>
		<disk name="mslug2" merge="mslugp" sha1="ABCD" status="baddump" optional="yes"/>
		<disk name="unknown" status="nodump"/>
		<device_ref name="z80"/>
		<device_ref name="speaker"/>
		<device_ref name="nosuch"/>
		<chip type="cpu" tag="maincpu" name="Motorola 68000" clock="12000000"/>
		<sample name="shot"/>
		<dipswitch name="Lives &amp; Bonus"><dipvalue name="3"/></dipswitch>
	</machine>
	<machine name="z80" sourcefile="z80.cpp" isdevice="yes" runnable="no">
		<description>Zilog Z80</description>
		<rom name="z80.bin" size="16" crc="00000001"/>
	</machine>
	<machine name="speaker" isdevice="yes" runnable="no">
		<description>Speaker</description>
		<device_ref name="ym2610"/>
		<device_ref name="speaker"/>
	</machine>
	<machine name="ym2610" isdevice="yes" runnable="no">
		<rom name="ym.bin" size="8" crc="2"/>
		<device_ref name="z80"/>
	</machine>
	<machine name="kingball" sourcefile="galaxian.cpp" cloneof="galaxian" romof="galaxian" ismechanical="yes">
		<description>King &amp; Balloon &quot;US&quot;</description>
		<rom name="prg1.7f" merge="prg1.7f" size="4096" crc="6cb49046"/>
	</machine>
	<machine name="noroms">
		<description>No ROMs</description>
	</machine>
</mame>
)";
    // Lines follow a fixed order within a block, not that of the XML: the sample comes last but
    // one in mslug and is written before the ROMs. A nodump ROM gets CRC 00000000 even where the
    // XML has one, as prom.7f does, and 1a2b is padded to 00001a2b. ROM CRCs turn to lower case
    // while the SHA-1 of a disk stays as written. speaker has no ROMs and gets no block, but
    // noroms, which is no device, does.
    EXPECT_EQ(Convert(xml), CrLf({
                                "resource (",
                                "\tname neogeo",
                                "\tdescription \"Neo-Geo MV-6F\"",
                                "\trom ( name sp-s2.sp1 size 131072 crc 9036d879 )",
                                ")",
                                "game (",
                                "\tname mslug",
                                "\tdescription \"Metal Slug - Super Vehicle-001\"",
                                "\tromof neogeo",
                                "\tdevice_ref z80",
                                "\tdevice_ref ym2610",
                                "\tdevice_ref nosuch",
                                "\tsample shot",
                                "\trom ( name sp-s2.sp1 merge sp-s2.sp1 size 131072 crc 9036d879 )",
                                "\trom ( name 201-p1.p1 size 2097152 crc 08d8daa5 )",
                                "\trom ( name pal.u9 size 260 crc 00000000 )",
                                "\trom ( name prom.7f size 32 crc 00000000 )",
                                "\trom ( name big.bin size 2214592512 crc 00001a2b )",
                                "\tdisk ( name mslug sha1 0123 )",
                                "\tdisk ( name mslug2 sha1 ABCD merge mslugp status baddump "
                                "optional yes )",
                                "\tdisk ( name unknown status nodump )",
                                ")",
                                "device (",
                                "\tname z80",
                                "\tdescription \"Zilog Z80\"",
                                "\trom ( name z80.bin size 16 crc 00000001 )",
                                ")",
                                "device (",
                                "\tname ym2610",
                                "\tdevice_ref z80",
                                "\trom ( name ym.bin size 8 crc 00000002 )",
                                ")",
                                "game (",
                                "\tname kingball",
                                "\tdescription \"King & Balloon \\\"US\\\"\"",
                                "\tromof galaxian",
                                "\tcloneof galaxian",
                                "\trom ( name prg1.7f merge prg1.7f size 4096 crc 6cb49046 )",
                                ")",
                                "game (",
                                "\tname noroms",
                                "\tdescription \"No ROMs\"",
                                ")",
                            }));
}

TEST(ConvertXmlListing, LogiqxDatWithHeaderGameAndMachine) {
    // game and machine elements are treated alike, and both may occur in one file. The header
    // gives no block, and the comment element no line. The angle brackets inside CDATA are plain
    // text and have to reach the description as they are.
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
	<header>
		<name>MAME</name>
		<description>MAME 0.37b5</description>
		<clrmamepro/>
	</header>
	<game name="neogeo" isbios="yes">
		<description>Neo-Geo</description>
		<rom name="neo-geo.rom" size="131072" crc="9036d879"/>
	</game>
	<game name="005">
		<description>005</description>
		<rom name="1346b.u25" size="2048" crc="8E68533E"/>
	</game>
	<machine name="19yyo" cloneof="19yy" romof="19yy" sourcefile="neogeo/d_neogeo.cpp">
		<comment>Hack</comment>
		<description><![CDATA[19YY <Original>]]></description>
		<rom name="19yy-p1.p1" merge="19yy-p1.p1" size="2097152" crc="59374c47"/>
	</machine>
</datafile>
)";
    EXPECT_EQ(Convert(xml),
              CrLf({
                  "resource (",
                  "\tname neogeo",
                  "\tdescription \"Neo-Geo\"",
                  "\trom ( name neo-geo.rom size 131072 crc 9036d879 )",
                  ")",
                  "game (",
                  "\tname 005",
                  "\tdescription \"005\"",
                  "\trom ( name 1346b.u25 size 2048 crc 8e68533e )",
                  ")",
                  "game (",
                  "\tname 19yyo",
                  "\tdescription \"19YY <Original>\"",
                  "\tromof 19yy",
                  "\tcloneof 19yy",
                  "\trom ( name 19yy-p1.p1 merge 19yy-p1.p1 size 2097152 crc 59374c47 )",
                  ")",
              }));
}

// Listings before 0.117 mark a BIOS only as runnable="no", and carry an internal DTD.
TEST(ConvertXmlListing, OldListingWithInternalDtdAndRunnableNo) {
    // runnable="no" alone makes a resource block here, but a machine that also has isdevice="yes",
    // like z80 in the first listing, becomes a device block. nam1975 has no runnable attribute and
    // is a game.
    const std::string xml = R"(<?xml version="1.0"?>
<!DOCTYPE mame [
<!ELEMENT mame (game+)>
	<!ELEMENT game (description, rom*)>
		<!ATTLIST game name CDATA #REQUIRED>
		<!ATTLIST game runnable (yes|no) "yes">
		<!ATTLIST game romof CDATA #IMPLIED>
		<!ELEMENT description (#PCDATA)>
		<!ELEMENT rom EMPTY>
			<!ATTLIST rom status (baddump|nodump|good) "good">
]>

<mame>
	<game runnable="no" name="neogeo">
		<description>Neo-Geo</description>
		<rom name="neo-geo.rom" size="131072" crc="9036d879"/>
	</game>
	<game name="nam1975" romof="neogeo">
		<description>NAM-1975</description>
		<rom name="nam_p1.rom" size="524288" crc="cc9fc951"/>
	</game>
</mame>
)";
    EXPECT_EQ(Convert(xml), CrLf({
                                "resource (",
                                "\tname neogeo",
                                "\tdescription \"Neo-Geo\"",
                                "\trom ( name neo-geo.rom size 131072 crc 9036d879 )",
                                ")",
                                "game (",
                                "\tname nam1975",
                                "\tdescription \"NAM-1975\"",
                                "\tromof neogeo",
                                "\trom ( name nam_p1.rom size 524288 crc cc9fc951 )",
                                ")",
                            }));
}

// The text form has no room for a blank inside a ROM name: such names are quoted as DAT files
// of the text form quote them. A set name line holds the rest of its line, blanks included.
// Nothing in an attribute or a description can start a new line.
TEST(ConvertXmlListing, NamesAndTextsThatNeedQuotes) {
    // Character references are used because a parser turns a raw line break in an attribute into a
    // blank, so only &#10; brings a real one into romof.
    const std::string xml = R"(<mame>
	<machine name="wishes">
		<description>Line&#10;break)&#13;&#10;game (&#9;tab \ end</description>
		<rom name="three wishes.bin" merge="a&quot;b" size="10" crc="12345678"/>
		<rom name="" size="1" crc="1"/>
		<rom name="nosize.bin" crc="12345678"/>
		<rom name="hexsize.bin" size="0x10" crc="12345678"/>
		<rom name="badcrc.bin" size="5" crc="xyz"/>
	</machine>
	<machine name="two words"><rom name="a" size="1" crc="1"/></machine>
	<machine name="x" romof="new&#10;line"><rom name="a" size="1" crc="1"/></machine>
	<machine><rom name="a" size="1" crc="1"/></machine>
</mame>)";
    // nosize.bin and hexsize.bin are missing because a ROM needs a decimal size; 0x10 is not
    // accepted here. An unreadable CRC costs less: badcrc.bin stays with 00000000. The machine
    // without a name and the one with a line break in romof are left out whole, as neither can be
    // written as a name line or a romof line. Breaks in a description are written as \n and \r, so
    // the "game (" inside it opens no block.
    EXPECT_EQ(Convert(xml),
              CrLf({
                  "game (",
                  "\tname wishes",
                  "\tdescription \"Line\\nbreak)\\r\\ngame (\\ttab \\\\ end\"",
                  "\trom ( name \"three wishes.bin\" merge \"a\\\"b\" size 10 crc 12345678 )",
                  "\trom ( name \"\" size 1 crc 00000001 )",
                  "\trom ( name badcrc.bin size 5 crc 00000000 )",
                  ")",
                  "game (",
                  "\tname two words",
                  "\trom ( name a size 1 crc 00000001 )",
                  ")",
              }));
}

// In Latin-1 the byte E9 is é, which takes the two bytes C3 A9 in UTF-8.
TEST(ConvertXmlListing, EncodingsAndByteOrderMark) {
    // Latin-1 is turned into UTF-8, as is a UTF-8 file with a byte order mark.
    EXPECT_EQ(
        Convert("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                "<mame><machine name=\"a\"><description>Caf\xE9</description></machine></mame>"),
        CrLf({"game (", "\tname a", "\tdescription \"Caf\xC3\xA9\"", ")"}));
    EXPECT_EQ(Convert("\xEF\xBB\xBF<datafile><game name=\"b\"/></datafile>"),
              CrLf({"game (", "\tname b", ")"}));
    // A root without machines is valid and gives no text. Convert returns the same on an error,
    // but then its own EXPECT has already failed.
    EXPECT_EQ(Convert("<mame/>"), "");
}

// A byte order mark and leading blanks are skipped, then the next character has to be "<". Input
// that ends before that is not XML.
TEST(LooksLikeXml, FirstCharacterDecides) {
    EXPECT_TRUE(LooksLikeXml("<?xml version=\"1.0\"?>"));
    EXPECT_TRUE(LooksLikeXml("\r\n\t <mame>"));
    EXPECT_TRUE(LooksLikeXml("\xEF\xBB\xBF<datafile>"));
    EXPECT_FALSE(LooksLikeXml("game (\r\n\tname a\r\n)"));
    EXPECT_FALSE(LooksLikeXml("clrmamepro (\n\tname MAME\n)"));
    EXPECT_FALSE(LooksLikeXml(""));
    EXPECT_FALSE(LooksLikeXml("   \r\n"));
    // The length is given because a string built from the bare literal would end at the NUL: one
    // NUL plus the six characters of <mame> make 7. A NUL is not a blank, so it is not skipped.
    EXPECT_FALSE(LooksLikeXml(std::string("\0<mame>", 7)));
}

TEST(ConvertXmlListing, BadInputGivesAMessage) {
    const std::string good = R"(<mame><machine name="a"><description>A</description>)"
                             R"(<rom name="a.bin" size="1" crc="1"/></machine></mame>)";
    // Every cut of a listing is truncated XML.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ConvertError(good.substr(0, cut)).empty());
    }
    struct Case {
        const char* xml;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"<softwarelist name=\"nes\"><software name=\"smb\"/></softwarelist>",
         "the XML root element is <softwarelist>, not <mame> (MAME -listxml) or <datafile>"},
        {"<mame><machine name=\"a\"></game></mame>", "line 1"},
        {"<mame><machine name=\"a\" name=\"b\"/></mame>", "line 1"},
        {"<mame></mame><mame></mame>", "Extra content"},
        {"<\x01\x02\xff\xfe garbage", "line 1"},
        {"<mame>\n\n<machine name=\"a\">&nosuch;</machine></mame>", "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The second call runs only when the check fails, to print the whole message.
        EXPECT_NE(ConvertError(c.xml).find(c.message), std::string::npos) << ConvertError(c.xml);
    }
}

// A listing whose internal DTD declares an entity and then breaks off is refused, and what the
// parser built for the declaration is freed (the sanitizer build finds a leak otherwise).
TEST(ConvertXmlListing, BrokenDtdAfterAnEntityIsRefusedWithoutALeak) {
    // The first two break inside the entity declaration. In the third the DTD is complete and the
    // document ends within a start tag, so the entity is already declared when parsing stops.
    for (const char* xml : {"<!DOCTYPE mame [<!ENTITY e \"x\" x>",
                            "<!DOCTYPE mame [<!ENTITY e \"x\"8]>\n<mame></mame>",
                            "<!DOCTYPE mame [<!ENTITY e \"x\">]>\n<mame><machine"}) {
        SCOPED_TRACE(xml);
        EXPECT_NE(ConvertError(xml), "");
    }
}

// Watches a file for being opened or read while the test runs.
class OpenWatch {
  public:
    // The path has to exist, since a watch is set on an existing file. The descriptor does not
    // block, so Touched can ask for events when there are none.
    explicit OpenWatch(const std::string& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    ~OpenWatch() { ::close(fd_); }
    // With no event queued the read fails at once and gives -1, which counts as untouched. Reading
    // also takes the events out of the queue, so a later call reports only what happened since.
    bool Touched() const {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

  private:
    // Owned by this object: opened in the constructor and closed in the destructor, which also
    // ends the watch.
    int fd_ = -1;
};

// Nothing outside the listing is ever read: no external DTD, no external entity, no parameter
// entity, even when they name files that exist.
TEST(ConvertXmlListing, ExternalEntitiesAreNeverRead) {
    support::TempFolder dir;
    const std::string secret = dir.Path("secret.xml");
    // The content is a valid machine, so if it were pulled in it would also show as an extra block
    // named "stolen".
    test::WriteFile(secret,
                    "<machine name=\"stolen\"><rom name=\"s\" size=\"1\" crc=\"1\"/></machine>");
    const std::string dtd = dir.Path("evil.dtd");
    test::WriteFile(dtd, "<!ENTITY inner \"stolen\">");
    const std::string machine = "<machine name=\"a\"><description>A</description></machine>";
    const std::string expected = CrLf({"game (", "\tname a", "\tdescription \"A\"", ")"});

    // The watches start after both files are written; otherwise the test's own opening of them
    // would count as a touch.
    OpenWatch watchSecret(secret);
    OpenWatch watchDtd(dtd);
    // An external DTD subset is not loaded; the document is fine without it.
    EXPECT_EQ(Convert("<?xml version=\"1.0\"?><!DOCTYPE mame SYSTEM \"" + dtd + "\"><mame>" +
                      machine + "</mame>"),
              expected);
    // The same DTD again, this time through a public identifier and a file URL, which a parser may
    // resolve by another route than a bare path.
    EXPECT_EQ(Convert("<!DOCTYPE mame PUBLIC \"-//x//y\" \"file://" + dtd + "\"><mame>" + machine +
                      "</mame>"),
              expected);
    // A parameter entity naming a file is never fetched: its reference is an error.
    EXPECT_NE(ConvertError("<!DOCTYPE mame [<!ENTITY % ext SYSTEM \"" + dtd + "\"> %ext;]><mame>" +
                           machine + "</mame>")
                  .find("%ext;"),
              std::string::npos);
    // A general entity naming a file: its reference is an error, the file stays unread.
    const std::string entity = "<!DOCTYPE mame [<!ENTITY ext SYSTEM \"" + secret + "\">]>";
    // The entity is tried in three places: directly under the root, inside a description and in an
    // attribute value. Each has to end in an error rather than in an entry with the text missing.
    EXPECT_FALSE(ConvertError(entity + "<mame>&ext;</mame>").empty());
    EXPECT_FALSE(ConvertError(entity + "<mame><machine name=\"a\"><description>&ext;</description>"
                                       "</machine></mame>")
                     .empty());
    EXPECT_FALSE(ConvertError(entity + "<mame><machine name=\"&ext;\"/></mame>").empty());
    EXPECT_FALSE(watchSecret.Touched());
    EXPECT_FALSE(watchDtd.Touched());
    // The watch does see a read.
    EXPECT_FALSE(test::ReadFile(secret).empty());
    EXPECT_TRUE(watchSecret.Touched());
}

// Each level repeats the one below ten times, so lol9 stands for 10^9 copies of "lol", about 3 GB
// from a document of a few hundred bytes. The converter has to refuse it before expanding it.
TEST(ConvertXmlListing, EntityExpansionAttackIsRefused) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE mame [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        xml += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) {
            xml += level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
        }
        xml += "\">\n";
    }
    xml += "]>\n<mame><machine name=\"a\"><description>&lol9;</description></machine></mame>";
    const Result<ConvertedListing> converted = ConvertXmlListing(xml);
    ASSERT_FALSE(converted);
    EXPECT_FALSE(converted.error().empty());
}

// A listing on one line, and one huge text, are converted in linear time. (A quadratic scan
// of 64 MB would not end within any test's patience.)
TEST(ConvertXmlListing, HugeLinesAreLinear) {
    const std::string machine =
        "<machine name=\"m\"><description>M</description><rom name=\"a\" size=\"1\" crc=\"1\"/>"
        "</machine>";
    std::string oneLine = "<mame>";
    // One machine is 88 characters, which gives 762600 copies in 64 MB. The 16 extra characters
    // reserved cover the opening and closing root tags, 13 together.
    const std::size_t count = (64u << 20) / machine.size();
    oneLine.reserve(count * machine.size() + 16);
    for (std::size_t i = 0; i < count; ++i) {
        oneLine += machine;
    }
    oneLine += "</mame>";
    const std::string text = Convert(oneLine);
    // Machines of the same name are not merged: each copy gives a block of its own. Comparing
    // sizes avoids building a second huge text.
    EXPECT_EQ(text.size(), count * CrLf({"game (", "\tname m", "\tdescription \"M\"",
                                         "\trom ( name a size 1 crc 00000001 )", ")"})
                                       .size());

    const std::string bigText = "<mame><machine name=\"d\"><description>" +
                                std::string(64u << 20, 'x') + "</description></machine></mame>";
    // The 37 bytes around the text are "game (" with its line end (8), the name line (9), the
    // description line without its text (17) and the closing line (3).
    EXPECT_EQ(Convert(bigText).size(), (64u << 20) + 37);

    // A single attribute value this long is beyond the parser's limit: a message, no result.
    const std::string bigName =
        "<mame><machine name=\"" + std::string(64u << 20, 'n') + "\"/></mame>";
    EXPECT_FALSE(ConvertError(bigName).empty());
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// Every name the converter writes reads back as it was in the XML.
TEST(ReadListingValue, ReadsBackWhatTheConverterWrites) {
    // The list mixes names that can stand bare with ones that need quotes or escapes, among them
    // the empty name, a backslash, a control character and UTF-8 bytes.
    const std::vector<std::string> names = {
        "pacman.6e", "three wishes.bin", "",        "a\"b",        "back\\slash", "tab\there",
        "new\nline", "cr\rlf",           "del\x7f", "caf\xC3\xA9", "x)",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string escaped;
        for (char c : name) {
            // A quote would end the attribute, and a raw tab or line break would arrive as a
            // blank, so these four characters go in as references. Names containing & or < would
            // need the same treatment before they could join the list.
            escaped += c == '"'    ? std::string("&quot;")
                       : c == '\n' ? std::string("&#10;")
                       : c == '\r' ? std::string("&#13;")
                       : c == '\t' ? std::string("&#9;")
                                   : std::string(1, c);
        }
        const std::string text = Convert("<mame><machine name=\"m\"><rom name=\"" + escaped +
                                         "\" size=\"1\" crc=\"1\"/></machine></mame>");
        // The machine has no description, so the ROM line follows the name line directly and the
        // value starts right after this prefix.
        const std::string prefix = "game (\r\n\tname m\r\n\trom ( name ";
        ASSERT_EQ(text.substr(0, prefix.size()), prefix);
        const std::string_view rest = std::string_view(text).substr(prefix.size());
        std::string value;
        std::size_t length = 0;
        ASSERT_TRUE(ReadListingValue(rest, value, length));
        EXPECT_EQ(value, name);
        // length counts the characters used in the text, quotes and escapes included, so the rest
        // of the ROM line has to begin exactly there. 13 is the length of the expected piece.
        EXPECT_EQ(rest.substr(length, 13), " size 1 crc 0");
    }
    std::string value;
    std::size_t length = 0;
    // A control character that XML cannot carry, written as the text form escapes it.
    EXPECT_TRUE(ReadListingValue("\"bell\\x07\" size", value, length));
    EXPECT_EQ(value, "bell\x07");
    // Two quotes, four letters and the four characters of the escape \x07 make 10, though the
    // value itself has only 5.
    EXPECT_EQ(length, 10u);
    EXPECT_TRUE(ReadListingValue("plain", value, length));
    EXPECT_EQ(value, "plain");
    // A bare value may run to the end of the input; only a quoted one needs a closing mark.
    EXPECT_EQ(length, 5u);
    EXPECT_FALSE(ReadListingValue("\"open", value, length));
    // The last quote is escaped and belongs to the value, so the string is still open at the end
    // and is refused like the one above.
    EXPECT_FALSE(ReadListingValue("\"open\\\"", value, length));
}

}  // namespace
}  // namespace sw
