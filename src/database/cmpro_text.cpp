#include "database/cmpro_text.h"

#include <cstring>

#include "base/text.h"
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
            }
        }
    }
    return false;
}

// The tokens of CMPro text: words, quoted strings and parentheses.
struct Token {
    enum class Kind { Word, Quoted, Open, Close, End };
    Kind kind = Kind::End;
    std::string text;
};

class Tokenizer {
  public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    Token Next() {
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
    std::size_t pendingCloses_ = 0;
    bool pendingOpen_ = false;
};

bool IsValue(const Token& token) {
    return token.kind == Token::Kind::Word || token.kind == Token::Kind::Quoted;
}

class Normaliser {
  public:
    Normaliser(std::string_view text, std::string& out) : tokens_(text), out_(out) {}

    std::size_t Run() {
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
            token = tokens_.Next();
            if (token.kind != Token::Kind::Open) {
                continue;  // a word without a block: look at what follows it afresh
            }
            if (keyword == "game" || keyword == "machine") {
                ReadSet("game (\r\n");
            } else if (keyword == "resource") {
                ReadSet("resource (\r\n");
            } else {
                SkipBlock();
            }
            token = tokens_.Next();
        }
        return sets_;
    }

  private:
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
    template <typename OnPair, typename OnBlock>
    void ReadPairs(OnPair onPair, OnBlock onBlock) {
        for (Token key = tokens_.Next();;) {
            if (key.kind == Token::Kind::End || key.kind == Token::Kind::Close) {
                break;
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

    void ReadSet(const char* start) {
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
        ReadPairs(
            [&](const Token& key, Token& value) {
                if (key.kind != Token::Kind::Word) {
                    return;
                }
                if (key.text == "name" && !hasName) {
                    name = std::move(value.text);
                    hasName = true;
                } else if (key.text == "description" && !hasDescription) {
                    description = std::move(value.text);
                    hasDescription = true;
                } else if (key.text == "romof" && !hasRomof) {
                    romof = std::move(value.text);
                    hasRomof = true;
                } else if (key.text == "cloneof" && !hasCloneof) {
                    cloneof = std::move(value.text);
                    hasCloneof = true;
                } else if (key.text == "device_ref" && IsListingSetName(value.text)) {
                    deviceRefs += "\tdevice_ref " + value.text + "\r\n";
                }
            },
            [&](const Token& key) {
                if (key.text == "rom" && key.kind == Token::Kind::Word) {
                    ReadRom(roms);
                } else if (key.text == "disk" && key.kind == Token::Kind::Word) {
                    ReadDisk(disks);
                } else {
                    SkipBlock();
                }
            });
        // A name written with a blank at its end ("SWAT Police ") names the set without it: a
        // name line cannot hold such a blank.
        name = std::string(TrimBlanks(name));
        romof = std::string(TrimBlanks(romof));
        cloneof = std::string(TrimBlanks(cloneof));
        if (!IsListingSetName(name) || (hasRomof && !IsListingSetName(romof)) ||
            (hasCloneof && !IsListingSetName(cloneof))) {
            return;
        }
        out_ += start;
        out_ += "\tname ";
        out_ += name;
        out_ += "\r\n";
        if (hasDescription) {
            out_ += "\tdescription ";
            AppendListingQuoted(out_, description);
            out_ += "\r\n";
        }
        if (hasRomof) {
            out_ += "\tromof ";
            out_ += romof;
            out_ += "\r\n";
        }
        if (hasCloneof) {
            out_ += "\tcloneof ";
            out_ += cloneof;
            out_ += "\r\n";
        }
        out_ += deviceRefs;
        out_ += roms;
        out_ += disks;
        out_ += ")\r\n";
        ++sets_;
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

    Tokenizer tokens_;
    std::string& out_;
    std::size_t sets_ = 0;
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

std::size_t NormaliseCmproText(std::string_view text, std::string& out) {
    out.clear();
    if (StartsWith(text, "\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    out.reserve(text.size() / 2);
    const std::size_t sets = Normaliser(text, out).Run();
    if (sets == 0) {
        out.clear();
    }
    return sets;
}

}  // namespace sw
