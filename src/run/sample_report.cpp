// "Missing Samples.txt": the sample sets missing or incomplete, then the samples they lack.

#include "run/sample_report.h"

#include <string>

#include "run/missing_report.h"

namespace sw {

// Counted afresh from `verdicts` on each call, so the figure cannot fall out of step with them; no
// sets at all gives 0.
std::size_t SampleOutcome::CompleteCount() const {
    std::size_t complete = 0;
    for (const SampleVerdict& verdict : verdicts) {
        complete += verdict.Complete() ? 1 : 0;
    }
    return complete;
}

SampleOutcome CheckSamples(const ListInfo& listInfo, const StringList& samplePaths) {
    SampleOutcome outcome;
    outcome.sets = ListSampleSets(listInfo);
    outcome.verdicts.reserve(outcome.sets.size());
    // The verdicts are added in the order of the sets, so that index i means the same set in both
    // vectors; MissingSamplesReport pairs them that way.
    for (const SampleSet& set : outcome.sets) {
        outcome.verdicts.push_back(CheckSampleSet(set, samplePaths));
    }
    return outcome;
}

namespace {

std::string MachinesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " machine" : " machines");
}

}  // namespace

StringList MissingSamplesReport(const SampleOutcome& outcome, bool listSamples) {
    // One verdict for each set keeps this unsigned subtraction from wrapping: 10 sets with 7
    // complete give 3.
    const std::size_t missing = outcome.sets.size() - outcome.CompleteCount();
    const std::string title = "Samples : " + std::to_string(missing) + " of " +
                              std::to_string(outcome.sets.size()) +
                              " sample sets are missing or incomplete.";
    // Parentheses, not braces: they ask for as many dashes as the title has bytes, while braces
    // would be taken as a list of characters.
    const std::string rule(title.size(), '-');
    StringList report{rule, title, rule, ""};
    if (missing > 0) {
        report.push_back("Parent:   Missing:  Description:");
        report.push_back("-------   --------  ------------");
    }
    // Gathered apart while the table is written, since these lines belong after its last row.
    StringList sampleLines;
    for (std::size_t i = 0; i < outcome.sets.size(); ++i) {
        const SampleSet& set = outcome.sets[i];
        const SampleVerdict& verdict = outcome.verdicts[i];
        if (verdict.Complete()) {
            continue;
        }
        // front() relies on the set having at least one machine.
        report.push_back(PadString(set.machines.front(), 8) + "  " + PadString(set.name, 8) + "  " +
                         MachinesText(set.machines.size()));
        if (listSamples) {
            sampleLines.push_back("[" + set.name + "]");
            for (const std::string& sample : verdict.missing) {
                sampleLines.push_back("sample " + sample);
            }
            for (const std::string& machine : set.machines) {
                sampleLines.push_back("machine " + machine);
            }
            sampleLines.push_back("");
        }
    }
    report.push_back("");
    report.push_back("");
    // Empty when no set lacks anything or `listSamples` is off; the report then ends with the two
    // empty lines.
    if (!sampleLines.empty()) {
        const StringList section = MissingRomsSection(sampleLines);
        report.insert(report.end(), section.begin(), section.end());
    }
    return report;
}

std::string SampleSetsFigure(const SampleOutcome& outcome) {
    return std::to_string(outcome.CompleteCount()) + " of " + std::to_string(outcome.sets.size()) +
           " complete";
}

}  // namespace sw
