// The text of an XML listing before the parser reads it: where it begins, and the bare "&"s that
// some listings hold written as references.

#include "database/xml_text.h"

#include <algorithm>

#include "database/listing_text.h"

namespace sw {

namespace {

bool IsNameByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-' || byte >= 0x80;
}

// True when the "&" at `at` starts an entity or character reference ("&name;", "&#65;",
// "&#x41;").
bool StartsReference(std::string_view xml, std::size_t at) {
    std::size_t i = at + 1;
    if (i < xml.size() && xml[i] == '#') {
        ++i;
        const bool hex = i < xml.size() && xml[i] == 'x';
        i += hex ? 1 : 0;
        const std::size_t digits = i;
        while (i < xml.size() && (hex ? IsHexDigit(xml[i]) : (xml[i] >= '0' && xml[i] <= '9'))) {
            ++i;
        }
        return i > digits && i < xml.size() && xml[i] == ';';
    }
    const std::size_t name = i;
    while (i < xml.size() && IsNameByte(xml[i])) {
        ++i;
    }
    return i > name && i < xml.size() && xml[i] == ';';
}

}  // namespace

// Where the XML of a listing begins: after a byte order mark and blank lines, which are passed
// over; `lineOffset` counts the lines so passed.
std::size_t XmlStart(std::string_view xml, int& lineOffset) {
    std::size_t at = xml.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const std::size_t blanks =
        std::find_if_not(xml.begin() + at, xml.end(), IsListingBlank) - xml.begin();
    lineOffset = static_cast<int>(std::count(xml.begin() + at, xml.begin() + blanks, '\n'));
    return blanks;
}

// The XML with every "&" that starts no reference written as "&amp;" (comments and CDATA
// sections, where "&" is allowed as it is, are left alone). `firstLine` is the line of the
// first such "&", `count` how many there were.
std::string EscapeBareAmpersands(std::string_view xml, int& firstLine, std::size_t& count) {
    std::string fixed;
    fixed.reserve(xml.size() + 64);
    count = 0;
    int line = 1;
    for (std::size_t at = 0; at < xml.size();) {
        const char c = xml[at];
        const char* closing = xml.compare(at, 4, "<!--") == 0        ? "-->"
                              : xml.compare(at, 9, "<![CDATA[") == 0 ? "]]>"
                                                                     : nullptr;
        if (closing != nullptr) {
            const std::size_t end = std::min(xml.find(closing, at), xml.size());
            const std::string_view part = xml.substr(at, end - at);
            line += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
            fixed += part;
            at = end;
            continue;
        }
        line += c == '\n' ? 1 : 0;
        if (c == '&' && !StartsReference(xml, at)) {
            firstLine = count == 0 ? line : firstLine;
            ++count;
            fixed += "&amp;";
        } else {
            fixed += c;
        }
        ++at;
    }
    return fixed;
}

}  // namespace sw
