/*
 * Turns lists of lines into file text and ListInfo objects for the database tests. Join ends each
 * line, Filtered puts the mark line in front of the joined text, and MakeListInfo hands joined
 * text straight to a ListInfo, so a fixture needs no file on disk.
 */
#include "files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sw::test {

void WriteFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // ASSERT_TRUE compiles only in a function returning void, and a failure leaves just this
    // function: the calling test runs on.
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const ListInfo& listInfo) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        lines.emplace_back(listInfo[i]);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, std::string_view lineEnd) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += lineEnd;
    }
    return text;
}

std::string Filtered(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string()
                         : std::string(kFilteredMark) + "\r\n" + Join(lines, "\r\n");
}

ListInfo MakeListInfo(const std::vector<std::string>& lines) {
    ListInfo listInfo;
    listInfo.AssignFiltered(Join(lines, "\r\n"));
    EXPECT_EQ(listInfo.size(), lines.size()) << "a line of the fixture does not pass the filter";
    return listInfo;
}

std::vector<std::string> WithoutBiosBlocks(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    bool inBios = false;
    for (const std::string& line : lines) {
        // bios is still true for the closing ")", which drops that line too, while inBios is
        // already false for the line after it.
        const bool bios = inBios || line == "resource (";
        inBios = bios && line != ")";
        if (!bios) {
            kept.push_back(line);
        }
    }
    return kept;
}

}  // namespace sw::test
