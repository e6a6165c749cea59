#include "zip/zip_component.h"

#include "zip/central_directory.h"
#include "zip/crc32.h"
#include "zip/entry_decoder.h"
#include "zip/zip_format.h"

#include "base/durable_file.h"
#include "base/file_system.h"
#include "base/regular_file.h"
#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace sw {

namespace {

// Bytes read from an entry per zip_fread call while extracting.
constexpr std::size_t kExtractChunk = 256 * 1024;
// OnProgress is called at least once per this many bytes extracted.
constexpr std::uint64_t kProgressBytes = 4 * 1024 * 1024;
// A deflated entry of at most this many bytes, read whole, is inflated whole in memory; larger
// ones, and those read only in part, stream through zlib.
constexpr std::uint64_t kWholeInflateLimit = 64 * 1024 * 1024;

// EISDIR (or EINVAL) when something other than a regular file stands at `path`, where the zip
// written beside it could not take its place; 0 for a file or nothing.
int NoFileAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return 0;
    }
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

// The open source zip: the descriptor the listing was read from, and libzip's handle on it,
// opened when the first extraction needs it.
struct ZipComponent::Archive {
    int fd = -1;
    std::uint64_t size = 0;
    struct stat info {};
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
    path_.clear();
    directoryRoom_.Release();
}

void ZipComponent::SetMemoryBudget(MemoryBudget* budget) {
    directoryRoom_.Release();
    budget_ = budget;
    inflater_.SetBudget(budget);
    zipWriter_.SetMemoryBudget(budget);
    ChargeDirectory();
}

// The directory in hand, as read (the listing's buffer) and as listed, held of the budget
// whatever is left: no zip could be read without it.
void ZipComponent::ChargeDirectory() {
    static const std::size_t kInlineName = std::string().capacity();
    std::uint64_t bytes = scratch_.capacity() + contents_.capacity() * sizeof(ZipDirEntry);
    for (const ZipDirEntry& entry : contents_) {
        if (entry.FileName.capacity() > kInlineName)
            bytes += entry.FileName.capacity() + 1;
    }
    directoryRoom_.Force(budget_, bytes);
}

void ZipComponent::Progress() const {
    if (onProgress_)
        onProgress_();
}

Result<bool> ZipComponent::Open(const std::string& path, bool listed) {
    Close();
    Result<RegularFile> file =
        listed ? OpenListedFileForReading(path) : OpenRegularFileForReading(path);
    if (!file.ok()) {
        if (IsNothingThere(file.failure()))
            return false;
        return file.failure();
    }
    const std::uint64_t size = file.value().size;
    const int fd = file.value().fd.Release();
    auto archive = std::make_unique<Archive>();
    archive->fd = fd;
    archive->size = size;
    archive->info = file.value().info;
    // The listing is read here directly (one read of the file's tail for most zips); libzip
    // opens the zip only for an extraction. ZIP_CHECKCONS is not used there: what it catches
    // beyond a plain open (bytes after the directory, local headers that disagree with it)
    // does not change which ROMs a zip yields, since damaged entry data fails its CRC check
    // when it is read.
    errno = 0;  // a failed read sets it; a zip that reads but does not parse leaves it 0
    if (!ReadCentralDirectory(fd, size, contents_, scratch_)) {
        const int cause = errno;
        contents_.clear();
        // `archive` closes the file; no zip is current
        return Failure{
            cause != 0 ? std::strerror(cause) : "not a zip file, or its directory is damaged",
            cause};
    }
    archive_ = std::move(archive);
    path_ = path;
    ChargeDirectory();
    return true;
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

ExtractResult ZipComponent::ExtractLeadingTo(std::size_t index, const std::string& target,
                                             std::uint64_t length) {
    // O_EXCL: a file that is already there is never overwritten (nor a link followed).
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return {ExtractStatus::WriteFailed, std::strerror(errno)};
    // Shorter than the entry: only its first `length` bytes are read.
    const bool part = index < contents_.size() && length < contents_[index].UncompressedSize;
    std::uint64_t left = length;
    int writeError = 0;
    ExtractResult result;
    try {
        result = ReadEntry(index, [&](const char* data, std::size_t n) {
            const std::size_t take =
                part ? static_cast<std::size_t>(std::min<std::uint64_t>(n, left)) : n;
            if (!writer_->WriteAll(out, data, take)) {
                writeError = errno;
                return false;
            }
            left -= part ? take : 0;
            return !part || left > 0;
        });
    } catch (const Cancellation&) {
        ::close(out);
        ::unlink(target.c_str());
        throw;
    }
    if (result.ok() && part && left > 0)
        result = {ExtractStatus::Damaged, "the entry is shorter than its directory says"};
    if (::close(out) != 0 && result.ok()) {
        writeError = errno;
        result.status = ExtractStatus::WriteFailed;
    }
    if (writeError != 0)
        result = {ExtractStatus::WriteFailed, std::strerror(writeError)};
    // A damaged entry (read error, CRC mismatch, short data) or a failed write leaves no file.
    if (!result.ok())
        ::unlink(target.c_str());
    return result;
}

ExtractResult ZipComponent::ExtractLeadingInto(std::size_t index, std::uint64_t length,
                                               std::vector<unsigned char>& bytes) {
    bytes.clear();
    const std::uint64_t declared = index < contents_.size() ? contents_[index].UncompressedSize : 0;
    const bool part = length < declared;
    if (ExtractResult whole; !part && InflateWholeInto(index, bytes, whole))
        return whole;
    const std::uint64_t want = part ? length : declared;
    bytes.reserve(static_cast<std::size_t>(want));
    ExtractResult result = ReadEntry(index, [&](const char* data, std::size_t n) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, want - bytes.size()));
        const auto* from = reinterpret_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), from, from + take);  // one memmove, not a loop of conversions
        return !part || bytes.size() < want;
    });
    if (result.ok() && part && bytes.size() < want)
        result = {ExtractStatus::Damaged, "the entry is shorter than its directory says"};
    if (!result.ok())
        bytes.clear();
    return result;
}

namespace {
std::atomic<std::uint64_t> verifications{0};
}  // namespace

std::uint64_t ZipComponent::Verifications() {
    return verifications.load(std::memory_order_relaxed);
}

ExtractResult ZipComponent::Verify(std::size_t index, std::optional<std::uint32_t>* storedCrc) {
    verifications.fetch_add(1, std::memory_order_relaxed);
    return ReadEntry(
        index, [](const char*, std::size_t) { return true; }, storedCrc);
}

std::uint64_t ZipComponent::Size() const {
    return archive_ != nullptr ? archive_->size : 0;
}

const struct stat* ZipComponent::OpenedInfo() const {
    return archive_ != nullptr ? &archive_->info : nullptr;
}

int ZipComponent::SyncToDisk() const {
    if (archive_ == nullptr)
        return EBADF;
    return ::fdatasync(archive_->fd) == 0 ? 0 : errno;
}

bool ZipComponent::ReadBytes(unsigned char* data, std::size_t size, std::uint64_t offset) const {
    if (archive_ == nullptr || offset > archive_->size || size > archive_->size - offset)
        return false;
    // The open read the tail of the file into scratch_: the whole of a small zip.
    const std::uint64_t tailStart = archive_->size - scratch_.size();
    if (offset >= tailStart) {
        if (size > 0)
            std::memcpy(data, scratch_.data() + (offset - tailStart), size);
        return true;
    }
    return ReadFileAt(archive_->fd, data, size, offset);
}

ExtractResult ZipComponent::DataCrc(std::size_t index, std::uint32_t& crc, std::uint64_t& size) {
    std::uint32_t sum = 0;
    std::uint64_t total = 0;
    ExtractResult result = ReadEntry(index, [&](const char* data, std::size_t n) {
        sum = Crc32(sum, data, n);
        total += n;
        return true;
    });
    crc = sum;
    size = total;
    return result;
}

ExtractResult ZipComponent::LeadingCrc(std::size_t index, std::uint64_t length,
                                       std::uint32_t& crc) {
    std::uint32_t sum = 0;
    std::uint64_t left = length;
    if (length == 0) {
        crc = sum;
        return {};
    }
    // Only the leading bytes are read: the entry's own CRC covers all of them and cannot be
    // checked, so a damaged tail goes unnoticed here, as it does not change these bytes.
    ExtractResult result = ReadEntry(index, [&](const char* data, std::size_t n) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
        sum = Crc32(sum, data, take);
        left -= take;
        return left > 0;
    });
    if (result.ok() && left > 0)
        result = {ExtractStatus::Damaged, "the entry is shorter than its directory says"};
    crc = sum;
    return result;
}

// Reads entry `index` from its start, handing each piece to `consume` (which returns false to
// stop early: a write failed, or enough was read) until the entry ends. An entry read to its end
// must have exactly the size its directory declares, and libzip checks its CRC-32 there. Throws
// Cancellation, once the entry is closed again, when the work was called off meanwhile.
template <typename Consume>
ExtractResult ZipComponent::ReadEntry(std::size_t index, Consume consume,
                                      std::optional<std::uint32_t>* storedCrc) {
    if (storedCrc != nullptr)
        storedCrc->reset();
    if (archive_ == nullptr || index >= contents_.size())
        return {ExtractStatus::Damaged, "no such entry"};
    std::string unreadable = UnreadableCause(index);
    if (!unreadable.empty())
        return {ExtractStatus::Damaged, std::move(unreadable)};
    // A check that is called off stops between two pieces, as a write that failed does.
    bool calledOff = false;
    auto take = [&](const char* data, std::size_t size) {
        if (Cancelled()) {
            calledOff = true;
            return false;
        }
        return consume(data, size);
    };
    // Stored, deflated and Zstandard data, nearly every ROM there is, is read straight from the
    // place the directory gives: the zip is not opened a second time, nor its directory parsed
    // again.
    ExtractResult result = IsDecodedHere(contents_[index].Method)
                               ? ReadStraight(index, take, storedCrc)
                               : ReadThroughLibrary(index, take);
    if (calledOff)
        throw Cancellation();
    Progress();
    return result;
}

std::string ZipComponent::UnreadableCause(std::size_t index) const {
    if (index >= contents_.size())
        return "no such entry";
    return UnreadableCauseOf(contents_[index]);
}

std::string UnreadableCauseOf(const ZipDirEntry& entry) {
    if ((entry.Flags & kFlagEncrypted) != 0)
        return "the entry is encrypted";
    // kPlaceUnknown: a zip64 entry whose place only libzip finds; its method is told there.
    if (IsDecodedHere(entry.Method) || entry.Method == kPlaceUnknown ||
        zip_compression_method_supported(entry.Method, 0) != 0)
        return "";
    return "it is compressed with " + MethodName(entry.Method) + ", which cannot be read";
}

ExtractResult ZipComponent::LocateData(const ZipDirEntry& entry, std::uint64_t& start) const {
    unsigned char local[kLocalHeaderSize];
    if (entry.HeaderOffset > archive_->size ||
        !ReadFileAt(archive_->fd, local, kLocalHeaderSize, entry.HeaderOffset) ||
        Le32(local) != kLocalHeaderSignature)
        return {ExtractStatus::Damaged, "its local header is missing"};
    start = entry.HeaderOffset + kLocalHeaderSize + Le16(local + 26) + Le16(local + 28);
    if (start > archive_->size || entry.CompressedSize > archive_->size - start)
        return {ExtractStatus::Damaged, "its data runs past the end of the zip"};
    if (entry.Method == kMethodStored && entry.CompressedSize != entry.UncompressedSize)
        return {ExtractStatus::Damaged, "the entry's data does not have its size"};
    return {};
}

// Whether the entry is inflated whole in memory rather than streamed. Its leading part is then
// taken from the whole too, so that a stream one inflater takes and the other refuses never
// reads whole but not in part.
bool ZipComponent::InflatesWhole(const ZipDirEntry& entry) {
    return entry.Method == kMethodDeflated && entry.UncompressedSize <= kWholeInflateLimit &&
           entry.CompressedSize <= kWholeInflateLimit;
}

// Reads the deflated entry's compressed bytes whole from `offset` and inflates them into a
// buffer of its declared size: `data` is that buffer, or nullptr when the stream does not
// inflate to exactly that size (the streaming path then tells what is wrong with it). With
// `storedSum`, the CRC-32 of the compressed bytes goes there.
ExtractResult ZipComponent::InflateWhole(const ZipDirEntry& entry, std::uint64_t offset,
                                         const unsigned char*& data, std::uint32_t* storedSum) {
    data = nullptr;
    const std::size_t stored = static_cast<std::size_t>(entry.CompressedSize);
    unsigned char* input = inflater_.Input(stored);
    if (input == nullptr)
        return {};  // no memory for it whole: it streams
    if (!ReadFileAt(archive_->fd, input, stored, offset))
        return {ExtractStatus::Damaged,
                std::string("cannot read it: ") + (errno != 0 ? std::strerror(errno) : "short")};
    if (storedSum != nullptr)
        *storedSum = Crc32(0, input, stored);
    data = inflater_.Inflate(stored, static_cast<std::size_t>(entry.UncompressedSize));
    return {};
}

// Reads the deflated entry whole and inflates it straight into `bytes`, its CRC-32 checked:
// true with what came of it in `result`; false, `bytes` empty, when it is no entry to inflate
// whole (or the budget has no room for its compressed bytes), or when its stream does not
// inflate to its size: the streaming path then reads it and tells what is wrong.
bool ZipComponent::InflateWholeInto(std::size_t index, std::vector<unsigned char>& bytes,
                                    ExtractResult& result) {
    if (archive_ == nullptr || index >= contents_.size() || !UnreadableCause(index).empty())
        return false;
    const ZipDirEntry& entry = contents_[index];
    std::uint64_t offset = 0;
    if (!InflatesWhole(entry) || !LocateData(entry, offset).ok())
        return false;
    if (Cancelled())
        throw Cancellation();
    const std::size_t stored = static_cast<std::size_t>(entry.CompressedSize);
    unsigned char* input = inflater_.Input(stored);
    if (input == nullptr || !ReadFileAt(archive_->fd, input, stored, offset))
        return false;
    bytes.resize(static_cast<std::size_t>(entry.UncompressedSize));
    const bool inflated = inflater_.InflateInto(stored, bytes.data(), bytes.size());
    inflater_.Trim();
    if (!inflated) {
        bytes.clear();
        return false;
    }
    result = {};
    if (Crc32(0, bytes.data(), bytes.size()) != entry.CRC32) {
        result = {ExtractStatus::Damaged, "CRC error"};
        bytes.clear();
    }
    Progress();
    return true;
}

std::optional<CopiedStream> ZipComponent::StreamOf(std::size_t index) {
    if (index >= contents_.size() || archive_ == nullptr || archive_->fd < 0)
        return std::nullopt;
    const ZipDirEntry& entry = contents_[index];
    const bool plain = entry.Method == kMethodStored || entry.Method == kMethodDeflated;
    std::uint64_t start = 0;
    if (!plain || (entry.Flags & kFlagEncrypted) != 0 || !LocateData(entry, start).ok())
        return std::nullopt;
    return CopiedStream{path_,
                        start,
                        entry.CompressedSize,
                        entry.Method,
                        entry.CRC32,
                        entry.UncompressedSize,
                        IdentityOf(archive_->fd)};
}

// Reads the entry's stored bytes from the place its local header gives, decoding them as its
// method says, and checks its size and CRC-32 against the directory once it has been read to
// its end. A deflated entry read whole and small enough is inflated whole in memory and handed
// on in the same pieces.
template <typename Consume>
ExtractResult ZipComponent::ReadStraight(std::size_t index, Consume& consume,
                                         std::optional<std::uint32_t>* storedCrc) {
    const ZipDirEntry& entry = contents_[index];
    std::uint64_t offset = 0;
    ExtractResult result = LocateData(entry, offset);
    if (!result.ok())
        return result;
    // The CRC-32 of the stored bytes, asked for stored and deflated entries only.
    const bool sumStored =
        storedCrc != nullptr && (entry.Method == kMethodStored || entry.Method == kMethodDeflated);
    std::uint32_t storedSum = 0;
    bool storedAll = false;  // storedSum covers every stored byte

    std::uint32_t crc = 0;
    std::uint64_t total = 0, sinceProgress = 0;
    bool stopped = false;  // the consumer had enough (or could not take more)
    // Hands one piece of data on; false when reading must end.
    auto deliver = [&](const char* data, std::size_t size) {
        total += size;
        if (total > entry.UncompressedSize) {  // a forged size: stop before it fills the disk
            result = {ExtractStatus::Damaged, "the entry's data does not have its size"};
            return false;
        }
        crc = Crc32(crc, data, size);
        if (!consume(data, size)) {
            stopped = true;
            return false;
        }
        sinceProgress += size;
        if (sinceProgress >= kProgressBytes) {
            sinceProgress = 0;
            Progress();
        }
        return true;
    };
    auto checked = [&] {
        if (result.ok() && !stopped) {
            if (total != entry.UncompressedSize)
                result = {ExtractStatus::Damaged, "the entry's data does not have its size"};
            else if (crc != entry.CRC32)
                result = {ExtractStatus::Damaged, "CRC error"};
            else if (sumStored && storedAll)
                *storedCrc = storedSum;
        }
        return result;
    };

    if (InflatesWhole(entry)) {
        const unsigned char* whole = nullptr;
        result = InflateWhole(entry, offset, whole, sumStored ? &storedSum : nullptr);
        storedAll = whole != nullptr;
        if (!result.ok() || whole == nullptr) {
            inflater_.Trim();
            if (!result.ok())
                return result;
        } else {
            const char* data = reinterpret_cast<const char*>(whole);
            for (std::uint64_t at = 0; at < entry.UncompressedSize;) {
                const std::size_t size = static_cast<std::size_t>(
                    std::min<std::uint64_t>(kExtractChunk, entry.UncompressedSize - at));
                if (!deliver(data + at, size))
                    break;
                at += size;
            }
            inflater_.Trim();
            return checked();
        }
    }

    const std::unique_ptr<EntryDecoder> decoder = MakeEntryDecoder(entry.Method);
    if (decoder == nullptr)
        return {ExtractStatus::Damaged, "cannot start decoding it"};
    input_.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kExtractChunk, entry.CompressedSize + 1)));
    chunk_.resize(kExtractChunk);
    std::uint64_t left = entry.CompressedSize;
    storedSum = 0;
    storedAll = left == 0;
    for (;;) {
        std::size_t made = 0;
        const DecodeStep step = decoder->Decode(chunk_.data(), chunk_.size(), made);
        if (step == DecodeStep::Damaged) {
            result = {ExtractStatus::Damaged, decoder->Cause()};
            break;
        }
        if (made > 0 && !deliver(chunk_.data(), made))
            break;
        if (step == DecodeStep::Ended)
            break;
        if (step != DecodeStep::NeedsInput)
            continue;
        if (left == 0) {
            if (!decoder->MayEndWithInput())
                result = {ExtractStatus::Damaged, "its compressed data ends too soon"};
            break;
        }
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, input_.size()));
        if (!ReadFileAt(archive_->fd, input_.data(), take, offset)) {
            result = {ExtractStatus::Damaged, std::string("cannot read it: ") +
                                                  (errno != 0 ? std::strerror(errno) : "short")};
            break;
        }
        if (sumStored)
            storedSum = Crc32(storedSum, input_.data(), take);
        offset += take;
        left -= take;
        storedAll = left == 0;  // deflated data may end before its last stored bytes
        decoder->Input(input_.data(), take);
    }
    return checked();
}

// Entries stored in another way that libzip can read (bzip2, LZMA, ...) are read through it.
template <typename Consume>
ExtractResult ZipComponent::ReadThroughLibrary(std::size_t index, Consume& consume) {
    if (!OpenForExtraction() || !SameEntry(index))
        return {ExtractStatus::Damaged, "the zip cannot be opened for reading"};
    zip_file_t* file = zip_fopen_index(archive_->zip, index, 0);
    if (file == nullptr)
        return {ExtractStatus::Damaged, zip_strerror(archive_->zip)};
    const std::uint64_t declared = contents_[index].UncompressedSize;
    chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kExtractChunk, declared + 1)));
    std::uint64_t total = 0;
    std::uint64_t sinceProgress = 0;
    ExtractResult result;
    for (;;) {
        zip_int64_t got = zip_fread(file, chunk_.data(), chunk_.size());
        if (got < 0) {  // libzip reports a CRC mismatch here, at the end of the data
            result = {ExtractStatus::Damaged, zip_file_strerror(file)};
            break;
        }
        if (got == 0) {
            // The directory's size is what the checks matched on: other data is not the entry.
            if (total != declared)
                result = {ExtractStatus::Damaged, "the entry's data does not have its size"};
            break;
        }
        total += static_cast<std::uint64_t>(got);
        // More data than the directory declares (a forged size): stop before it fills the disk.
        if (total > declared) {
            result = {ExtractStatus::Damaged, "the entry's data does not have its size"};
            break;
        }
        if (!consume(chunk_.data(), static_cast<std::size_t>(got)))
            break;
        sinceProgress += static_cast<std::uint64_t>(got);
        if (sinceProgress >= kProgressBytes) {
            sinceProgress = 0;
            Progress();
        }
    }
    zip_fclose(file);
    return result;
}

Result<void> ZipComponent::Write(const std::string& zipPath, std::vector<ZipWriteEntry> entries,
                                 int level) {
    ZipWriteSettings settings;
    settings.level = level;
    return Write(zipPath, std::move(entries), settings);
}

Result<void> ZipComponent::Write(const std::string& zipPath, std::vector<ZipWriteEntry> entries,
                                 const ZipWriteSettings& settings, WrittenZipLayout* layout) {
    // A zip that was opened for reading is a source zip, and those are never changed.
    if (!path_.empty() && path_ == zipPath)
        return Failure{"it is open as a source zip"};
    Close();
    for (const ZipWriteEntry& entry : entries) {
        if (!entry.path.empty() && !IsRegularFile(entry.path))
            return Failure{"its file \"" + entry.path + "\" is missing", ENOENT};
    }
    if (entries.empty())
        return {};  // nothing to store: no zip is written
    if (const int refused = NoFileAt(zipPath)) {
        return Failure{std::strerror(refused), refused};
    }
    zipWriter_.SetFileWriter(*writer_);
    zipWriter_.SetProgress(onProgress_);
    zipWriter_.SetCancel(cancel_);
    Result<void> written = zipWriter_.Write(zipPath, std::move(entries), settings, layout);
    if (!written.ok() && Cancelled())
        throw Cancellation();  // the writer has removed what it wrote
    return written;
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
