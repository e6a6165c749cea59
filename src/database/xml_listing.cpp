#include "database/xml_listing.h"

#include <unistd.h>

#include <libxml/SAX2.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <cerrno>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "database/listing_end.h"
#include "database/xml_sax.h"
#include "database/xml_text.h"

namespace sw {

namespace {

// Collects one machine (or game) element and writes its lines when it ends.
class ListingBuilder {
    // An element open at depth 0 (the root) or 1 (a machine), and the line of its start tag.
    struct OpenElement {
        std::string name;
        std::size_t line = 0;
        bool atEnd = false;  // its start tag was the end of the input
    };

  public:
    explicit ListingBuilder(ConvertedListing& out) : out_(out.text), flaws_(out.flawedNames) {}

    void SetContext(xmlParserCtxtPtr context) { context_ = context; }
    // Lines taken off before the text that the parser sees, added to its line numbers.
    void SetLineOffset(int lines) { lineOffset_ = lines; }
    // Set once the input has given its last byte: an error then met with nothing of the
    // input left to parse is the input's end, inside the elements still open.
    void SetInputEnded(const bool* ended) { inputEnded_ = ended; }
    const std::string& Failure() const { return failure_; }
    // libxml2's code of the first error (0 when the failure is the builder's own).
    int FailureCode() const { return failureCode_; }

    void Start(const xmlChar* name, int attributeCount, const xmlChar** atts) {
        const int depth = depth_++;
        if (depth <= 1) {
            open_[depth] = {reinterpret_cast<const char*>(name), Line(), InputUsedUp()};
        }
        if (depth == 0) {
            CheckRoot(name);
        } else if (depth == 1) {
            if (IsXmlName(name, "machine") || IsXmlName(name, "game")) {
                StartMachine(attributeCount, atts);
            }
        } else if (depth == 2 && keep_) {
            if (IsXmlName(name, "rom")) {
                AddRom(attributeCount, atts);
            } else if (IsXmlName(name, "device_ref")) {
                AddDeviceRef(attributeCount, atts);
            } else if (IsXmlName(name, "sample")) {
                AddSample(attributeCount, atts);
            } else if (IsXmlName(name, "disk")) {
                AddDisk(attributeCount, atts);
            } else if (IsXmlName(name, "description") && !hasDescription_) {
                hasDescription_ = true;
                inDescription_ = true;
            }
        }
    }

    void End() {
        const int depth = --depth_;
        if (depth == 2) {
            inDescription_ = false;
        } else if (depth == 1 && inMachine_) {
            FinishMachine();
        }
    }

    void Text(const xmlChar* text, int length) {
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
        failureCode_ = problem.code;
        if (AtEndOfInput(problem)) {
            if (const std::string cut = CutShortFailure(); !cut.empty()) {
                failure_ = cut;
                return;
            }
        }
        failure_ = "line " + std::to_string(problem.line + lineOffset_) + ", column " +
                   std::to_string(problem.int2) + ": " + message;
    }

    // Once the listing is read whole: the blocks written under a trimmed name that another set
    // has are cut out again.
    void DropTakenTrimmedNames() {
        std::unordered_set<std::string> romless;
        for (const auto& [name, refs] : romlessDevices_) {
            romless.insert(name);
        }
        DropTakenTrimmedBlocks(out_, trimmed_, flaws_, romless);
    }

  private:
    std::size_t Line() const {
        return static_cast<std::size_t>(xmlSAX2GetLineNumber(context_) + lineOffset_);
    }

    // True when the input has given its last byte and what the parser holds of it is no more
    // than the end of the markup in hand.
    bool InputUsedUp() const {
        if (inputEnded_ == nullptr || !*inputEnded_ || context_ == nullptr ||
            context_->input == nullptr || context_->input->cur == nullptr) {
            return false;
        }
        const xmlChar* end = context_->input->end;
        return std::find(context_->input->cur, end, '<') == end;
    }

    // True when `problem` was met where the input ended. A tag closed by the wrong name is
    // never taken for the end, even as the last one.
    bool AtEndOfInput(const xmlError& problem) const {
        return problem.code != XML_ERR_TAG_NAME_MISMATCH && InputUsedUp();
    }

    // "the <NAME> element", or "the element" for one whose start tag the input ended in (its
    // name may be cut too).
    static std::string ElementText(const OpenElement& element) {
        return element.atEnd ? "the element" : "the <" + element.name + "> element";
    }

    // The cause for an input that ended inside the element that begins where it tells: the
    // machine element open, or else the element whose start tag the input ends in, or else the
    // root element. "" when the input ends before the root element.
    std::string CutShortFailure() const {
        if (depth_ > 1) {
            return CutShortText(ElementText(open_[1]), open_[1].line);
        }
        const xmlChar* base = context_->input->base;
        const xmlChar* cur = context_->input->cur;
        const xmlChar* tag = cur;
        while (tag > base && *tag != '<') {
            --tag;
        }
        const xmlChar* end = context_->input->end;
        if (*tag == '<' && tag + 1 < end && IsNameStart(tag[1])) {
            const xmlChar* nameEnd = std::find_if(tag + 1, end, [](xmlChar c) {
                return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
            });
            const std::string name(reinterpret_cast<const char*>(tag + 1),
                                   static_cast<std::size_t>(nameEnd - tag - 1));
            const auto lines = static_cast<std::size_t>(std::count(tag, cur, '\n'));
            const auto line = static_cast<std::size_t>(context_->input->line + lineOffset_);
            return CutShortText(nameEnd < end ? "the <" + name + "> element" : "the element",
                                line - lines);
        }
        return depth_ > 0 ? CutShortText(ElementText(open_[0]), open_[0].line) : "";
    }

    // A byte that may begin an element's name (no "/", "!" or "?" of other markup).
    static bool IsNameStart(xmlChar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               c >= 0x80;
    }

    // A root of another name is no listing, unless its start tag was cut short in its name.
    void CheckRoot(const xmlChar* name) {
        if (IsXmlName(name, "mame") || IsXmlName(name, "datafile")) {
            return;
        }
        const std::string_view root = reinterpret_cast<const char*>(name);
        const bool cut = open_[0].atEnd && (std::string_view("mame").starts_with(root) ||
                                            std::string_view("datafile").starts_with(root));
        failure_ = cut ? CutShortText(ElementText(open_[0]), open_[0].line)
                       : "the XML root element is <" + std::string(root) +
                             ">, not <mame> (MAME -listxml) or <datafile> (a DAT file)";
        xmlStopParser(context_);
    }

    void StartMachine(int count, const xmlChar** atts) {
        inMachine_ = true;
        hasDescription_ = false;
        description_.clear();
        roms_.clear();
        disks_.clear();
        deviceRefs_.clear();
        samples_.clear();
        const std::string written = DecodedXmlAttribute(count, atts, "name");
        const NameFlaw flaw = FlawOf(written);
        name_ = flaw == NameFlaw::EndBlanks ? std::string(TrimBlanks(written)) : written;
        romof_ = std::string(TrimBlanks(DecodedXmlAttribute(count, atts, "romof")));
        cloneof_ = std::string(TrimBlanks(DecodedXmlAttribute(count, atts, "cloneof")));
        sampleof_ = std::string(TrimBlanks(DecodedXmlAttribute(count, atts, "sampleof")));
        const bool bios = XmlAttribute(count, atts, "isbios") == "yes";
        const bool device = XmlAttribute(count, atts, "isdevice") == "yes";
        // Before 0.117 a BIOS was marked runnable="no"; later MAMEs mark only devices so.
        const bool notRunnable = XmlAttribute(count, atts, "runnable") == "no";
        // A name that cannot stand on one line of the text form is no set the program can keep.
        const bool namesFit = IsListingSetName(name_) &&
                              (romof_.empty() || IsListingSetName(romof_)) &&
                              (cloneof_.empty() || IsListingSetName(cloneof_));
        // A BIOS machine becomes a `resource (` block, as -listinfo wrote it; a device becomes
        // a `device (` block when it has ROMs.
        device_ = device;
        bios_ = !device && (bios || notRunnable);
        keep_ = (device || bios_ || !notRunnable) && namesFit;
        NoteNameFlaw(written, flaw);
    }

    // A flaw of the name as the listing `written` it is noted: with blanks at its ends the set
    // is read without them (when it is kept), with a TAB, a line break or another control
    // character it fails IsListingSetName and is left out.
    void NoteNameFlaw(const std::string& written, NameFlaw flaw) {
        trimmedName_ = keep_ && flaw == NameFlaw::EndBlanks;
        if (flaw != NameFlaw::None && (keep_ || flaw != NameFlaw::EndBlanks)) {
            flaws_.push_back({Line(), written, flaw});
        }
    }

    // A device_ref names the device machine by its name; each is noted once.
    void AddDeviceRef(int count, const xmlChar** atts) {
        std::string name = DecodedXmlAttribute(count, atts, "name");
        if (IsListingSetName(name) &&
            std::find(deviceRefs_.begin(), deviceRefs_.end(), name) == deviceRefs_.end()) {
            deviceRefs_.push_back(std::move(name));
        }
    }

    // A sample names a recorded sound by its file name without extension; each is kept once.
    void AddSample(int count, const xmlChar** atts) {
        std::string name = DecodedXmlAttribute(count, atts, "name");
        if (!name.empty() && std::find(samples_.begin(), samples_.end(), name) == samples_.end()) {
            samples_.push_back(std::move(name));
        }
    }

    // A machine's samples: where they lie (sampleof, when it is a name the text form can hold)
    // and their names. A device's samples are its machines' to name.
    void WriteSamples() {
        if (device_) {
            return;
        }
        if (!sampleof_.empty() && IsListingSetName(sampleof_)) {
            out_ += "\tsampleof ";
            out_ += sampleof_;
            out_ += "\r\n";
        }
        for (const std::string& sample : samples_) {
            out_ += "\tsample ";
            AppendListingValue(out_, sample);
            out_ += "\r\n";
        }
    }

    // A disk (a CHD): its name, SHA-1 (none for a disk never dumped), and the merge, status
    // and optional attributes that tell whether a set needs it and where it lies.
    void AddDisk(int count, const xmlChar** atts) {
        const std::string name = DecodedXmlAttribute(count, atts, "name");
        if (name.empty()) {
            return;
        }
        disks_ += "\tdisk ( name ";
        AppendListingValue(disks_, name);
        const std::string_view sha1 = XmlAttribute(count, atts, "sha1");
        if (!sha1.empty()) {
            disks_ += " sha1 ";
            AppendListingValue(disks_, sha1);
        }
        for (const char* key : {"merge", "status", "optional"}) {
            const std::string value = DecodedXmlAttribute(count, atts, key);
            if (!value.empty()) {
                disks_ += ' ';
                disks_ += key;
                disks_ += ' ';
                AppendListingValue(disks_, value);
            }
        }
        disks_ += " )\r\n";
    }

    void AddRom(int count, const xmlChar** atts) {
        const std::string_view size = XmlAttribute(count, atts, "size");
        if (!IsDecimalText(size)) {
            return;  // a ROM line without a size cannot be checked or written
        }
        const std::string merge = DecodedXmlAttribute(count, atts, "merge");
        roms_ += "\trom ( name ";
        AppendListingValue(roms_, DecodedXmlAttribute(count, atts, "name"));
        if (!merge.empty()) {
            roms_ += " merge ";
            AppendListingValue(roms_, merge);
        }
        roms_ += " size ";
        roms_ += size;
        roms_ += " crc ";
        const bool nodump = XmlAttribute(count, atts, "status") == "nodump";
        AppendListingCrc(roms_, nodump ? std::string_view() : XmlAttribute(count, atts, "crc"));
        if (const std::string_view sha1 = XmlAttribute(count, atts, "sha1");
            sha1.size() == 40 && std::all_of(sha1.begin(), sha1.end(), IsHexDigit)) {
            roms_ += " sha1 ";
            roms_ += sha1;
        }
        if (XmlAttribute(count, atts, "optional") == "yes") {
            roms_ += " optional yes";
        }
        roms_ += " )\r\n";
    }

    void FinishMachine() {
        inMachine_ = false;
        if (!keep_) {
            return;
        }
        keep_ = false;
        if (device_ && roms_.empty()) {
            // Most devices have no ROMs (a CPU, a screen, a speaker): nothing of theirs is to
            // be checked, and their device_refs are followed on behalf of the sets that use
            // them (see ExpandDeviceRefs).
            romlessDevices_[name_] = std::move(deviceRefs_);
            deviceRefs_.clear();
            return;
        }
        const std::size_t begin = out_.size();
        out_ += device_ ? "device (\r\n\tname "
                : bios_ ? "resource (\r\n\tname "
                        : "game (\r\n\tname ";
        out_ += name_;
        out_ += "\r\n";
        if (hasDescription_) {
            out_ += "\tdescription ";
            AppendListingQuoted(out_, description_);
            out_ += "\r\n";
        }
        if (!romof_.empty()) {
            out_ += "\tromof ";
            out_ += romof_;
            out_ += "\r\n";
        }
        if (!cloneof_.empty()) {
            out_ += "\tcloneof ";
            out_ += cloneof_;
            out_ += "\r\n";
        }
        for (const std::string& device : deviceRefs_) {
            out_ += "\tdevice_ref ";
            out_ += device;
            out_ += "\r\n";
            hasDeviceRefs_ = true;
        }
        WriteSamples();
        out_ += roms_;
        out_ += disks_;
        out_ += ")\r\n";
        if (trimmedName_) {
            trimmed_.push_back({begin, out_.size(), flaws_.size() - 1});
        }
    }

  public:
    // Once the whole listing is read: a device_ref to a device without ROMs (which has no block)
    // becomes the device_refs of that device, followed as deep as they go, each set's names
    // once. A device_ref to a name the listing lacks stays, for the database to tell.
    void ExpandDeviceRefs() {
        if (!hasDeviceRefs_) {
            return;
        }
        std::string expanded;
        expanded.reserve(out_.size());
        std::unordered_set<std::string> written;  // the device_refs of the set in hand
        std::string_view text = out_;
        while (!text.empty()) {
            const std::size_t end = text.find("\r\n");
            const std::size_t next = end == std::string_view::npos ? text.size() : end + 2;
            const std::string_view line = text.substr(0, next);
            text.remove_prefix(next);
            constexpr std::string_view kRef = "\tdevice_ref ";
            if (!line.starts_with(kRef)) {
                written.clear();
                expanded += line;
                continue;
            }
            const std::string name(line.substr(kRef.size(), line.size() - kRef.size() - 2));
            if (!romlessDevices_.contains(name)) {
                if (written.insert(name).second) {
                    expanded += line;
                }
                continue;
            }
            for (const std::string& device : DevicesWithRoms(name)) {
                if (written.insert(device).second) {
                    expanded += kRef;
                    expanded += device;
                    expanded += "\r\n";
                }
            }
        }
        out_ = std::move(expanded);
    }

  private:
    // The names a device_ref to `name` stands for: itself, unless it is a device without ROMs,
    // whose own device_refs then stand in its place (a loop of them ends where it began).
    std::vector<std::string> DevicesWithRoms(const std::string& name) const {
        std::vector<std::string> found;
        std::unordered_set<std::string> seen{name};
        std::vector<std::string> pending{name};
        while (!pending.empty()) {
            const std::string at = std::move(pending.back());
            pending.pop_back();
            const auto romless = romlessDevices_.find(at);
            if (romless == romlessDevices_.end()) {
                found.push_back(at);
                continue;
            }
            for (auto it = romless->second.rbegin(); it != romless->second.rend(); ++it) {
                if (seen.insert(*it).second) {
                    pending.push_back(*it);
                }
            }
        }
        return found;
    }

    xmlParserCtxtPtr context_ = nullptr;
    std::string& out_;
    std::vector<FlawedSetName>& flaws_;
    std::vector<TrimmedBlock> trimmed_;
    bool trimmedName_ = false;
    OpenElement open_[2];
    const bool* inputEnded_ = nullptr;
    std::string failure_;
    int failureCode_ = 0;
    int lineOffset_ = 0;
    int depth_ = 0;
    bool inMachine_ = false;
    bool keep_ = false;
    bool bios_ = false;
    bool device_ = false;
    bool hasDeviceRefs_ = false;
    bool hasDescription_ = false;
    bool inDescription_ = false;
    std::string name_;
    std::string romof_;
    std::string cloneof_;
    std::string sampleof_;
    std::vector<std::string> samples_;
    std::string description_;
    std::string roms_;
    std::string disks_;
    std::vector<std::string> deviceRefs_;
    std::unordered_map<std::string, std::vector<std::string>> romlessDevices_;
};

// The events of SaxEventsOf, and this one, called once the document type declaration has been read.
// The listing's internal DTD gives defaults for attributes (status "good", isbios "no", ...) that
// libxml2 would otherwise look up for every element and attribute of the file; an attribute that is
// not there reads as its default here anyway, so the tables of defaults are dropped.
void OnDtdRead(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (parser->attsDefault != nullptr) {
        xmlHashFree(parser->attsDefault, xmlHashDefaultDeallocator);
        parser->attsDefault = nullptr;
    }
    if (parser->attsSpecial != nullptr) {
        xmlHashFree(parser->attsSpecial, nullptr);
        parser->attsSpecial = nullptr;
    }
}

xmlSAXHandler ListingEvents() {
    xmlSAXHandler events = SaxEventsOf<ListingBuilder>();
    events.externalSubset = OnDtdRead;
    return events;
}

// Feeds the parser from memory in the pieces it asks for.
struct MemoryInput {
    std::string_view rest;
    bool ended = false;  // the last byte has been given
};

int ReadMemory(void* context, char* buffer, int length) {
    auto& input = *static_cast<MemoryInput*>(context);
    const std::size_t count = std::min(input.rest.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, input.rest.data(), count);
    input.rest.remove_prefix(count);
    input.ended = input.rest.empty();
    return static_cast<int>(count);
}

}  // namespace

bool LooksLikeXml(std::string_view buffer) {
    if (buffer.substr(0, 3) == "\xEF\xBB\xBF") {
        buffer.remove_prefix(3);
    }
    const auto first = std::find_if_not(buffer.begin(), buffer.end(), IsListingBlank);
    return first != buffer.end() && *first == '<';
}

namespace {

// One pass of the parser over what `read` gives from `input`, which sets `ended` once it has
// given its last byte. False with `error` (and `code`, libxml2's code of the first error) when
// it is not a well-formed listing.
bool ParseListing(xmlInputReadCallback read, void* input, const bool* ended, int lineOffset,
                  ConvertedListing& converted, std::string& error, int& code) {
    converted.text.clear();
    converted.flawedNames.clear();
    code = 0;
    ListingBuilder builder(converted);
    builder.SetLineOffset(lineOffset);
    builder.SetInputEnded(ended);
    xmlSAXHandler events = ListingEvents();
    std::unique_ptr<xmlParserCtxt, XmlContextFree> context(
        xmlCreateIOParserCtxt(&events, nullptr, read, nullptr, input, XML_CHAR_ENCODING_NONE));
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
        code = builder.FailureCode();
        converted.text.clear();
        converted.flawedNames.clear();
        return false;
    }
    builder.DropTakenTrimmedNames();
    builder.ExpandDeviceRefs();
    return true;
}

bool ParseListing(std::string_view xml, int lineOffset, ConvertedListing& converted,
                  std::string& error, int& code) {
    MemoryInput input{xml};
    return ParseListing(ReadMemory, &input, &input.ended, lineOffset, converted, error, code);
}

// Feeds the parser from an open file: first what was read of its head, then the rest in the
// pieces the parser asks for. A read error ends the input, and is kept to be told.
struct FileInput {
    int fd;
    std::string_view head;
    int readError = 0;
    bool ended = false;  // the file has given its last byte
};

int ReadFile(void* context, char* buffer, int length) {
    auto& input = *static_cast<FileInput*>(context);
    if (!input.head.empty()) {
        const std::size_t count = std::min(input.head.size(), static_cast<std::size_t>(length));
        std::memcpy(buffer, input.head.data(), count);
        input.head.remove_prefix(count);
        return static_cast<int>(count);
    }
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer, static_cast<std::size_t>(length));
        if (got >= 0) {
            input.ended = got == 0;
            return static_cast<int>(got);
        }
        if (errno != EINTR) {
            input.readError = errno;
            return -1;
        }
    }
}

}  // namespace

Result<ConvertedListing> ConvertXmlListing(std::string_view xml) {
    ConvertedListing converted;
    std::string error;
    SetUpLibxml();
    // Blank lines before the XML declaration (which must come first) are passed over; the
    // line numbers of errors still count them.
    int lineOffset = 0;
    xml.remove_prefix(XmlStart(xml, lineOffset));
    int code = 0;
    if (ParseListing(xml, lineOffset, converted, error, code)) {
        return converted;
    }
    // A "&" that starts no reference (some DAT files have one in a title) is the character
    // itself; any other fault stays an error.
    if (code != XML_ERR_NAME_REQUIRED && code != XML_ERR_ENTITYREF_SEMICOL_MISSING) {
        return Failure{error};
    }
    int firstLine = 0;
    std::size_t count = 0;
    const std::string fixed = EscapeBareAmpersands(xml, firstLine, count);
    std::string secondError;
    if (count == 0 || !ParseListing(fixed, lineOffset, converted, secondError, code)) {
        return Failure{error};  // the first error is the one to tell
    }
    converted.warning = "line " + std::to_string(firstLine + lineOffset) +
                        ": a \"&\" that starts no entity was read as the character itself" +
                        (count > 1 ? " (and " + std::to_string(count - 1) + " more like it)" : "") +
                        ".";
    return converted;
}

XmlFileResult ConvertXmlFile(int fd, std::string_view head, ConvertedListing& converted,
                             std::string& error) {
    error.clear();
    SetUpLibxml();
    int lineOffset = 0;
    FileInput input{fd, head.substr(XmlStart(head, lineOffset))};
    int code = 0;
    if (ParseListing(ReadFile, &input, &input.ended, lineOffset, converted, error, code)) {
        return XmlFileResult::Converted;
    }
    if (input.readError != 0) {
        error = std::strerror(input.readError);
        return XmlFileResult::Unreadable;
    }
    // A bare "&" asks for a second pass over the whole text with it escaped: the caller reads
    // the file into memory for ConvertXmlListing. Any other fault is the answer.
    const bool bareAmpersand =
        code == XML_ERR_NAME_REQUIRED || code == XML_ERR_ENTITYREF_SEMICOL_MISSING;
    return bareAmpersand ? XmlFileResult::NeedsWholeText : XmlFileResult::Refused;
}

}  // namespace sw
