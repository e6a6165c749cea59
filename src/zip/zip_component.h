#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct zip;  // libzip's archive handle (zip_t)

namespace sw {

// One entry of a zip's central directory.
struct ZipDirEntry {
    std::string FileName;  // stored name; a folder entry ends in "/"
    std::uint32_t CRC32 = 0;
    std::uint64_t UncompressedSize = 0;
};

// The program's zip component: lists a zip's central directory, extracts entries flat into a
// folder, and adds files to a zip at a compression level. It runs unattended: no error escapes
// and nothing is shown. Source zips are opened read-only and never changed.
class ZipComponent {
  public:
    ZipComponent();
    ~ZipComponent();
    ZipComponent(const ZipComponent&) = delete;
    ZipComponent& operator=(const ZipComponent&) = delete;

    // Assigning a path reads that zip's central directory into ZipContents(). A missing or
    // unreadable zip gives an empty listing and is forgotten (ZipFilename() is then empty, and
    // an extraction does nothing).
    void SetZipFilename(const std::string& path);
    const std::string& ZipFilename() const { return zipFilename_; }
    const std::vector<ZipDirEntry>& ZipContents() const { return contents_; }

    // Extract: names in FSpecArgs are stored names; all entries when it is empty.
    // Add: names in FSpecArgs are paths of files to store.
    // Emptied after each operation.
    std::vector<std::string> FSpecArgs;

    // The folder that Extract writes into, ending in "/".
    std::string ExtrBaseDir;

    // Compression level of Add: 0 stores, 1-9 deflate.
    int AddCompLevel = 5;

    // Called now and then during long extractions and compressions, so that a window can
    // handle pending input.
    std::function<void()> OnProgress;

    // Extracts the entries named in FSpecArgs (all when empty) of the current zip into
    // ExtrBaseDir, each under the lower-cased last component of its stored name. A file that is
    // already there is never overwritten. An entry whose last component is empty, "." or ".."
    // is never extracted; an entry whose data is damaged leaves no file.
    void Extract();

    // Stores the files named in FSpecArgs in the zip set by SetOutputZip (created when missing)
    // under their bare file names, in FSpecArgs order, at AddCompLevel. A named file that does
    // not exist (or is not a regular file) is skipped, as is a second file of the same bare
    // name; when no file remains nothing is written. Returns false when the zip could not be
    // written.
    bool Add();

    // Sets the path of the zip that Add writes, without reading anything. Add writes only to a
    // zip named this way; after SetZipFilename (a source zip) it writes nothing.
    void SetOutputZip(const std::string& path);

  private:
    struct Archive;
    void Close();
    bool OpenForExtraction();
    bool SameEntry(std::size_t index) const;
    bool ExtractEntry(std::size_t index, const std::string& target, std::uint64_t& sinceProgress);
    bool CopyEntryData(std::size_t index, int out, std::uint64_t& sinceProgress);
    bool WriteZip(const std::vector<std::string>& files);
    bool AddFile(struct zip* zip, const std::string& path);

    std::string zipFilename_;
    std::string outputZip_;
    std::vector<ZipDirEntry> contents_;
    std::unique_ptr<Archive> archive_;
    std::vector<unsigned char> scratch_;  // reused by each listing
};

// The last component of a stored name (what follows the last "/" or "\"), in lower case.
std::string LastNameComponent(const std::string& storedName);

// A stored name of a folder entry (ends in "/" or "\").
bool IsFolderEntry(const std::string& storedName);

}  // namespace sw
