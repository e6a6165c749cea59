/*
 * Sets up libxml2 for the whole process and reads attributes from the array a SAX2 start-element
 * event passes, the decoded form being built on the raw lookup.
 */
#include "database/xml_sax.h"

#include <cstring>
#include <mutex>

namespace sw {

namespace {

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

}  // namespace

void SetUpLibxml() {
    static std::once_flag once;
    // The entity loader is global to the process, so the refusal holds for every later libxml2
    // parse; concurrent first callers wait here until it is in place.
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

bool IsXmlName(const xmlChar* a, const char* b) {
    return std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

std::string_view XmlAttribute(int count, const xmlChar** atts, const char* key) {
    for (int i = 0; i < count; ++i, atts += 5) {
        if (IsXmlName(atts[0], key)) {
            // The value is not NUL-terminated, so its end pointer gives the length; the view
            // borrows the parser's memory and must be copied to outlast the event.
            const auto* begin = reinterpret_cast<const char*>(atts[3]);
            return std::string_view(begin, static_cast<std::size_t>(atts[4] - atts[3]));
        }
    }
    return {};
}

std::string DecodedXmlAttribute(int count, const xmlChar** atts, const char* key) {
    const std::string_view raw = XmlAttribute(count, atts, key);
    std::string value;
    value.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        // One pass, never rescanning what it wrote: "a&#38;b" gives "a&b", and "&#38;#38;" gives
        // "&#38;", not "&".
        if (raw.compare(at, 5, "&#38;") == 0) {
            value += '&';
            at += 5;
        } else {
            value += raw[at++];
        }
    }
    return value;
}

}  // namespace sw
