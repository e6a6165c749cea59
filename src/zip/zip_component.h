#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file_writer.h"

struct zip;  // libzip's archive handle (zip_t)

namespace sw {

// One entry of a zip's central directory.
struct ZipDirEntry {
    std::string FileName;  // stored name; a folder entry ends in "/"
    std::uint32_t CRC32 = 0;
    std::uint64_t UncompressedSize = 0;
};

// What an extraction of one entry came to. `Damaged` is the source zip's fault (its data cannot
// be read or fails its CRC check); `WriteFailed` is the fault of the folder written into (no
// space, no permission, a failing disk). `cause` says why in words.
enum class ExtractStatus { Ok, Damaged, WriteFailed };
struct ExtractResult {
    ExtractStatus status = ExtractStatus::Ok;
    std::string cause;
    bool ok() const { return status == ExtractStatus::Ok; }
};

// One file to store in a zip, under the entry name given (which may hold "/").
struct ZipInput {
    std::string path;
    std::string entryName;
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
    // Why the last SetZipFilename gave no listing although a file was there (no permission, a
    // read error, not a zip, a damaged directory); "" when it was read or there was no file.
    const std::string& ReadError() const { return readError_; }

    // Extracts entry `index` of the current zip into a new file `target`, which must not exist
    // (it is never overwritten, nor a link followed). A damaged entry or a failed write leaves
    // no file behind.
    ExtractResult ExtractTo(std::size_t index, const std::string& target);

    // The CRC-32 of the first `length` bytes of entry `index`, read in memory; an entry with
    // fewer bytes is `Damaged`.
    ExtractResult LeadingCrc(std::size_t index, std::uint64_t length, std::uint32_t& crc);

    // The writer that extractions write through; the file system's own unless a test sets one.
    void SetFileWriter(const FileWriter& writer) { writer_ = &writer; }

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

    // Stores the files in the zip set by SetOutputZip under their entry names, in order, at
    // AddCompLevel. Unlike Add, nothing is skipped: every file must exist. Returns false when
    // the zip could not be written.
    bool AddEntries(const std::vector<ZipInput>& inputs);

    // Sets the path of the zip that Add writes, without reading anything. Add writes only to a
    // zip named this way; after SetZipFilename (a source zip) it writes nothing.
    void SetOutputZip(const std::string& path);

  private:
    struct Archive;
    void Close();
    bool OpenForExtraction();
    bool SameEntry(std::size_t index) const;
    template <typename Consume>
    ExtractResult ReadEntry(std::size_t index, Consume consume);
    bool WriteZip(const std::vector<ZipInput>& inputs);
    bool AddFile(struct zip* zip, const ZipInput& input);

    std::string zipFilename_;
    std::string outputZip_;
    std::vector<ZipDirEntry> contents_;
    std::string readError_;
    const FileWriter* writer_ = &SystemFileWriter();
    std::unique_ptr<Archive> archive_;
    std::vector<unsigned char> scratch_;  // reused by each listing
    std::vector<char> chunk_;             // reused by each extraction
};

// The last component of a stored name (what follows the last "/" or "\"), in lower case.
std::string LastNameComponent(const std::string& storedName);

// A stored name of a folder entry (ends in "/" or "\").
bool IsFolderEntry(const std::string& storedName);

}  // namespace sw
