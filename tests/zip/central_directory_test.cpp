// The zip component reads the central directory itself (libzip opens a zip only to extract):
// on damaged and unusual zips its listing must agree with libzip's own reading.

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/extract_into.h"
#include "support/temp_folder.h"
#include "zip/central_directory.h"
#include "zip/zip_component.h"

namespace sw {
namespace {

using Listing = std::vector<std::tuple<std::string, std::uint32_t, std::uint64_t>>;

// libzip's reading of the zip, or nothing when libzip does not open it.
std::optional<Listing> LibzipListing(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr)
        return std::nullopt;
    Listing listing;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st);
        listing.emplace_back(st.name, st.crc, st.size);
    }
    zip_discard(zip);
    return listing;
}

std::optional<Listing> ComponentListing(const std::string& path) {
    ZipComponent zip;
    const Result<bool> opened = zip.Open(path);
    if (!opened.ok() || !*opened)
        return std::nullopt;
    Listing listing;
    for (const auto& e : zip.Entries())
        listing.emplace_back(e.FileName, e.CRC32, e.UncompressedSize);
    return listing;
}

std::string Describe(const std::optional<Listing>& listing) {
    if (!listing)
        return "(none)";
    std::string text;
    for (const auto& [name, crc, size] : *listing)
        text += " [" + name + "|" + std::to_string(name.size()) + "|" + std::to_string(crc) + "|" +
                std::to_string(size) + "]";
    return text;
}

class CentralDirectoryTest : public ::testing::Test {
  protected:
    std::string Sample(int level) {
        std::string path = temp_.Path() + "sample" + std::to_string(level) + ".zip";
        support::WriteZip(
            path,
            {support::RomEntry({"a.rom", 300, 0xa1a1a1a1}), support::FolderEntry("sub"),
             support::RomEntryAs({"b.rom", 100, 0xb2b2b2b2}, "sub/B.ROM")},
            level);
        return path;
    }
    support::TempFolder temp_{"sw-cdir"};
};

// Every way of cutting the zip short: where libzip reads a directory, the listing is the
// same; where it reads none, the component forgets the zip.
TEST_F(CentralDirectoryTest, TruncationsAgreeWithLibzip) {
    std::string whole = support::ReadFile(Sample(5));
    std::string cut = temp_.Path() + "cut.zip";
    int disagreements = 0;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        support::WriteFile(cut, std::string_view(whole).substr(0, length));
        auto ours = ComponentListing(cut);
        auto theirs = LibzipListing(cut);
        if (ours != theirs) {
            ++disagreements;
            ADD_FAILURE() << "cut at " << length << ": component "
                          << (ours ? std::to_string(ours->size()) : "none") << ", libzip "
                          << (theirs ? std::to_string(theirs->size()) : "none");
        }
        if (disagreements > 5)
            break;
    }
    EXPECT_TRUE(ComponentListing(Sample(5)).has_value());
}

// Each byte of the directory and the end record overwritten in turn.
TEST_F(CentralDirectoryTest, CorruptedDirectoryBytesAgreeWithLibzip) {
    std::string whole = support::ReadFile(Sample(0));
    std::size_t dirOffset = whole.find(std::string("PK\1\2", 4));
    ASSERT_NE(dirOffset, std::string::npos);
    std::string bad = temp_.Path() + "bad.zip";
    int disagreements = 0;
    for (std::size_t at = dirOffset; at < whole.size(); ++at) {
        for (unsigned char value : {0x00, 0xFF, 0x41}) {
            std::string data = whole;
            data[at] = static_cast<char>(value);
            support::WriteFile(bad, data);
            auto ours = ComponentListing(bad);
            auto theirs = LibzipListing(bad);
            // Read or refused alike: a zip that the quick check lists is one that extraction
            // (through libzip) can open.
            if (ours != theirs) {
                ++disagreements;
                ADD_FAILURE() << "byte " << at << " = " << int(value) << ": component"
                              << Describe(ours) << ", libzip" << Describe(theirs);
            }
        }
        if (disagreements > 5)
            break;
    }
}

// The reading of bytes in memory and the reading of the same bytes from a file.
struct BothReadings {
    bool fromMemory = false, fromFile = false;
    std::vector<ZipDirEntry> memoryEntries, fileEntries;
};

BothReadings ReadBoth(const std::string& path) {
    BothReadings both;
    std::string data = support::ReadFile(path);
    std::vector<unsigned char> buffer;
    both.fromMemory = ReadCentralDirectory(
        std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size()),
        both.memoryEntries, buffer);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    both.fromFile = ReadCentralDirectory(fd, data.size(), both.fileEntries, buffer);
    close(fd);
    return both;
}

void ExpectSameReadings(const std::string& path, const std::string& what) {
    BothReadings both = ReadBoth(path);
    EXPECT_EQ(both.fromMemory, both.fromFile) << what;
    ASSERT_EQ(both.memoryEntries.size(), both.fileEntries.size()) << what;
    for (std::size_t i = 0; i < both.fileEntries.size(); ++i) {
        EXPECT_EQ(both.memoryEntries[i].FileName, both.fileEntries[i].FileName) << what;
        EXPECT_EQ(both.memoryEntries[i].CRC32, both.fileEntries[i].CRC32) << what;
        EXPECT_EQ(both.memoryEntries[i].UncompressedSize, both.fileEntries[i].UncompressedSize)
            << what;
    }
}

// A zip held in memory reads as the same zip in a file: cut short anywhere, with a comment, and
// with a directory too long to lie in the tail that is read first.
TEST_F(CentralDirectoryTest, ReadingFromMemoryAgreesWithTheFile) {
    std::string whole = support::ReadFile(Sample(5));
    std::string cut = temp_.Path() + "cut.zip";
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        support::WriteFile(cut, std::string_view(whole).substr(0, length));
        ExpectSameReadings(cut, "cut at " + std::to_string(length));
        if (HasFailure())
            return;
    }

    std::vector<support::ZipEntry> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(support::RomEntry(
            {"a-rather-long-rom-name-for-a-long-directory-" + std::to_string(i) + ".bin", 8,
             0x10000u + static_cast<std::uint32_t>(i)}));
    std::string big = temp_.Path() + "big.zip";
    support::WriteZip(big, many, 0);
    BothReadings both = ReadBoth(big);
    EXPECT_TRUE(both.fromMemory);
    EXPECT_EQ(both.memoryEntries.size(), 2000u);
    ExpectSameReadings(big, "long directory");
    // The same directory cut off at its start: read from the file and from memory, refused alike.
    std::string data = support::ReadFile(big);
    std::size_t dirOffset = data.find(std::string("PK\1\2", 4));
    ASSERT_NE(dirOffset, std::string::npos);
    data[dirOffset] = 'X';
    support::WriteFile(big, data);
    EXPECT_FALSE(ReadBoth(big).fromMemory);
    ExpectSameReadings(big, "long directory, first header damaged");
}

TEST_F(CentralDirectoryTest, CommentsAndTrailingBytes) {
    std::string path = Sample(5);
    std::string data = support::ReadFile(path);
    // A comment that holds an end-record signature of its own, its length in the end record.
    std::string comment = std::string(1000, 'c') + std::string("PK\5\6", 4) + std::string(30, 'd');
    data[data.size() - 2] = static_cast<char>(comment.size() & 0xFF);
    data[data.size() - 1] = static_cast<char>(comment.size() >> 8);
    support::WriteFile(path, data + comment);
    auto theirs = LibzipListing(path);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->size(), 3u);
    EXPECT_EQ(ComponentListing(path), theirs);
    support::DamageZip(path, support::Damage::TrailingGarbage);
    EXPECT_EQ(ComponentListing(path), LibzipListing(path));
}

void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of one stored entry whose sizes stand in zip64 fields, as Info-ZIP writes them for
// large files, with zip64 end records.
std::string HandMadeZip64(const std::string& data) {
    std::string name = "big.rom";
    std::string zip;
    // Local header with zip64 extra.
    PutLe(zip, 0x04034b50, 4);
    PutLe(zip, 45, 2), PutLe(zip, 0, 2), PutLe(zip, 0, 2), PutLe(zip, 0, 4);
    PutLe(zip, 0xc0ffee00, 4), PutLe(zip, 0xFFFFFFFF, 4), PutLe(zip, 0xFFFFFFFF, 4);
    PutLe(zip, name.size(), 2), PutLe(zip, 20, 2);
    zip += name;
    PutLe(zip, 1, 2), PutLe(zip, 16, 2), PutLe(zip, data.size(), 8), PutLe(zip, data.size(), 8);
    zip += data;
    std::uint64_t dirOffset = zip.size();
    // Central header with zip64 extra: uncompressed, compressed, offset.
    PutLe(zip, 0x02014b50, 4);
    PutLe(zip, 45, 2), PutLe(zip, 45, 2), PutLe(zip, 0, 2), PutLe(zip, 0, 2), PutLe(zip, 0, 4);
    PutLe(zip, 0xc0ffee00, 4), PutLe(zip, 0xFFFFFFFF, 4), PutLe(zip, 0xFFFFFFFF, 4);
    PutLe(zip, name.size(), 2), PutLe(zip, 28, 2), PutLe(zip, 0, 2);
    PutLe(zip, 0, 2), PutLe(zip, 0, 2), PutLe(zip, 0, 4), PutLe(zip, 0xFFFFFFFF, 4);
    zip += name;
    PutLe(zip, 1, 2), PutLe(zip, 24, 2);
    PutLe(zip, data.size(), 8), PutLe(zip, data.size(), 8), PutLe(zip, 0, 8);
    std::uint64_t dirSize = zip.size() - dirOffset;
    std::uint64_t zip64End = zip.size();
    PutLe(zip, 0x06064b50, 4), PutLe(zip, 44, 8), PutLe(zip, 45, 2), PutLe(zip, 45, 2);
    PutLe(zip, 0, 4), PutLe(zip, 0, 4), PutLe(zip, 1, 8), PutLe(zip, 1, 8);
    PutLe(zip, dirSize, 8), PutLe(zip, dirOffset, 8);
    PutLe(zip, 0x07064b50, 4), PutLe(zip, 0, 4), PutLe(zip, zip64End, 8), PutLe(zip, 1, 4);
    PutLe(zip, 0x06054b50, 4), PutLe(zip, 0, 2), PutLe(zip, 0, 2);
    PutLe(zip, 0xFFFF, 2), PutLe(zip, 0xFFFF, 2), PutLe(zip, 0xFFFFFFFF, 4),
        PutLe(zip, 0xFFFFFFFF, 4);
    PutLe(zip, 0, 2);
    return zip;
}

// A stored entry whose sizes stand in zip64 fields, as Info-ZIP writes them for large files.
TEST_F(CentralDirectoryTest, Zip64SizesAndEndRecord) {
    std::string data = support::ForgeRomData(0xc0ffee00, 64, 1);
    std::string zip = HandMadeZip64(data);
    std::string path = temp_.Path() + "zip64.zip";
    support::WriteFile(path, zip);

    auto theirs = LibzipListing(path);
    ASSERT_TRUE(theirs.has_value()) << "libzip reads the hand-made zip64";
    EXPECT_EQ(ComponentListing(path), theirs);
    EXPECT_EQ(ComponentListing(path), (Listing{{"big.rom", 0xc0ffee00, 64}}));

    ZipComponent component;
    ASSERT_TRUE(*component.Open(path));
    EXPECT_TRUE(support::ExtractInto(component, temp_.Path()).ok());
    EXPECT_EQ(support::ReadFile(temp_.Path() + "big.rom"), data);
}

// Counts the reads that the directory reader asks of a zip held in memory.
class CountingSource final : public ZipByteSource {
  public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    bool ReadAt(unsigned char* data, std::size_t size, std::uint64_t offset) const override {
        ++reads;
        if (offset > bytes_.size() || size > bytes_.size() - offset)
            return false;
        std::memcpy(data, bytes_.data() + offset, size);
        return true;
    }
    std::uint64_t size() const { return bytes_.size(); }
    mutable int reads = 0;

  private:
    std::string bytes_;
};

// A zip's directory costs one read of its tail when the tail holds it (a small zip, with or
// without a long comment, zip64 records included) and one more only when it does not.
TEST_F(CentralDirectoryTest, DirectoryIsReadInAtMostTwoReads) {
    std::string withComment = support::ReadFile(Sample(5));
    const std::string comment(60000, 'c');
    withComment[withComment.size() - 2] = static_cast<char>(comment.size() & 0xFF);
    withComment[withComment.size() - 1] = static_cast<char>(comment.size() >> 8);
    withComment += comment;
    std::vector<support::ZipEntry> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(support::RomEntry(
            {"a-rather-long-rom-name-for-a-long-directory-" + std::to_string(i) + ".bin", 8,
             0x20000u + static_cast<std::uint32_t>(i)}));
    const std::string big = temp_.Path() + "big.zip";
    support::WriteZip(big, many, 0);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
        int reads;
    };
    const Case cases[] = {
        {"small zip", support::ReadFile(Sample(5)), 3, 1},
        {"small zip with a long comment", withComment, 3, 1},
        {"zip64 end records", HandMadeZip64(support::ForgeRomData(0xc0ffee00, 64, 1)), 1, 1},
        {"directory longer than the tail", support::ReadFile(big), 2000, 2},
    };
    for (const Case& c : cases) {
        CountingSource source(c.bytes);
        std::vector<ZipDirEntry> entries;
        std::vector<unsigned char> buffer;
        EXPECT_TRUE(ReadCentralDirectory(source, source.size(), entries, buffer)) << c.what;
        EXPECT_EQ(entries.size(), c.entries) << c.what;
        EXPECT_EQ(source.reads, c.reads) << c.what;
    }
}

}  // namespace
}  // namespace sw
