#pragma once

// The source folders as MAME sees them, for a scan's audit: SET/NAME loose files, SET.zip under
// its exact name, SET/NAME.chd. What cannot be read is named in the read warnings.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "folders/rom_paths.h"
#include "sets/file_view.h"
#include "sets/rom_match.h"
#include "sources/read_warnings.h"
#include "sources/scan_cache.h"
#include "zip/chd_integrity.h"
#include "zip/zip_component.h"

namespace sw {

class SourceView : public FileView {
  public:
    // `folders` each end in "/". With `readData` (a full check), each entry the audit takes is
    // read through and must have its directory's CRC-32, or it counts as damaged. Each CHD the
    // audit takes must pass `chdCheck`, or it counts as absent (and is named in the warnings).
    // Once `cancel` is cancelled, reading an entry throws Cancellation. With a `cache`, a file
    // whose key it knows is not read again (what it says gives the same views and warnings),
    // and what is read is recorded there.
    SourceView(const StringList& folders, ZipComponent& zip, FileFinder& finder,
               ReadWarnings& warnings, bool readData, ChdCheck chdCheck,
               const CancelToken* cancel = nullptr, ScanCache* cache = nullptr);

    std::optional<ViewFile> OpenRom(std::string_view set, const RomLine& rom) override;
    std::optional<ViewChd> OpenChd(std::string_view set, std::string_view diskName) override;

    // True when a readable SET.zip stands in a source folder (read once, for the audit too).
    bool HasZip(const std::string& set);

    // The zips that stand in a source folder under a set's name in another letter case, which
    // MAME does not open, met so far.
    const std::set<std::string>& OtherCaseZips() const { return otherCase_; }

  private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint64_t size;
        std::size_t index;
        bool unreadable;
    };
    struct Zip {
        bool present = false;  // a zip that could be read stands there
        std::vector<Entry> entries;
        std::vector<EntryKey> keys;            // the entries as MAME picks among them
        std::map<std::size_t, bool> verified;  // entry index: its bytes have its CRC-32
        std::optional<FileKey> key;            // what the cache knows it by
    };

    const Zip& ZipAt(const std::string& path, const std::string& set);
    bool ZipFromCache(const std::string& path, const std::string& set, Zip& zip);
    void TakeEntries(const std::string& path, const ZipRecord& record, Zip& zip);
    std::optional<FileKey> KeyForCache(const std::string& path, bool& nothingThere);
    bool HasSetFolder(const std::string& folder, const std::string& set);
    std::optional<ViewFile> LooseFile(const std::string& path);
    std::optional<ViewChd> ReadChd(const std::string& path, const std::string& set);
    std::optional<ViewFile> FromZip(const std::string& path, const std::string& set,
                                    const RomLine& rom);
    bool Verified(const std::string& path, Zip& zip, const Entry& entry);
    void NoteOtherCase(const std::string& folder, const std::string& zipName);

    const StringList& folders_;
    ZipComponent& zip_;
    FileFinder& finder_;
    ReadWarnings& warnings_;
    bool readData_;
    ChdCheck chdCheck_;
    const CancelToken* cancel_;
    ScanCache* cache_;
    std::unordered_map<std::string, Zip> zips_;
    std::unordered_map<std::string, std::optional<ViewFile>> looseFiles_;
    std::unordered_map<std::string, bool> setFolders_;  // set folder: loose files may be in it
    std::unordered_map<std::string, std::optional<ViewChd>> chds_;
    std::set<std::string> otherCase_;
};

}  // namespace sw
