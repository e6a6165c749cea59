// The moves of a put into collection, planned as a value before anything moves.

#include "run/apply_plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>

#include "base/text.h"
#include "folders/apply_moves.h"
#include "folders/durable_copy.h"

namespace sw {

namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device of the nearest folder at or above `path` that exists.
dev_t DeviceOf(std::string path) {
    while (!path.empty()) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            return info.st_dev;
        }
        if (path == "/") {
            break;
        }
        if (path.back() == '/') {
            path.pop_back();
        }
        path = FolderOf(path);
    }
    return 0;
}

// The folder part of a path below a folder: "" or "sub/".
std::string FolderBelow(const std::string& relative) {
    const std::size_t slash = relative.find_last_of('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash + 1);
}

// The files below `root`, as paths below it, sorted; links are taken as files, never followed.
std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        const bool folder = entry.is_directory(error) && !entry.is_symlink(error);
        if (!folder && !IsScratchCopyName(entry.path().filename().string())) {
            files.push_back(fs::relative(entry.path(), root, error).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The moves being planned, with what the folders hold as the steps planned so far leave them.
class Planner {
  public:
    explicit Planner(const ApplyPlanInput& input) : input_(input) {}

    void PutIn(const OutputPlace& place, const std::string& relative) {
        const std::string from = place.from + relative;
        const std::string to = place.to + relative;
        if (!taken_.count(to) && SameFileContent(from, to)) {
            ++plan_.alreadyInPlace;
            return;
        }
        // The file of this very name is replaced in one step where the three folders are on
        // one file system, so that its name never stands empty; the others go aside first.
        std::string replaced;
        for (const std::string& name : NamesLike(to)) {
            const std::string aside = input_.backupDir + FolderBelow(relative) + name;
            if (name == NameOf(to) && OneFileSystem({from, to, aside})) {
                replaced = aside;
            } else {
                Step(FolderOf(to) + name, aside);
            }
            ++plan_.replaced;
        }
        if (relative == NameOf(relative)) {  // a zip: none of its name in the other folders
            for (std::size_t i = 0; i < input_.otherFolders.size(); ++i) {
                const std::string other = input_.otherFolders[i] + relative;
                for (const std::string& name : NamesLike(other)) {
                    Step(FolderOf(other) + name,
                         input_.backupDir + OtherFolderInBackup(i + 1) + name);
                    ++plan_.replaced;
                }
            }
        }
        if (replaced.empty()) {
            Step(from, to);
        } else {
            plan_.steps.push_back({StepKind::Replace, from, to, replaced});
            moved_.insert({from, to});
            taken_.insert({to, replaced});
        }
        ++plan_.placed;
    }

    // A file that goes into the backup with nothing in its place, unless a step moves it
    // already.
    void Aside(const ApplyPlanInput::Aside& aside) {
        if (!moved_.count(aside.path)) {
            Step(aside.path, input_.backupDir + aside.inBackup);
            ++plan_.putAside;
        }
    }

    ApplyPlan Take() { return std::move(plan_); }

  private:
    static bool OneFileSystem(std::initializer_list<std::string> paths) {
        const dev_t device = DeviceOf(FolderOf(*paths.begin()));
        return std::all_of(paths.begin(), paths.end(), [device](const std::string& path) {
            return DeviceOf(FolderOf(path)) == device;
        });
    }

    void Step(const std::string& from, const std::string& to) {
        const bool oneFileSystem = DeviceOf(FolderOf(from)) == DeviceOf(FolderOf(to));
        plan_.steps.push_back({oneFileSystem ? StepKind::Move : StepKind::CopyMove, from, to});
        moved_.insert(from);
        taken_.insert(to);
    }

    // The names in the folder of `path` that are its name in any letter case and have not
    // been moved away.
    std::vector<std::string> NamesLike(const std::string& path) {
        const std::string folder = FolderOf(path);
        auto [listed, fresh] = listings_.try_emplace(folder);
        if (fresh) {
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
                listed->second.push_back(entry.path().filename().string());
            }
            std::sort(listed->second.begin(), listed->second.end());
        }
        std::vector<std::string> names;
        const std::string wanted = LowerAscii(NameOf(path));
        for (const std::string& name : listed->second) {
            if (LowerAscii(name) == wanted && !moved_.count(folder + name)) {
                std::error_code error;
                if (!fs::is_directory(fs::symlink_status(folder + name, error))) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }

    const ApplyPlanInput& input_;
    ApplyPlan plan_;
    std::set<std::string> moved_;  // paths a step takes a file from
    std::set<std::string> taken_;  // paths a step puts a file at
    std::map<std::string, std::vector<std::string>> listings_;
};

}  // namespace

std::string OtherFolderInBackup(std::size_t index) {
    return "source folder " + std::to_string(index) + "/";
}

Result<ApplyPlan> PlanApply(const ApplyPlanInput& input) {
    Planner planner(input);
    for (const OutputPlace& place : input.places) {
        for (const std::string& relative : FilesBelow(place.from)) {
            planner.PutIn(place, relative);
        }
    }
    for (const ApplyPlanInput::Aside& aside : input.putAside) {
        planner.Aside(aside);
    }
    ApplyPlan plan = planner.Take();
    if (Result<void> checked = CheckPlan(plan.steps); !checked) {
        return checked.failure();
    }
    return plan;
}

}  // namespace sw
