#pragma once

// The zips a rebuild plans to write, as MAME will see them in New ROMs: the block's own planned
// zips and CHDs, the zips of the sets committed before it (its BIOS and devices), and, for a set
// this run does not rebuild, the source folders as they lie.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sets/check_env.h"
#include "sets/file_view.h"
#include "sets/found_chd.h"
#include "sets/output_writer.h"

namespace sw {

class PlanView : public FileView {
  public:
    // `rebuilt`: the names of the sets the run rebuilds (null: every set is); `sources`: what
    // stands in the source folders, for the others.
    PlanView(const std::vector<PlannedZip>& plan, const CommittedZips* committed,
             const std::unordered_set<std::string>* rebuilt, FileView& sources);

    // The CHD `chd` will stand at `target` ("SET/NAME.chd" below New ROMs).
    void AddChd(const std::string& target, const FoundChd& chd);

    // From now on only the planned zip and CHD folder of `set` are seen, as in a folder that
    // holds them alone: the way a zip that holds everything its machine needs is judged. MAME
    // still looks along the whole search path; every other place of it is empty. "" sees all.
    void SeeAlone(std::string set) { alone_ = std::move(set); }

    std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) override;
    std::optional<ViewChd> OpenChd(std::string_view set, std::string_view diskName) override;

  private:
    struct Entry {
        std::string name;
        RomLine rom;
    };
    const std::vector<Entry>* ZipOf(const std::string& set) const;
    bool Rebuilt(const std::string& set) const;
    bool Hidden(const std::string& set) const { return !alone_.empty() && set != alone_; }

    std::unordered_map<std::string, std::vector<Entry>> planned_;
    const CommittedZips* committed_;
    const std::unordered_set<std::string>* rebuilt_;
    FileView& sources_;
    std::unordered_map<std::string, ViewChd> chds_;
    mutable std::unordered_map<std::string, std::vector<Entry>> committedEntries_;
    std::string alone_;
};

}  // namespace sw
