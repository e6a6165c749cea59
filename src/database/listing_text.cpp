// The text form's pieces: its quoted texts, values, CRCs and sizes, written and read back.

#include "database/listing_text.h"

#include <algorithm>

namespace sw {

namespace {

// A name that stands as one word of the text form: not empty, no blanks, no controls.
bool IsPlainName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for controls; the
        // cast keeps UTF-8 names plain.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

// A quote or backslash anywhere forces quoting, so a bare word never holds a character that the
// quoted form treats specially. An empty name comes out as a pair of quotes.
bool NeedsQuotes(std::string_view name) {
    return !IsPlainName(name) || name.find_first_of("\"\\") != std::string_view::npos;
}

}  // namespace

void AppendListingQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Exactly two digits are written (byte 0x1b gives \x1b), so a hex digit that
                // follows in the text is not taken for part of the escape.
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void AppendListingValue(std::string& out, std::string_view name) {
    if (NeedsQuotes(name)) {
        AppendListingQuoted(out, name);
    } else {
        out += name;
    }
}

bool IsListingSetName(std::string_view name) {
    // The empty test must come first: front() and back() need at least one character.
    if (name.empty() || IsListingBlank(name.front()) || IsListingBlank(name.back()) ||
        name.front() == '"') {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != ' ') || byte == 0x7f;
    });
}

void AppendListingCrc(std::string& out, std::string_view crc) {
    const bool valid =
        !crc.empty() && crc.size() <= 8 && std::all_of(crc.begin(), crc.end(), IsHexDigit);
    if (!valid) {
        out += "00000000";
        return;
    }
    // The length check above keeps this subtraction from wrapping; "1A2B" becomes "00001a2b".
    out.append(8 - crc.size(), '0');
    for (char c : crc) {
        out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

bool IsDecimalText(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// The caller must have checked IsHexDigit. Setting bit 0x20 folds upper case to lower, so 'F' and
// 'f' both give 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// The character an escape stands for; `at` is on the backslash and moves past the escape.
char Unescape(std::string_view text, std::size_t& at) {
    // Reads the byte after the backslash unchecked, so the caller makes sure there is one.
    const char c = text[at + 1];
    at += 2;
    switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'x':
            // Here `at` is already on the first digit; "1b" gives 1 * 16 + 11 = 27.
            if (at + 1 < text.size() && IsHexDigit(text[at]) && IsHexDigit(text[at + 1])) {
                at += 2;
                return static_cast<char>(HexValue(text[at - 2]) * 16 + HexValue(text[at - 1]));
            }
            // Without two hex digits only the x is taken, and what follows is read as ordinary
            // text: \xg1 gives "xg1".
            return 'x';
        default:
            return c;  // \\ and \" and anything else stand for themselves
    }
}

}  // namespace

bool ReadListingValue(std::string_view text, std::string& value, std::size_t& length) {
    value.clear();
    if (text.empty() || text.front() != '"') {
        // The space itself is not counted. Empty text succeeds with an empty value and length 0.
        length = std::min(text.find(' '), text.size());
        value.assign(text.substr(0, length));
        return true;
    }
    std::size_t at = 1;
    while (at < text.size() && text[at] != '"') {
        // A backslash as the very last byte has nothing to escape and is kept as it is; the quotes
        // are then open and the read fails.
        if (text[at] == '\\' && at + 1 < text.size()) {
            value += Unescape(text, at);
        } else {
            value += text[at++];
        }
    }
    // On this path `length` is left unset and `value` holds what was read so far.
    if (at >= text.size()) {
        return false;
    }
    // Counts both quotes and the escapes as written, not the decoded size: "a b" in quotes takes 5
    // bytes.
    length = at + 1;
    return true;
}

}  // namespace sw
