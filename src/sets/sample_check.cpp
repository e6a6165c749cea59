/*
 * Sorts the samples of a set into found and missing, noting for each found one the file or zip
 * entry that holds it. The set's zips are listed once, before the search, so trying a sample
 * touches the disk only for loose files. The listings are matched to the sample folders by index,
 * so both must keep the same order.
 */
#include "sets/sample_check.h"

#include "base/file_system.h"
#include "base/regular_file.h"
#include "zip/central_directory.h"

namespace sw {

namespace {

// The file entries of one zip, or none when it is absent or cannot be read.
std::vector<std::string> ZipEntryNames(const std::string& path) {
    std::vector<std::string> names;
    Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file.ok()) {
        return names;
    }
    std::vector<ZipDirEntry> entries;
    std::vector<unsigned char> buffer;
    if (!ReadCentralDirectory(file.value().fd.get(), file.value().size, entries, buffer)) {
        return names;
    }
    for (const ZipDirEntry& entry : entries) {
        if (!entry.FileName.empty() && entry.FileName.back() != '/') {
            names.push_back(entry.FileName);
        }
    }
    return names;
}

// The set's zip in each sample folder, read once.
class SetZips {
  public:
    SetZips(const std::string& setName, const StringList& samplePaths) {
        for (const std::string& folder : samplePaths) {
            // An absent or unreadable zip still adds an empty list, which keeps the indexes in
            // step with the folders. The path is plainly joined, so each folder must end in its
            // separator.
            zips_.push_back(ZipEntryNames(folder + setName + ".zip"));
        }
    }
    // The entry of the zip in folder `index` named `fileName` in any letter case, or "".
    std::string Find(std::size_t index, const std::string& fileName) const {
        for (const std::string& entry : zips_[index]) {
            if (EqualsNoCase(entry, fileName)) {
                // The stored spelling is returned, not the one asked for, because the entry is
                // later looked up in the zip by its exact name.
                return entry;
            }
        }
        return "";
    }

  private:
    std::vector<std::vector<std::string>> zips_;
};

bool FindSample(const std::string& sample, const SampleSet& set, const StringList& samplePaths,
                const SetZips& zips, SamplePlace& place) {
    // The extension is the outer loop: with two folders, a .flac in the second is taken before a
    // .wav in the first. Within one folder the loose file comes before the zip.
    for (const char* extension : {".flac", ".wav"}) {
        const std::string fileName = sample + extension;
        for (std::size_t i = 0; i < samplePaths.size(); ++i) {
            const std::string loose = samplePaths[i] + set.name + "/" + fileName;
            if (IsRegularFile(loose)) {
                place = {sample, fileName, loose, ""};
                return true;
            }
            if (std::string entry = zips.Find(i, fileName); !entry.empty()) {
                place = {sample, fileName, samplePaths[i] + set.name + ".zip", std::move(entry)};
                return true;
            }
        }
    }
    return false;
}

}  // namespace

SampleVerdict CheckSampleSet(const SampleSet& set, const StringList& samplePaths) {
    SampleVerdict verdict;
    const bool safeSet = IsSafeName(set.name);
    // With an unsafe set name the folder list is left empty, so no path is built from that name;
    // the test in the loop then puts every sample among the missing.
    const SetZips zips(safeSet ? set.name : std::string(), safeSet ? samplePaths : StringList());
    for (const std::string& sample : set.samples) {
        SamplePlace place;
        if (safeSet && IsSafeName(sample) && FindSample(sample, set, samplePaths, zips, place)) {
            verdict.found.push_back(std::move(place));
        } else {
            verdict.missing.push_back(sample);
        }
    }
    return verdict;
}

}  // namespace sw
