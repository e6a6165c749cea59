// The names of the sets that a run's report lists as missing, read from "Missing Games.txt".

#include <string>
#include <string_view>
#include <vector>

#include "output_audit.h"

namespace sw::support {

namespace {

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > pos)
            words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

std::vector<std::string> ReportedMissingSets(std::string_view reportText) {
    // Each group's list starts after its column heading and its rule, and ends at an empty
    // line. The Classic lines are "parent  name  description", the NeoGeo ones "name
    // description"; names hold no blanks.
    std::vector<std::string> sets;
    enum { Outside, Rule, Classic, NeoGeo } state = Outside;
    bool classicList = false;
    std::size_t pos = 0;
    while (pos < reportText.size()) {
        std::size_t end = reportText.find('\n', pos);
        if (end == std::string_view::npos)
            end = reportText.size();
        const std::string_view line = WithoutLineEnd(reportText.substr(pos, end - pos));
        pos = end + 1;
        const std::vector<std::string_view> words = Words(line);
        switch (state) {
            case Outside:
                if (line == "Parent:   Missing:  Description:" ||
                    line == "Missing:  Description:") {
                    classicList = line.starts_with("Parent");
                    state = Rule;
                }
                break;
            case Rule:
                state = classicList ? Classic : NeoGeo;
                break;
            case Classic:
            case NeoGeo:
                if (words.empty()) {
                    state = Outside;
                } else if (state == NeoGeo) {
                    sets.emplace_back(words[0]);
                } else if (words.size() >= 2) {
                    sets.emplace_back(words[1]);
                }
                break;
        }
    }
    return sets;
}

}  // namespace sw::support
