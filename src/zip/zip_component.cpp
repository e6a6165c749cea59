#include "zip/zip_component.h"

#include "zip/central_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace sw {

namespace {

// Bytes read from an entry per zip_fread call while extracting.
constexpr std::size_t kExtractChunk = 256 * 1024;
// OnProgress is called at least once per this many bytes extracted.
constexpr std::uint64_t kProgressBytes = 4 * 1024 * 1024;

// Opens `path` for reading when it is a regular file; -1 otherwise (missing, a directory, a
// device, no permission). Checking the file type on the open descriptor avoids a second stat.
int OpenRegularFile(const std::string& path, std::uint64_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes all of `data`, retrying short writes. False on any failure (disk full and the like).
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The same test as IsSafeName (database/text.h), kept here so that the zip component depends
// on nothing but libzip: not empty, not "." or "..", no "/", "\" or NUL.
bool IsSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The bare file name of a path: what follows its last "/".
std::string BareFileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The open source zip: the descriptor the listing was read from, and libzip's handle on it,
// opened when the first extraction needs it.
struct ZipComponent::Archive {
    int fd = -1;
    zip_t* zip = nullptr;
    bool unusable = false;  // libzip could not open it: nothing can be extracted
    ~Archive() {
        // Opened read-only: discarding is all that closing needs to do.
        if (zip != nullptr)
            zip_discard(zip);
        if (fd >= 0)
            ::close(fd);
    }
};

ZipComponent::ZipComponent() = default;
ZipComponent::~ZipComponent() = default;

void ZipComponent::Close() {
    archive_.reset();
    contents_.clear();
    zipFilename_.clear();
    outputZip_.clear();
}

void ZipComponent::SetZipFilename(const std::string& path) {
    Close();
    std::uint64_t size = 0;
    int fd = OpenRegularFile(path, size);
    if (fd < 0)
        return;
    auto archive = std::make_unique<Archive>();
    archive->fd = fd;
    // The listing is read here directly (one read of the file's tail for most zips); libzip
    // opens the zip only for an extraction. ZIP_CHECKCONS is not used there: what it catches
    // beyond a plain open (bytes after the directory, local headers that disagree with it)
    // does not change which ROMs a zip yields, since damaged entry data fails its CRC check
    // when it is read.
    if (!ReadCentralDirectory(fd, size, contents_, scratch_)) {
        contents_.clear();
        return;  // `archive` closes the file; the name stays forgotten
    }
    archive_ = std::move(archive);
    zipFilename_ = path;
}

bool ZipComponent::OpenForExtraction() {
    if (archive_->zip != nullptr)
        return true;
    if (archive_->unusable)
        return false;
    archive_->unusable = true;
    int fd = ::dup(archive_->fd);  // libzip takes over the descriptor it is given
    if (fd < 0)
        return false;
    int error = 0;
    zip_t* zip = zip_fdopen(fd, 0, &error);
    if (zip == nullptr) {
        ::close(fd);  // zip_fdopen leaves the descriptor to us when it fails
        return false;
    }
    archive_->zip = zip;
    // Entries are taken by index: libzip must see the same directory as the listing.
    if (zip_get_num_entries(zip, 0) != static_cast<zip_int64_t>(contents_.size()))
        return false;
    archive_->unusable = false;
    return true;
}

bool ZipComponent::SameEntry(std::size_t index) const {
    const char* name = zip_get_name(archive_->zip, index, ZIP_FL_ENC_RAW);
    return name != nullptr && contents_[index].FileName == name;
}

void ZipComponent::Extract() {
    std::vector<std::string> wanted = std::move(FSpecArgs);
    FSpecArgs.clear();
    if (archive_ == nullptr || !OpenForExtraction())
        return;
    std::unordered_set<std::string> names(wanted.begin(), wanted.end());
    std::uint64_t sinceProgress = 0;
    for (std::size_t i = 0; i < contents_.size(); ++i) {
        const ZipDirEntry& entry = contents_[i];
        if (!names.empty() && names.count(entry.FileName) == 0)
            continue;
        if (IsFolderEntry(entry.FileName))
            continue;
        std::string name = LastNameComponent(entry.FileName);
        // Names come from a file the user downloaded: never let one leave ExtrBaseDir.
        if (!IsSafeName(name) || !SameEntry(i))
            continue;
        ExtractEntry(i, ExtrBaseDir + name, sinceProgress);
        if (OnProgress)
            OnProgress();
    }
}

bool ZipComponent::ExtractEntry(std::size_t index, const std::string& target,
                                std::uint64_t& sinceProgress) {
    // O_EXCL: a file that is already there is never overwritten (nor a link followed).
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    bool ok = CopyEntryData(index, out, sinceProgress);
    if (::close(out) != 0)
        ok = false;
    // A damaged entry (read error, CRC mismatch, short data) leaves no file behind.
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

bool ZipComponent::CopyEntryData(std::size_t index, int out, std::uint64_t& sinceProgress) {
    zip_file_t* file = zip_fopen_index(archive_->zip, index, 0);
    if (file == nullptr)
        return false;
    std::vector<char> buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(kExtractChunk, contents_[index].UncompressedSize + 1)));
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {  // libzip reports a CRC mismatch here, at the end of the data
            ok = false;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // More data than the directory declares (a forged size): stop before it fills the disk.
        if (total > contents_[index].UncompressedSize) {
            ok = false;
            break;
        }
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
        sinceProgress += static_cast<std::uint64_t>(got);
        if (sinceProgress >= kProgressBytes) {
            sinceProgress = 0;
            if (OnProgress)
                OnProgress();
        }
    }
    if (zip_fclose(file) != 0)
        ok = false;
    // The directory's size is what the checks matched on; a file of another length is not it.
    if (total != contents_[index].UncompressedSize)
        ok = false;
    return ok;
}

void ZipComponent::SetOutputZip(const std::string& path) {
    Close();
    zipFilename_ = path;
    outputZip_ = path;
}

bool ZipComponent::Add() {
    std::vector<std::string> files = std::move(FSpecArgs);
    FSpecArgs.clear();
    // Only a zip named by SetOutputZip is ever written: a zip opened by SetZipFilename is a
    // source zip, and those are never changed.
    if (outputZip_.empty())
        return false;
    std::vector<std::string> present;
    std::unordered_set<std::string> entryNames;
    for (const std::string& path : files) {
        // A missing file would make zip_close fail as a whole; one that names a directory too.
        if (!IsRegularFile(path))
            continue;
        // Two paths with the same bare name would give two entries of one name: keep the first.
        if (!entryNames.insert(BareFileName(path)).second)
            continue;
        present.push_back(path);
    }
    if (present.empty())
        return true;  // nothing to store: no zip is written
    return WriteZip(present);
}

bool ZipComponent::WriteZip(const std::vector<std::string>& files) {
    int error = 0;
    zip_t* zip = zip_open(outputZip_.c_str(), ZIP_CREATE, &error);
    if (zip == nullptr)
        return false;
    for (const std::string& path : files) {
        if (!AddFile(zip, path)) {
            zip_discard(zip);
            return false;
        }
    }
    if (OnProgress) {
        zip_register_progress_callback_with_state(
            zip, 0.01,
            [](zip_t*, double, void* ud) { (*static_cast<std::function<void()>*>(ud))(); }, nullptr,
            &OnProgress);
    }
    // zip_close writes a temporary file beside the zip and renames it over the zip.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return false;
    }
    return true;
}

bool ZipComponent::AddFile(zip_t* zip, const std::string& path) {
    zip_source_t* source = zip_source_file(zip, path.c_str(), 0, -1);
    if (source == nullptr)
        return false;
    std::string name = BareFileName(path);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    int level = AddCompLevel < 0 ? 0 : (AddCompLevel > 9 ? 9 : AddCompLevel);
    zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method,
                                    static_cast<zip_uint32_t>(level)) == 0;
}

std::string LastNameComponent(const std::string& storedName) {
    std::size_t sep = storedName.find_last_of("/\\");
    std::string_view last = sep == std::string::npos ? std::string_view(storedName)
                                                     : std::string_view(storedName).substr(sep + 1);
    std::string lower(last);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

bool IsFolderEntry(const std::string& storedName) {
    return !storedName.empty() && (storedName.back() == '/' || storedName.back() == '\\');
}

}  // namespace sw
