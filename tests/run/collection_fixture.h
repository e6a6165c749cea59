/*
 * Before each test the fixture writes the listing and the zips of the small collection, so a test
 * only sets options and starts a run. The expected report is kept as sections, each a list of
 * lines without line ends. Tests join the sections they expect with Concat, in report order, and
 * compare the result, passed through CrLf, with the whole report, so a stray blank line fails too.
 */
#pragma once

// Whole runs over the small collection, with the sections of the report it gives.

#include <string>
#include <vector>

#include "run_fixture.h"
#include "support/small_collection.h"

namespace sw::test {

class CollectionTest : public RunTest, protected support::SmallCollection {
  protected:
    void SetUp() override {
        WriteResource(kResourceText);
        WriteZips(romDir);
    }

    // The Classic section of the report for this collection.
    static std::vector<std::string> ClassicSection() {
        const std::string title = "Classic : 3 of 6 sets are missing or incomplete.";
        const std::string rule(title.size(), '-');
        // A parent's name is padded to ten characters. "spacelongp" fills all ten and is followed
        // by two spaces, so its row stands two characters further right than the others.
        return {
            rule,
            title,
            rule,
            "",
            "Parent:   Missing:  Description:",
            "-------   --------  ------------",
            "bigbout   bigbout   \"Big Bout (set 2)\"",
            "rocketx   rocketxj  \"Rocket X (Japan)\"",
            "spacelongp  spacecl   \"Space Clone\"",
            "",
            "",
        };
    }
    static std::vector<std::string> NeoGeoSection() {
        const std::string title = "NeoGeo : 1 of 2 sets are missing or incomplete.";
        const std::string rule(title.size(), '-');
        return {
            rule,
            title,
            rule,
            "",
            "Missing:  Description:",
            "--------  ------------",
            "fightx    \"Fight X\"",
            "",
            "",
        };
    }
    static std::vector<std::string> MissingRomsHeading() {
        return {
            "------------------------------------------------------",
            "                     Missing ROMs",
            "------------------------------------------------------",
            "",
        };
    }
    // The Classic entries of "Missing ROMs" with bad dumps required.
    static std::vector<std::string> ClassicMissingRoms() {
        return {
            "[bigbout]",
            "9f3b2a10 8192     bb_2.bin",
            "",
            "[rocketxj]",
            "5e0a1c77 16384    rx_j1.bin",
            "00000000 512      rx_pal.bin",
            "",
            "[spacecl]",
            "33333333 256      sc_1.bin",
            "",
        };
    }
};

// Adds no separator between the parts: the blank lines between sections come from the empty
// strings that end each part.
inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace sw::test
