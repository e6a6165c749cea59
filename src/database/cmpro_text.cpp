#include "database/cmpro_text.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "database/listing_end.h"
#include "database/xml_listing.h"

namespace sw {

namespace {

bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Two blanks in a row, or a TAB, between the words of a rom line (outside a quoted name).
bool HasUnevenBlanks(std::string_view words) {
    if (words.find('\t') == std::string_view::npos && words.find("  ") == std::string_view::npos) {
        return false;  // the usual case, found without a byte loop
    }
    bool quoted = false;
    char last = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        if (quoted) {
            if (c == '\\' && i + 1 < words.size()) {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\t' || (c == ' ' && last == ' ')) {
            return true;
        }
        last = quoted ? 0 : c;
    }
    return false;
}

// The first word of a line that does not begin with a blank: the letters before a blank or
// "(".
std::string_view Keyword(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() &&
           ((line[end] >= 'a' && line[end] <= 'z') || (line[end] >= 'A' && line[end] <= 'Z'))) {
        ++end;
    }
    return line.substr(0, end);
}

bool IsBlockKeyword(std::string_view word) {
    return word == "game" || word == "machine" || word == "resource" || word == "clrmamepro" ||
           word == "emulator";
}

// True when the value of a name, romof or cloneof line cannot be the name as it stands: it ends
// with a blank or holds a TAB (a line of MAME's layout holds the name whole, up to the line's
// end; the converter reads such a name and tells of it).
bool IsFlawedNameValue(std::string_view value) {
    return value.find('\t') != std::string_view::npos || (!value.empty() && value.back() == ' ');
}

// True when the line shows that the text is CMPro text in a layout other than MAME's own: the
// filter would misread it. Lines that are merely unknown to the filter (it drops them) show
// nothing.
bool ShowsOtherLayout(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    if (line.front() == ' ') {
        return true;  // indented with spaces
    }
    if (line.front() != '\t') {
        // A block's first line holds nothing after its "(" in MAME's layout.
        return IsBlockKeyword(Keyword(line)) && line != "game (" && line != "resource (";
    }
    if (line.size() >= 2 && (line[1] == ' ' || line[1] == '\t')) {
        return true;
    }
    if (StartsWith(line, "\trom(") || line == "\trom (" ||
        (StartsWith(line, "\trom ") && (!StartsWith(line, "\trom ( ") || line.back() != ')' ||
                                        HasUnevenBlanks(line.substr(1))))) {
        return true;  // a rom block over several lines, or its words apart unevenly
    }
    if (line.size() >= 2 && line[1] == 'c') {
        return StartsWith(line, "\tcloneof ") && IsFlawedNameValue(line.substr(9));
    }
    for (const std::string_view key : {"\tname", "\tromof", "\tdescription", "\trom"}) {
        if (StartsWith(line, key) && line.size() > key.size()) {
            const char after = line[key.size()];
            if (after == '\t' || after == '(') {
                return true;
            }
            if (after == ' ' && line.size() > key.size() + 1) {
                const char value = line[key.size() + 1];
                if (value == ' ' || value == '\t' || (value == '"' && key != "\tdescription")) {
                    return true;  // blanks before the value, or a quoted name
                }
                const bool name = key == "\tname" || key == "\tromof";
                return name && IsFlawedNameValue(line.substr(key.size() + 1));
            }
        }
    }
    return false;
}

// The tokens of CMPro text: words, quoted strings and parentheses, each with where it stands in
// the text: [begin, end), the quotes of a quoted string included.
struct Token {
    enum class Kind { Word, Quoted, Open, Close, End };
    Kind kind = Kind::End;
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool lineBreak = false;  // a quoted string that ran on over a line break
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    Token Next() {
        tokenBegin_ = at_;
        Token token = Read();
        token.begin = tokenBegin_;
        token.end = at_;
        return token;
    }

    // What the text writes of a name whose key `key` is the first word of its line, as MAME's
    // layout writes it ("\tname NAME"): the rest of the line, after the TABs and the one space
    // that part it from the key; and the text then goes on after that line. "" when the key is
    // not the first on its line, or the rest holds a parenthesis or a quote (other pairs of the
    // block stand on the line), and the text goes on after the value.
    std::string_view RestOfNameLine(const Token& key) {
        std::size_t start = key.begin;
        while (start > 0 && (text_[start - 1] == ' ' || text_[start - 1] == '\t')) {
            --start;
        }
        if (start > 0 && text_[start - 1] != '\n' && text_[start - 1] != '\r') {
            return {};
        }
        std::size_t from = key.end;
        while (from < text_.size() && text_[from] == '\t') {
            ++from;
        }
        from += from < text_.size() && text_[from] == ' ' ? 1 : 0;
        const std::size_t lineEnd = std::min(text_.find_first_of("\r\n", from), text_.size());
        const std::string_view rest = text_.substr(from, lineEnd - from);
        if (rest.find_first_of("()\"") != std::string_view::npos || pendingCloses_ > 0 ||
            pendingOpen_) {
            return {};
        }
        at_ = std::max(at_, lineEnd);
        return rest;
    }

    // The text between the quotes of a quoted token as the file writes it (its line breaks
    // kept, its escapes not undone).
    std::string_view Written(const Token& token) const {
        const std::size_t from = token.begin + 1;
        const std::size_t end =
            token.end > from && text_[token.end - 1] == '"' ? token.end - 1 : token.end;
        return text_.substr(from, end - from);
    }

  private:
    Token Read() {
        if (pendingCloses_ > 0) {
            --pendingCloses_;
            return {Token::Kind::Close, ")"};
        }
        if (pendingOpen_) {
            pendingOpen_ = false;
            return {Token::Kind::Open, "("};
        }
        while (at_ < text_.size() && IsBlankByte(text_[at_])) {
            ++at_;
        }
        tokenBegin_ = at_;
        if (at_ >= text_.size()) {
            return {};
        }
        if (text_[at_] == '"') {
            return Quoted();
        }
        const std::size_t begin = at_;
        while (at_ < text_.size() && !IsBlankByte(text_[at_])) {
            ++at_;
        }
        const std::string_view word = text_.substr(begin, at_ - begin);
        // A keyword glued to its block's "(" ("rom(name"): the rest of the word is read next.
        const std::size_t open = word.find('(');
        if (open != std::string_view::npos && open > 0 && IsKeyword(word.substr(0, open))) {
            at_ = begin + open + 1;
            pendingOpen_ = true;
            return {Token::Kind::Word, std::string(word.substr(0, open))};
        }
        return Word(word);
    }

  private:
    // A quoted string with backslash escapes of the quote and the backslash; it ends at its
    // closing quote. It runs on over a line break, which it holds as one blank, unless the next
    // line starts an entry of its own (see StartsAnEntry): then the quote was left open, and
    // the string ends with its line.
    Token Quoted() {
        Token token{Token::Kind::Quoted, {}};
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                break;
            }
            if (c == '\r' || c == '\n') {
                const std::size_t next = at_ + (text_.compare(at_, 2, "\r\n") == 0 ? 2 : 1);
                if (StartsAnEntry(text_.substr(next))) {
                    break;
                }
                token.text += ' ';
                token.lineBreak = true;
                at_ = next;
                continue;
            }
            if (c == '\\' && at_ + 1 < text_.size() &&
                (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) {
                token.text += text_[at_ + 1];
                at_ += 2;
                continue;
            }
            token.text += c;
            ++at_;
        }
        return token;
    }

    // True when `line` (the text from the start of a line on) begins, after its blanks, with
    // what ends a block or begins an entry of a DAT: a ")", a keyword or key followed by a
    // blank or "(", or nothing (an empty line). A title or name that runs on never does.
    static bool StartsAnEntry(std::string_view line) {
        std::size_t at = 0;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        if (at == line.size() || line[at] == ')' || line[at] == '\r' || line[at] == '\n') {
            return true;
        }
        const std::string_view word = Keyword(line.substr(at));
        const std::size_t after = at + word.size();
        return after < line.size() && (IsBlankByte(line[after]) || line[after] == '(') &&
               (IsKeyword(word) || IsEntryKey(word));
    }

    // The keys of a set's and a ROM's pairs.
    static bool IsEntryKey(std::string_view word) {
        for (const std::string_view key :
             {"name", "description", "romof", "cloneof", "sampleof", "year", "manufacturer", "size",
              "crc", "md5", "sha1", "merge", "flags", "status", "region", "offs"}) {
            if (word == key) {
                return true;
            }
        }
        return false;
    }

    // A keyword of a block (the top-level ones and those inside a set).
    static bool IsKeyword(std::string_view word) {
        return IsBlockKeyword(word) || word == "rom" || word == "disk" || word == "sample" ||
               word == "biosset" || word == "driver" || word == "chip" || word == "video" ||
               word == "sound" || word == "input" || word == "dipswitch" || word == "header";
    }

    // A word; a parenthesis standing alone, or a ")" that is glued to a word without being
    // part of a pair in it ("00000000)"), is a token of its own.
    Token Word(std::string_view word) {
        if (word == "(") {
            return {Token::Kind::Open, "("};
        }
        if (word == ")") {
            return {Token::Kind::Close, ")"};
        }
        std::size_t opens = 0;
        std::size_t closes = 0;
        for (const char c : word) {
            opens += c == '(' ? 1 : 0;
            closes += c == ')' ? 1 : 0;
        }
        while (!word.empty() && word.back() == ')' && closes > opens) {
            word.remove_suffix(1);
            --closes;
            ++pendingCloses_;
        }
        if (word.empty()) {
            --pendingCloses_;
            return {Token::Kind::Close, ")"};
        }
        return {Token::Kind::Word, std::string(word)};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t tokenBegin_ = 0;
    std::size_t pendingCloses_ = 0;
    bool pendingOpen_ = false;
};

bool IsValue(const Token& token) {
    return token.kind == Token::Kind::Word || token.kind == Token::Kind::Quoted;
}

// What a set block gives, as it is read.
struct SetFields {
    std::string name;
    std::string description;
    std::string romof;
    std::string cloneof;
    bool hasName = false;
    bool hasDescription = false;
    bool hasRomof = false;
    bool hasCloneof = false;
    std::string roms;
    std::string disks;
    std::string deviceRefs;
    std::string samples;  // the sampleof and sample lines, as written
    // The name as the text writes it, where it stands, and what is wrong with it.
    std::string written;
    std::size_t nameAt = 0;
    NameFlaw flaw = NameFlaw::None;
};

class Normaliser {
  public:
    Normaliser(std::string_view text, std::string& out) : text_(text), tokens_(text), out_(out) {}

    // Writes the sets; returns how many.
    std::size_t Run() {
        ReadBlocks();
        DropTakenTrimmedBlocks(out_, trimmed_, flaws_);
        for (const FlawedSetName& flaw : flaws_) {
            sets_ -= flaw.taken ? 1 : 0;
        }
        return sets_;
    }

    // The flawed names with their lines, and the line of the set block the text ends inside.
    CmproReading Reading() {
        CmproReading reading;
        LineCounter lines(text_);
        for (std::size_t i = 0; i < flaws_.size(); ++i) {
            flaws_[i].line = lines.LineOf(flawAt_[i]);
        }
        reading.flawedNames = std::move(flaws_);
        reading.unfinishedLine = unfinished_ ? LineCounter(text_).LineOf(unfinishedAt_) : 0;
        return reading;
    }

  private:
    void ReadBlocks() {
        Token token = tokens_.Next();
        while (token.kind != Token::Kind::End) {
            if (token.kind == Token::Kind::Open) {
                SkipBlock();  // a block without a keyword
                token = tokens_.Next();
                continue;
            }
            if (token.kind != Token::Kind::Word) {
                token = tokens_.Next();  // a stray ")" or text between blocks
                continue;
            }
            const std::string keyword = token.text;
            const std::size_t keywordAt = token.begin;
            token = tokens_.Next();
            if (token.kind == Token::Kind::End && IsCutSetKeyword(keyword, keywordAt)) {
                unfinished_ = true;  // the text ends in a set's first line
                unfinishedAt_ = keywordAt;
            }
            if (token.kind != Token::Kind::Open) {
                continue;  // a word without a block: look at what follows it afresh
            }
            if (keyword != "game" && keyword != "machine" && keyword != "resource") {
                SkipBlock();
            } else if (!ReadSet(keyword == "resource" ? "resource (\r\n" : "game (\r\n")) {
                unfinished_ = true;  // the text ends inside the set: it was cut short
                unfinishedAt_ = keywordAt;
            }
            token = tokens_.Next();
        }
    }

    // Passes over the rest of a block whose "(" has been read, nested blocks included.
    void SkipBlock() {
        std::size_t depth = 1;
        while (depth > 0) {
            const Token token = tokens_.Next();
            if (token.kind == Token::Kind::End) {
                return;
            }
            depth += token.kind == Token::Kind::Open ? 1 : 0;
            depth -= token.kind == Token::Kind::Close ? 1 : 0;
        }
    }

    // Walks the key and value pairs of a block whose "(" has been read, up to its ")": each
    // "key value" goes to `onPair`, each "key ( ... )" to `onBlock`, which reads or skips the
    // inner block. A "( ... )" without a key, and a key without a value, are passed over.
    // True when `word`, at `at`, is the text's last (blanks at most after it, on its line) and
    // the start of a keyword that opens a set ("gam", "game "): the text was cut in the set's
    // first line.
    bool IsCutSetKeyword(std::string_view word, std::size_t at) const {
        if (word.empty() ||
            text_.find_first_not_of(" \t", at + word.size()) != std::string_view::npos) {
            return false;
        }
        for (const std::string_view keyword : {"game", "machine", "resource"}) {
            if (keyword.starts_with(word)) {
                return true;
            }
        }
        return false;
    }

    // True when the block's ")" was read, false when the text ended before it.
    template <typename OnPair, typename OnBlock>
    bool ReadPairs(OnPair onPair, OnBlock onBlock) {
        for (Token key = tokens_.Next();;) {
            if (key.kind == Token::Kind::End || key.kind == Token::Kind::Close) {
                return key.kind == Token::Kind::Close;
            }
            if (key.kind == Token::Kind::Open) {
                SkipBlock();
                key = tokens_.Next();
                continue;
            }
            Token value = tokens_.Next();
            if (value.kind == Token::Kind::Open) {
                onBlock(key);
                key = tokens_.Next();
                continue;
            }
            if (!IsValue(value)) {
                key = std::move(value);  // a key without a value
                continue;
            }
            onPair(key, value);
            key = tokens_.Next();
        }
    }

    // Reads a set block whose "(" has been read and writes it, unless its names cannot stand.
    // False when the text ends before the block's ")".
    bool ReadSet(const char* start) {
        SetFields set;
        const bool closed = ReadPairs(
            [&](const Token& key, Token& value) {
                if (key.kind != Token::Kind::Word) {
                    return;
                }
                if (key.text == "name" && !set.hasName) {
                    ReadName(key, value, set);
                } else if (key.text == "description" && !set.hasDescription) {
                    set.description = std::move(value.text);
                    set.hasDescription = true;
                } else if (key.text == "romof" && !set.hasRomof) {
                    set.romof = std::move(value.text);
                    set.hasRomof = true;
                } else if (key.text == "cloneof" && !set.hasCloneof) {
                    set.cloneof = std::move(value.text);
                    set.hasCloneof = true;
                } else if (key.text == "device_ref" && IsListingSetName(value.text)) {
                    set.deviceRefs += "\tdevice_ref " + value.text + "\r\n";
                } else if (key.text == "sampleof" && IsListingSetName(value.text)) {
                    set.samples.insert(0, "\tsampleof " + value.text + "\r\n");
                } else if (key.text == "sample" && !value.text.empty()) {
                    set.samples += "\tsample ";
                    AppendListingValue(set.samples, value.text);
                    set.samples += "\r\n";
                }
            },
            [&](const Token& key) {
                if (key.text == "rom" && key.kind == Token::Kind::Word) {
                    ReadRom(set.roms);
                } else if (key.text == "disk" && key.kind == Token::Kind::Word) {
                    ReadDisk(set.disks);
                } else {
                    SkipBlock();
                }
            });
        if (NamesStand(set)) {
            WriteSet(start, set);
        }
        return closed;
    }

    // The set's name: a quoted one as it is read; an unquoted one that is the first pair of its
    // line, as in MAME's layout, is the rest of the line (see RestOfNameLine), of which blanks
    // at the end, TABs too, count as blanks at the name's end; any other is the one word.
    void ReadName(const Token& key, Token& value, SetFields& set) {
        set.hasName = true;
        set.nameAt = value.begin;
        if (value.kind == Token::Kind::Quoted) {
            set.written = value.lineBreak ? std::string(tokens_.Written(value)) : value.text;
            set.flaw = FlawOf(set.written, value.lineBreak);
            set.name = std::move(value.text);
            return;
        }
        const std::string_view rest = tokens_.RestOfNameLine(key);
        if (rest.empty()) {
            set.written = set.name = std::move(value.text);
            return;
        }
        std::string_view name = rest;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.remove_suffix(1);
        }
        set.written = rest;
        set.flaw = FlawOf(name);
        if (set.flaw == NameFlaw::None && name.size() < rest.size()) {
            set.flaw = NameFlaw::EndBlanks;
        }
        set.name = name;
    }

    // True when the set's names can stand on their lines. A flaw of its name is noted: with
    // blanks at its ends ("SWAT Police ") the set is read without them (noted when it is kept),
    // with a TAB, a line break or another control character it is left out. So is a set whose
    // name or parent no name line can hold (IsListingSetName); a parent loses the blanks at its
    // ends.
    bool NamesStand(SetFields& set) {
        set.name = std::string(TrimBlanks(set.name));
        set.romof = std::string(TrimBlanks(set.romof));
        set.cloneof = std::string(TrimBlanks(set.cloneof));
        const bool stand = IsListingSetName(set.name) &&
                           (!set.hasRomof || IsListingSetName(set.romof)) &&
                           (!set.hasCloneof || IsListingSetName(set.cloneof));
        const bool trimmed = set.flaw == NameFlaw::EndBlanks;
        if (set.flaw != NameFlaw::None && (stand || !trimmed)) {
            flaws_.push_back({0, set.written, set.flaw});
            flawAt_.push_back(set.nameAt);
        }
        return stand && (set.flaw == NameFlaw::None || trimmed);
    }

    void WriteSet(const char* start, const SetFields& set) {
        const std::size_t begin = out_.size();
        out_ += start;
        out_ += "\tname ";
        out_ += set.name;
        out_ += "\r\n";
        if (set.hasDescription) {
            out_ += "\tdescription ";
            AppendListingQuoted(out_, set.description);
            out_ += "\r\n";
        }
        if (set.hasRomof) {
            out_ += "\tromof ";
            out_ += set.romof;
            out_ += "\r\n";
        }
        if (set.hasCloneof) {
            out_ += "\tcloneof ";
            out_ += set.cloneof;
            out_ += "\r\n";
        }
        out_ += set.deviceRefs;
        out_ += set.samples;
        out_ += set.roms;
        out_ += set.disks;
        out_ += ")\r\n";
        ++sets_;
        if (set.flaw == NameFlaw::EndBlanks) {
            trimmed_.push_back({begin, out_.size(), flaws_.size() - 1});
        }
    }

    // A "rom ( ... )" block whose "(" has been read: key and value pairs up to its ")".
    void ReadRom(std::string& roms) {
        std::string name;
        std::string merge;
        std::string size;
        std::string crc;
        bool hasName = false;
        bool nodump = false;
        ReadPairs(
            [&](const Token& key, Token& value) {
                const std::string& k = key.text;
                if (k == "name" && !hasName) {
                    name = std::move(value.text);
                    hasName = true;
                } else if (k == "merge" && merge.empty()) {
                    merge = std::move(value.text);
                } else if (k == "size" && size.empty()) {
                    size = std::move(value.text);
                } else if (k == "crc" && crc.empty()) {
                    crc = std::move(value.text);
                } else if ((k == "flags" || k == "status") && value.text == "nodump") {
                    nodump = true;
                }
            },
            [&](const Token&) { SkipBlock(); });
        if (name.empty() || !IsDecimalText(size)) {
            return;  // a ROM without a name or a size cannot be checked or written
        }
        roms += "\trom ( name ";
        AppendListingValue(roms, name);
        if (!merge.empty()) {
            roms += " merge ";
            AppendListingValue(roms, merge);
        }
        roms += " size ";
        roms += size;
        roms += " crc ";
        AppendListingCrc(roms, nodump ? std::string_view() : std::string_view(crc));
        roms += " )\r\n";
    }

    // A "disk ( ... )" block whose "(" has been read: its name, SHA-1, merge, status and
    // optional values, in the order the XML converter writes them.
    void ReadDisk(std::string& disks) {
        std::string values[5];  // name, sha1, merge, status, optional
        static constexpr const char* kKeys[5] = {"name", "sha1", "merge", "status", "optional"};
        ReadPairs(
            [&](const Token& key, Token& value) {
                for (std::size_t i = 0; i < 5; ++i) {
                    if (key.text == kKeys[i] && values[i].empty()) {
                        values[i] = std::move(value.text);
                    }
                }
                if (key.text == "flags" && value.text == "nodump" && values[3].empty()) {
                    values[3] = "nodump";
                }
            },
            [&](const Token&) { SkipBlock(); });
        if (values[0].empty()) {
            return;
        }
        disks += "\tdisk (";
        for (std::size_t i = 0; i < 5; ++i) {
            if (!values[i].empty()) {
                disks += ' ';
                disks += kKeys[i];
                disks += ' ';
                AppendListingValue(disks, values[i]);
            }
        }
        disks += " )\r\n";
    }

    std::string_view text_;
    Tokenizer tokens_;
    std::string& out_;
    std::size_t sets_ = 0;
    std::vector<FlawedSetName> flaws_;
    std::vector<std::size_t> flawAt_;  // where each flawed name stands in the text
    std::vector<TrimmedBlock> trimmed_;
    bool unfinished_ = false;
    std::size_t unfinishedAt_ = 0;  // the keyword of the set block the text ends inside
};

}  // namespace

bool NeedsCmproNormalising(std::string_view text) {
    if (StartsWith(text, "\xEF\xBB\xBF")) {
        return true;
    }
    // A line ends at CR LF, at LF or at a lone CR, as for the filter.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* line = begin; line < end;) {
        const char* lineEnd = line;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r') {
            ++lineEnd;
        }
        if (ShowsOtherLayout(std::string_view(line, static_cast<std::size_t>(lineEnd - line)))) {
            return true;
        }
        line = lineEnd + (lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n' ? 2 : 1);
    }
    return false;
}

std::size_t NormaliseCmproText(std::string_view text, std::string& out, CmproReading* reading) {
    out.clear();
    if (StartsWith(text, "\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    out.reserve(text.size() / 2);
    Normaliser normaliser(text, out);
    const std::size_t sets = normaliser.Run();
    if (sets == 0) {
        out.clear();
    }
    if (reading != nullptr) {
        *reading = normaliser.Reading();
    }
    return sets;
}

}  // namespace sw
