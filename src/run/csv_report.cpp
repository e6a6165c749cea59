// The report for spreadsheets, from the audit's table of the run's sets.

#include "run/csv_report.h"

#include <cstdio>

namespace sw {

namespace {

// The length of the UTF-8 sequence that starts at `at`, 0 when none does.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    // The cast to unsigned matters: where char is signed, a byte such as 0xE9 would come out
    // negative and match none of the ranges below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin an overlong ASCII
    // character, and leads from 0xF5 lie beyond U+10FFFF, so all of these give 0.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Checked before the loop reads on, so a sequence cut off by the end of the text is refused
    // without reading past it.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// One bad sequence makes the whole text fail, and CsvField then reads all of it as Latin-1. An
// empty text passes.
bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            return false;
        }
        // The length is at least 1 here, so the loop always moves on.
        at += length;
    }
    return true;
}

// Latin-1 bytes equal the code points U+0000 to U+00FF, so two UTF-8 bytes are enough for the
// upper half: 0xE9 becomes 0xC3 0xA9.
std::string Utf8FromLatin1(std::string_view text) {
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

const char* StatusWord(SetStatus status) {
    switch (status) {
        case SetStatus::Complete:
            return "complete";
        case SetStatus::Incomplete:
            return "incomplete";
        case SetStatus::Missing:
            return "missing";
    }
    return "";
}

// A file the set lacks: not found, or found with other bytes.
bool Lacked(const SetFile& file) {
    return file.status != FileStatus::Good && file.status != FileStatus::NotNeeded;
}

std::string Line(std::initializer_list<std::string_view> fields) {
    std::string line;
    for (const std::string_view field : fields) {
        line += (line.empty() ? "" : ",") + CsvField(field);
    }
    return line;
}

}  // namespace

std::string CsvField(std::string_view text) {
    // Converted before the search for special characters, and decided field by field, so a Latin-1
    // description does not affect the name beside it.
    const std::string utf8 = IsUtf8(text) ? std::string(text) : Utf8FromLatin1(text);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        return utf8;
    }
    std::string quoted = "\"";
    for (const char c : utf8) {
        // A double quote inside the field is doubled: 3" disk becomes "3"" disk".
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// Complete sets get a line too, with a count of 0. Disks count along with ROMs, as both are files
// of the row.
StringList MissingGamesCsv(const SetTable& sets) {
    StringList lines = {"name,parent,description,status,roms missing"};
    for (const SetRow& row : sets.rows) {
        std::size_t lacked = 0;
        for (const SetFile& file : row.files) {
            lacked += Lacked(file) ? 1 : 0;
        }
        lines.push_back(Line({row.name, row.parent, row.description, StatusWord(row.status),
                              std::to_string(lacked)}));
    }
    return lines;
}

StringList MissingRomsCsv(const SetTable& sets) {
    StringList lines = {"set,rom,size,crc32"};
    for (const SetRow& row : sets.rows) {
        for (const SetFile& file : row.files) {
            if (!Lacked(file)) {
                continue;
            }
            // Eight hex digits and the closing NUL.
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(file.crc));
            // A disk leaves size and CRC empty, and a ROM with CRC 0 leaves only the CRC empty.
            // The temporary strings live until push_back returns, so the views that Line takes of
            // them stay valid.
            lines.push_back(file.disk ? Line({row.name, file.name + ".chd", "", ""})
                                      : Line({row.name, file.name, std::to_string(file.size),
                                              file.crc == 0 ? "" : crc}));
        }
    }
    return lines;
}

}  // namespace sw
