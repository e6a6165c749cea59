// A written zip read back against what its writer put into it: every byte of the file accounted
// for, the headers and the directory compared as they are, the stored bytes by their CRC-32.

#include "zip/zip_readback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "base/regular_file.h"
#include "zip/crc32.h"

namespace sw {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

class ComponentSource final : public ZipByteSource {
  public:
    explicit ComponentSource(const ZipComponent& zip) : zip_(zip) {}
    bool ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const override {
        return zip_.ReadBytes(data, size, offset);
    }

  private:
    const ZipComponent& zip_;
};

// Walks the file from its start, each part read where the one before it ended, through a
// window of up to a megabyte read ahead at a time.
class LayoutWalk {
  public:
    LayoutWalk(const ZipByteSource& source, std::uint64_t fileSize,
               std::vector<unsigned char>& buffer)
        : source_(source), fileSize_(fileSize), window_(buffer) {}

    // Whether the next bytes are `expected`, as they are, with the place in them of the first
    // that differs; false also when they cannot be read.
    bool Same(const std::vector<unsigned char>& expected, std::size_t& differsAt) {
        differsAt = 0;
        for (std::size_t done = 0; done < expected.size();) {
            const std::span<const unsigned char> part = Next(expected.size() - done);
            if (part.empty())
                return false;
            const auto differ = std::mismatch(part.begin(), part.end(), expected.begin() + done);
            if (differ.first != part.end()) {
                differsAt = done + static_cast<std::size_t>(differ.first - part.begin());
                return false;
            }
            done += part.size();
        }
        return true;
    }
    // Whether the next `size` bytes have the CRC-32 `crc`; false also when they cannot be read.
    bool HaveCrc(std::uint64_t size, std::uint32_t crc) {
        std::uint32_t sum = 0;
        for (std::uint64_t done = 0; done < size;) {
            const std::span<const unsigned char> part = Next(size - done);
            if (part.empty())
                return false;
            sum = Crc32(sum, part.data(), part.size());
            done += part.size();
        }
        return sum == crc;
    }
    std::uint64_t At() const { return at_; }
    // Why the last read failed: the system's cause, or the file ending first; "" when none did.
    const std::string& ReadFailure() const { return readFailure_; }

  private:
    // The next bytes of the file, at most `most` of them, taken past; empty when they cannot be
    // read.
    std::span<const unsigned char> Next(std::uint64_t most) {
        if (at_ >= windowEnd_ && !Fill())
            return {};
        const std::size_t from = static_cast<std::size_t>(at_ - windowStart_);
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(most, windowEnd_ - at_));
        at_ += size;
        return std::span<const unsigned char>(window_.data() + from, size);
    }
    bool Fill() {
        if (at_ >= fileSize_) {
            readFailure_ = "the file ends before them";
            return false;
        }
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, fileSize_ - at_));
        window_.resize(std::max(window_.size(), size));
        errno = 0;
        if (!source_.ReadAt(window_.data(), size, at_)) {
            readFailure_ = errno != 0 ? std::strerror(errno) : "the file ends before them";
            return false;
        }
        windowStart_ = at_;
        windowEnd_ = at_ + size;
        return true;
    }

    const ZipByteSource& source_;
    std::uint64_t fileSize_;
    std::vector<unsigned char>& window_;
    std::uint64_t windowStart_ = 0, windowEnd_ = 0;  // the file's bytes that window_ holds
    std::uint64_t at_ = 0;
    std::string readFailure_;
};

// The entry whose central header holds the byte `at` of the directory.
std::size_t CentralRecordAt(const WrittenZipLayout& layout, std::size_t at) {
    std::size_t entry = 0;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        if (layout.entries[i].centralOffset <= at)
            entry = i;
    }
    return entry;
}

LayoutMismatch Differs(std::string what, std::optional<std::size_t> entry = std::nullopt) {
    return LayoutMismatch{std::move(what), entry};
}

// What the walk found wrong with `part`: it could not be read, or it is not as written.
LayoutMismatch PartDiffers(const LayoutWalk& walk, const std::string& part, const char* differs,
                           std::optional<std::size_t> entry = std::nullopt) {
    if (!walk.ReadFailure().empty())
        return Differs(part + " cannot be read: " + walk.ReadFailure(), entry);
    return Differs(part + " " + differs, entry);
}

}  // namespace

LayoutMismatch CompareWithLayout(const ZipByteSource& source, std::uint64_t fileSize,
                                 const WrittenZipLayout& layout,
                                 std::vector<unsigned char>& buffer) {
    const std::uint64_t written = layout.directoryOffset + layout.directory.size();
    if (fileSize != written)
        return Differs("it holds " + std::to_string(fileSize) + " bytes where " +
                       std::to_string(written) + " were written");
    LayoutWalk walk(source, fileSize, buffer);
    std::size_t differsAt = 0;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const WrittenZipEntry& entry = layout.entries[i];
        if (walk.At() != entry.headerOffset)
            return Differs("its entries do not lie where they were written", i);
        if (!walk.Same(entry.localHeader, differsAt))
            return PartDiffers(walk, "its local header", "is not as written", i);
        if (!walk.HaveCrc(entry.storedSize, entry.storedCrc))
            return PartDiffers(walk, "its compressed bytes", "are not those written", i);
    }
    if (walk.At() != layout.directoryOffset)
        return Differs("its central directory does not lie where it was written");
    if (!walk.Same(layout.directory, differsAt)) {
        if (!walk.ReadFailure().empty())
            return PartDiffers(walk, "its central directory", "");
        if (differsAt >= layout.endOffset || layout.entries.empty())
            return Differs("its end record is not as written");
        return Differs("its record in the central directory is not as written",
                       CentralRecordAt(layout, differsAt));
    }
    return {};
}

LayoutMismatch CompareWithLayout(const ZipComponent& zip, const WrittenZipLayout& layout,
                                 std::vector<unsigned char>& buffer) {
    return CompareWithLayout(ComponentSource(zip), zip.Size(), layout, buffer);
}

LayoutMismatch CompareWithLayout(const std::string& path, const WrittenZipLayout& layout) {
    const Result<RegularFile> file = OpenRegularFileForReading(path, LinkRule::NoFollow);
    if (!file.ok())
        return Differs("it cannot be opened: " + file.error());
    std::vector<unsigned char> buffer;
    return CompareWithLayout(FileBytes(file.value().fd.get()), file.value().size, layout, buffer);
}

}  // namespace sw
