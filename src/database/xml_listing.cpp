#include "database/xml_listing.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace sw {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A set or parent name that fits on a line of the text form: not empty, no blanks, no controls.
bool IsPlainName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

bool NeedsQuotes(std::string_view name) {
    return !IsPlainName(name) || name.find_first_of("\"\\") != std::string_view::npos;
}

// Double quotes around the text, with backslash escapes as MAME's -listinfo wrote them, so that
// a line break in the XML can never start a new line of the listing.
void AppendQuoted(std::string& out, std::string_view text) {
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

void AppendName(std::string& out, std::string_view name) {
    if (NeedsQuotes(name)) {
        AppendQuoted(out, name);
    } else {
        out += name;
    }
}

// Eight lower-case hex digits; a CRC that is missing or malformed counts as unknown.
void AppendCrc(std::string& out, std::string_view crc) {
    const bool valid =
        !crc.empty() && crc.size() <= 8 && std::all_of(crc.begin(), crc.end(), IsHexDigit);
    if (!valid) {
        out += "00000000";
        return;
    }
    out.append(8 - crc.size(), '0');
    for (char c : crc) {
        out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

bool IsDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// libxml2 hands element names out as NUL-terminated UTF-8.
bool Is(const xmlChar* a, const char* b) {
    return std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

// SAX2 passes attributes as (local name, prefix, URI, value begin, value end) quintuples. The
// value of the attribute `key`, or "" when the element has none.
std::string_view Attribute(int count, const xmlChar** atts, const char* key) {
    for (int i = 0; i < count; ++i, atts += 5) {
        if (Is(atts[0], key)) {
            const auto* begin = reinterpret_cast<const char*>(atts[3]);
            return std::string_view(begin, static_cast<std::size_t>(atts[4] - atts[3]));
        }
    }
    return {};
}

// Collects one machine (or game) element and writes its lines when it ends.
class ListingBuilder {
  public:
    explicit ListingBuilder(std::string& out) : out_(out) {}

    void SetContext(xmlParserCtxtPtr context) { context_ = context; }
    const std::string& Failure() const { return failure_; }

    void StartElement(const xmlChar* name, int attributeCount, const xmlChar** atts) {
        const int depth = depth_++;
        if (depth == 0) {
            CheckRoot(name);
        } else if (depth == 1) {
            if (Is(name, "machine") || Is(name, "game")) {
                StartMachine(attributeCount, atts);
            }
        } else if (depth == 2 && keep_) {
            if (Is(name, "rom")) {
                AddRom(attributeCount, atts);
            } else if (Is(name, "description") && !hasDescription_) {
                hasDescription_ = true;
                inDescription_ = true;
            }
        }
    }

    void EndElement() {
        const int depth = --depth_;
        if (depth == 2) {
            inDescription_ = false;
        } else if (depth == 1 && inMachine_) {
            FinishMachine();
        }
    }

    void CharacterData(const xmlChar* text, int length) {
        if (inDescription_) {
            description_.append(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(length));
        }
    }

    // Keeps the first error; warnings (an entity left undefined in a DTD that is not read, for
    // instance) do not make the file unusable.
    void Error(const xmlError& problem) {
        if (problem.level < XML_ERR_ERROR || !failure_.empty()) {
            return;
        }
        std::string message = problem.message != nullptr ? problem.message : "unknown error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        failure_ = "line " + std::to_string(problem.line) + ", column " +
                   std::to_string(problem.int2) + ": " + message;
    }

  private:
    void CheckRoot(const xmlChar* name) {
        if (!Is(name, "mame") && !Is(name, "datafile")) {
            failure_ = std::string("the XML root element is <") +
                       reinterpret_cast<const char*>(name) +
                       ">, not <mame> (MAME -listxml) or <datafile> (a DAT file)";
            xmlStopParser(context_);
        }
    }

    void StartMachine(int count, const xmlChar** atts) {
        inMachine_ = true;
        hasDescription_ = false;
        description_.clear();
        roms_.clear();
        name_ = Attribute(count, atts, "name");
        romof_ = Attribute(count, atts, "romof");
        const bool bios = Attribute(count, atts, "isbios") == "yes";
        const bool device = Attribute(count, atts, "isdevice") == "yes";
        // Before 0.117 a BIOS was marked runnable="no"; later MAMEs mark only devices so.
        const bool notRunnable = Attribute(count, atts, "runnable") == "no";
        // A name that cannot stand on one line of the text form is no set the program can keep.
        const bool namesFit = IsPlainName(name_) && (romof_.empty() || IsPlainName(romof_));
        // A BIOS machine becomes a `resource (` block, as -listinfo wrote it; devices are left out.
        bios_ = !device && (bios || notRunnable);
        keep_ = !device && (bios_ || !notRunnable) && namesFit;
    }

    void AddRom(int count, const xmlChar** atts) {
        const std::string_view size = Attribute(count, atts, "size");
        if (!IsDecimal(size)) {
            return;  // a ROM line without a size cannot be checked or written
        }
        const std::string_view merge = Attribute(count, atts, "merge");
        roms_ += "\trom ( name ";
        AppendName(roms_, Attribute(count, atts, "name"));
        if (!merge.empty()) {
            roms_ += " merge ";
            AppendName(roms_, merge);
        }
        roms_ += " size ";
        roms_ += size;
        roms_ += " crc ";
        const bool nodump = Attribute(count, atts, "status") == "nodump";
        AppendCrc(roms_, nodump ? std::string_view() : Attribute(count, atts, "crc"));
        roms_ += " )\r\n";
    }

    void FinishMachine() {
        inMachine_ = false;
        if (!keep_) {
            return;
        }
        keep_ = false;
        out_ += bios_ ? "resource (\r\n\tname " : "game (\r\n\tname ";
        out_ += name_;
        out_ += "\r\n";
        if (hasDescription_) {
            out_ += "\tdescription ";
            AppendQuoted(out_, description_);
            out_ += "\r\n";
        }
        if (!romof_.empty()) {
            out_ += "\tromof ";
            out_ += romof_;
            out_ += "\r\n";
        }
        out_ += roms_;
        out_ += ")\r\n";
    }

    xmlParserCtxtPtr context_ = nullptr;
    std::string& out_;
    std::string failure_;
    int depth_ = 0;
    bool inMachine_ = false;
    bool keep_ = false;
    bool bios_ = false;
    bool hasDescription_ = false;
    bool inDescription_ = false;
    std::string name_;
    std::string romof_;
    std::string description_;
    std::string roms_;
};

ListingBuilder& BuilderOf(void* context) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    return *static_cast<ListingBuilder*>(parser->_private);
}

void OnStart(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int,
             const xmlChar**, int attributeCount, int, const xmlChar** atts) {
    BuilderOf(context).StartElement(name, attributeCount, atts);
}

void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    BuilderOf(context).EndElement();
}

void OnText(void* context, const xmlChar* text, int length) {
    BuilderOf(context).CharacterData(text, length);
}

void OnError(void* context, xmlErrorPtr problem) {
    if (problem != nullptr) {
        BuilderOf(context).Error(*problem);
    }
}

// Only the element, text and error events are handled. Without handlers for entity and DTD
// declarations, external subsets and entity resolution, libxml2 loads no DTD, stores no entity
// (so none can be expanded, billions of laughs included) and opens nothing but the input.
xmlSAXHandler ListingEvents() {
    xmlSAXHandler events;
    std::memset(&events, 0, sizeof events);
    events.initialized = XML_SAX2_MAGIC;
    events.startElementNs = OnStart;
    events.endElementNs = OnEnd;
    events.characters = OnText;
    events.cdataBlock = OnText;
    events.serror = OnError;
    return events;
}

// A second lock on the door: should anything ask for an external entity or DTD after all, it is
// refused instead of being read from the disk or the network.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void SetUpLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

// Feeds the parser from memory in the pieces it asks for.
struct MemoryInput {
    std::string_view rest;
};

int ReadMemory(void* context, char* buffer, int length) {
    auto& input = *static_cast<MemoryInput*>(context);
    const std::size_t count = std::min(input.rest.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, input.rest.data(), count);
    input.rest.remove_prefix(count);
    return static_cast<int>(count);
}

struct ContextFree {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

bool LooksLikeXml(std::string_view buffer) {
    if (buffer.substr(0, 3) == "\xEF\xBB\xBF") {
        buffer.remove_prefix(3);
    }
    const auto first = std::find_if_not(buffer.begin(), buffer.end(), IsBlank);
    return first != buffer.end() && *first == '<';
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// The character an escape stands for; `at` is on the backslash and moves past the escape.
char Unescape(std::string_view text, std::size_t& at) {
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
            if (at + 1 < text.size() && IsHexDigit(text[at]) && IsHexDigit(text[at + 1])) {
                at += 2;
                return static_cast<char>(HexValue(text[at - 2]) * 16 + HexValue(text[at - 1]));
            }
            return 'x';
        default:
            return c;  // \\ and \" and anything else stand for themselves
    }
}

}  // namespace

bool ReadListingValue(std::string_view text, std::string& value, std::size_t& length) {
    value.clear();
    if (text.empty() || text.front() != '"') {
        length = std::min(text.find(' '), text.size());
        value.assign(text.substr(0, length));
        return true;
    }
    std::size_t at = 1;
    while (at < text.size() && text[at] != '"') {
        if (text[at] == '\\' && at + 1 < text.size()) {
            value += Unescape(text, at);
        } else {
            value += text[at++];
        }
    }
    if (at >= text.size()) {
        return false;
    }
    length = at + 1;
    return true;
}

bool ConvertXmlListing(std::string_view xml, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    SetUpLibxml();
    ListingBuilder builder(text);
    MemoryInput input{xml};
    xmlSAXHandler events = ListingEvents();
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlCreateIOParserCtxt(
        &events, nullptr, ReadMemory, nullptr, &input, XML_CHAR_ENCODING_NONE));
    if (!context) {
        error = "out of memory for the XML parser";
        return false;
    }
    context->_private = &builder;
    builder.SetContext(context.get());
    // No XML_PARSE_NOENT (entity substitution), DTDLOAD, DTDATTR or HUGE: entities stay
    // unexpanded, nothing external is loaded, and libxml2's limits on single tokens stay on.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET);
    const int result = xmlParseDocument(context.get());
    if (result != 0 || !context->wellFormed || !builder.Failure().empty()) {
        error = builder.Failure().empty() ? "the XML is not well formed" : builder.Failure();
        text.clear();
        return false;
    }
    return true;
}

}  // namespace sw
