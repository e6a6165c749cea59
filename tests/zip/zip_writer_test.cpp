#include "zip/zip_writer.h"

#include <sys/wait.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "support/failing_writer.h"
#include "support/refusing_threads.h"
#include "support/rom_bytes.h"
#include "support/temp_folder.h"
#include "zip/zip_component.h"

namespace sw {
namespace {

using support::RomBytes;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) {
    return U16(b, at) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// One central directory header as the bytes of the zip give it.
struct CentralHeader {
    std::uint16_t madeBy, needed, flags, method, time, date;
    std::uint32_t crc, compressedSize, size;
    std::uint16_t extraLength, commentLength;
    std::uint32_t externalAttributes, localOffset;
    std::string name;
};

// The zip's end record (assumed to be at the end, after a comment of `commentLength` bytes read
// from it), its comment, and the central directory headers it points to.
struct ZipLayout {
    std::string comment;
    std::string directory;  // the central directory's bytes
    std::vector<CentralHeader> headers;
};

ZipLayout LayoutOf(const std::string& zip) {
    ZipLayout layout;
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        return layout;
    layout.comment = zip.substr(end + 22, U16(zip, end + 20));
    const std::uint32_t size = U32(zip, end + 12), offset = U32(zip, end + 16);
    layout.directory = zip.substr(offset, size);
    for (std::size_t at = offset; at < offset + size;) {
        CentralHeader h{U16(zip, at + 4),  U16(zip, at + 6),
                        U16(zip, at + 8),  U16(zip, at + 10),
                        U16(zip, at + 12), U16(zip, at + 14),
                        U32(zip, at + 16), U32(zip, at + 20),
                        U32(zip, at + 24), U16(zip, at + 30),
                        U16(zip, at + 32), U32(zip, at + 38),
                        U32(zip, at + 42), zip.substr(at + 46, U16(zip, at + 28))};
        layout.headers.push_back(h);
        at += 46 + h.name.size() + h.extraLength + h.commentLength;
    }
    return layout;
}

// What libzip reads of the zip, entry by entry (name and bytes), with its consistency check of
// local headers against the directory.
std::vector<std::pair<std::string, std::string>> LibzipReads(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(zip, nullptr) << path << ": libzip error " << error;
    std::vector<std::pair<std::string, std::string>> entries;
    if (zip == nullptr)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr) << st.name;
        if (file != nullptr) {
            EXPECT_EQ(zip_fread(file, data.data(), data.size()),
                      static_cast<zip_int64_t>(data.size()));
            zip_fclose(file);
        }
        entries.emplace_back(st.name, data);
    }
    zip_discard(zip);
    return entries;
}

// The program's own reader: every entry read to its end with its CRC-32 checked.
void OwnReaderReads(const std::string& path, const std::vector<ZipWriteEntry>& entries) {
    ZipComponent reader;
    const Result<bool> opened = reader.Open(path);
    ASSERT_TRUE(opened.ok() && *opened) << (opened.ok() ? "gone" : opened.error());
    ASSERT_EQ(reader.Entries().size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        const ExtractResult read = reader.DataCrc(i, crc, size);
        EXPECT_TRUE(read.ok()) << reader.Entries()[i].FileName << ": " << read.cause;
        EXPECT_EQ(crc, reader.Entries()[i].CRC32);
    }
}

bool HaveTool(const char* tool) {
    const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Info-ZIP's test of every entry: its exit status and what it says.
int InfoZipTests(const std::string& path, std::string& said) {
    const std::string command = "unzip -tqq '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        said += buffer;
    const int status = pipe == nullptr ? -1 : pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void InfoZipReads(const std::string& path) {
    if (!HaveTool("unzip")) {
        std::printf("unzip is not installed: Info-ZIP's reading of %s not tried\n", path.c_str());
        return;
    }
    std::string said;
    EXPECT_EQ(InfoZipTests(path, said), 0) << said;
}

// Entries in memory named PREFIX0, PREFIX1, ... holding `contents`, which must outlive them.
std::vector<ZipWriteEntry> InMemory(const std::string& prefix,
                                    const std::vector<std::string>& contents) {
    std::vector<ZipWriteEntry> entries;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        entries.push_back(
            {prefix + std::to_string(i),
             "",
             {reinterpret_cast<const unsigned char*>(contents[i].data()), contents[i].size()}});
    }
    return entries;
}

class ZipWriterTest : public ::testing::Test {
  protected:
    support::TempFolder dir{"sw-zipwriter"};
    ZipWriter writer;

    // Writes the entries and checks that all three readers read them back byte for byte.
    void WriteAndReadBack(const std::string& zipPath, const std::vector<ZipWriteEntry>& entries,
                          const std::vector<std::string>& contents,
                          const ZipWriteSettings& settings) {
        const Result<void> written = writer.Write(zipPath, entries, settings);
        ASSERT_TRUE(written.ok()) << written.error();
        const auto read = LibzipReads(zipPath);
        ASSERT_EQ(read.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(read[i].first, entries[i].name);
            EXPECT_TRUE(read[i].second == contents[i]) << entries[i].name << " differs";
        }
        OwnReaderReads(zipPath, entries);
        InfoZipReads(zipPath);
    }
};

// Every level, from memory, from files read whole and from files streamed through zlib: the
// entries come back whole in libzip, in the program's reader and in Info-ZIP, dated alike.
TEST_F(ZipWriterTest, EntriesReadBackInEveryReader) {
    const std::vector<std::string> contents = {"", "x", RomBytes(70000, 1), RomBytes(300001, 2),
                                               std::string(200000, '\0')};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < contents.size(); ++i)
        paths.push_back(dir.WriteFile("rom" + std::to_string(i), contents[i]));
    struct Case {
        const char* what;
        bool fromFiles;
        std::size_t wholeUpTo;
    } cases[] = {{"in memory", false, std::size_t{64} << 20},
                 {"files read whole", true, std::size_t{64} << 20},
                 {"files streamed", true, 1000},
                 {"memory streamed", false, 1000}};
    for (const Case& c : cases) {
        for (int level : {0, 1, 5, 9}) {
            SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level));
            std::vector<ZipWriteEntry> entries;
            for (std::size_t i = 0; i < contents.size(); ++i) {
                const std::string name = "dir/entry" + std::to_string(i) + ".bin";
                const std::span<const unsigned char> bytes(
                    reinterpret_cast<const unsigned char*>(contents[i].data()), contents[i].size());
                entries.push_back(c.fromFiles ? ZipWriteEntry{name, paths[i], {}}
                                              : ZipWriteEntry{name, "", bytes});
            }
            ZipWriteSettings settings;
            settings.level = level;
            settings.wholeInMemoryUpTo = c.wholeUpTo;
            const std::string zipPath = dir.Path("out.zip");
            WriteAndReadBack(zipPath, entries, contents, settings);
            const ZipLayout layout = LayoutOf(ReadAll(zipPath));
            ASSERT_EQ(layout.headers.size(), contents.size());
            for (const CentralHeader& h : layout.headers) {
                EXPECT_EQ(h.time, kPlainDosTime);
                EXPECT_EQ(h.date, kPlainDosDate);
                EXPECT_EQ(h.method, level == 0 || h.size == 0 ? 0 : 8) << h.name;
            }
            EXPECT_EQ(layout.comment, "");
        }
    }
}

// The same entries give the same bytes, whether read from memory or streamed from a file.
TEST_F(ZipWriterTest, SameEntriesGiveTheSameZip) {
    const std::string data = RomBytes(150000, 3);
    const std::string path = dir.WriteFile("rom", data);
    ZipWriteSettings settings;
    settings.level = 9;
    ASSERT_TRUE(writer.Write(dir.Path("a.zip"), {{"rom", path, {}}}, settings).ok());
    ASSERT_TRUE(writer.Write(dir.Path("b.zip"), {{"rom", path, {}}}, settings).ok());
    EXPECT_TRUE(ReadAll(dir.Path("a.zip")) == ReadAll(dir.Path("b.zip")));
    settings.torrentZip = true;
    settings.wholeInMemoryUpTo = 1000;  // zlib streamed in chunks
    ASSERT_TRUE(writer.Write(dir.Path("c.zip"), {{"rom", path, {}}}, settings).ok());
    settings.wholeInMemoryUpTo = std::size_t{64} << 20;  // zlib in one call
    ASSERT_TRUE(writer.Write(dir.Path("d.zip"), {{"rom", path, {}}}, settings).ok());
    EXPECT_TRUE(ReadAll(dir.Path("c.zip")) == ReadAll(dir.Path("d.zip")));
}

// Entries deflated ahead by helper threads give the same zip byte for byte as one thread does,
// at a level and as TorrentZip, whichever helper the system refuses.
TEST_F(ZipWriterTest, HelperThreadsGiveTheSameZip) {
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i)
        contents.push_back(RomBytes(400000 + 1000 * i, 10 + i));
    contents.push_back("");
    const std::vector<ZipWriteEntry> entries = InMemory("rom", contents);
    for (const bool torrentZip : {false, true}) {
        SCOPED_TRACE(torrentZip ? "TorrentZip" : "level 6");
        ZipWriteSettings settings;
        settings.level = 6;
        settings.torrentZip = torrentZip;
        ASSERT_TRUE(writer.Write(dir.Path("one.zip"), entries, settings).ok());
        settings.helpers = 3;
        WriteAndReadBack(dir.Path("helped.zip"), entries, contents, settings);
        EXPECT_TRUE(ReadAll(dir.Path("one.zip")) == ReadAll(dir.Path("helped.zip")));
        for (const int refused : {1, 2, 3}) {
            SCOPED_TRACE("helper " + std::to_string(refused) + " refused");
            settings.startHelper = support::RefuseThread(refused);
            WriteAndReadBack(dir.Path("refused.zip"), entries, contents, settings);
            EXPECT_TRUE(ReadAll(dir.Path("one.zip")) == ReadAll(dir.Path("refused.zip")));
        }
    }
}

// Within a memory budget the writer deflates ahead, a window at a time, only what the budget has
// room for, and writes whole only the entries it has room for; the rest stream. It never holds
// more than the budget's capacity, gives all of it back, and the zip reads back whole: byte for
// byte the zip written without a budget wherever the budget lets every entry be written whole
// (and as TorrentZip always, whose zlib gives the same bytes streamed).
TEST_F(ZipWriterTest, ABudgetBoundsTheBuffersAndKeepsTheZip) {
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i)
        contents.push_back(RomBytes(400000 + 1000 * i, 20 + i));
    std::vector<ZipWriteEntry> entries = InMemory("rom", contents);
    for (int i = 0; i < 2; ++i) {
        contents.push_back(RomBytes(300000, 30 + i));
        const std::string name = "file" + std::to_string(i);
        entries.push_back({name, dir.WriteFile(name, contents.back()), {}});
    }
    for (const bool torrentZip : {false, true}) {
        ZipWriteSettings settings;
        settings.level = 6;
        settings.torrentZip = torrentZip;
        ASSERT_TRUE(writer.Write(dir.Path("free.zip"), entries, settings).ok());
        settings.helpers = 3;
        for (const std::uint64_t capacity : {0u, 200000u, 900000u, 64000000u}) {
            SCOPED_TRACE(std::string(torrentZip ? "TorrentZip" : "level 6") + ", a budget of " +
                         std::to_string(capacity));
            MemoryBudget budget(capacity);
            ZipWriter bounded;
            bounded.SetMemoryBudget(&budget);
            const Result<void> written = bounded.Write(dir.Path("bounded.zip"), entries, settings);
            ASSERT_TRUE(written.ok()) << written.error();
            std::map<std::string, std::string> read;
            for (auto& [name, data] : LibzipReads(dir.Path("bounded.zip")))
                read[name] = std::move(data);
            ASSERT_EQ(read.size(), entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                EXPECT_TRUE(read[entries[i].name] == contents[i]) << entries[i].name << " differs";
            EXPECT_LE(budget.Peak(), capacity);
            EXPECT_EQ(budget.Held(), 0u);
            if (torrentZip || capacity >= 900000u) {
                EXPECT_TRUE(ReadAll(dir.Path("free.zip")) == ReadAll(dir.Path("bounded.zip")));
            }
            if (capacity == 64000000u) {
                EXPECT_GT(budget.Peak(), 6 * 400000u) << "every entry deflated ahead at once";
            }
        }
    }
}

// Sizes and offsets past the Zip64 line (lowered here, so that the fields are written without
// gigabytes of data) go into Zip64 extra fields and the Zip64 end records, which every reader
// follows.
TEST_F(ZipWriterTest, Zip64FieldsReadBackInEveryReader) {
    const std::vector<std::string> contents = {RomBytes(500, 4), RomBytes(5000, 5), "",
                                               RomBytes(20000, 6)};
    const std::vector<ZipWriteEntry> entries = InMemory("e", contents);
    for (bool streamed : {false, true}) {
        for (bool torrentZip : {false, true}) {
            SCOPED_TRACE(std::string(streamed ? "streamed" : "whole") +
                         (torrentZip ? ", TorrentZip" : ""));
            ZipWriteSettings settings;
            settings.zip64From = 1000;
            settings.torrentZip = torrentZip;
            settings.wholeInMemoryUpTo = streamed ? 100 : std::size_t{64} << 20;
            const std::string zipPath = dir.Path("big.zip");
            WriteAndReadBack(zipPath, entries, contents, settings);
            const std::string bytes = ReadAll(zipPath);
            EXPECT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
            EXPECT_NE(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);
        }
    }
}

// More entries than the end record can count: the Zip64 end record holds the count.
TEST_F(ZipWriterTest, MoreThan65535EntriesReadBack) {
    constexpr std::size_t kCount = 65537;
    std::vector<ZipWriteEntry> entries;
    for (std::size_t i = 0; i < kCount; ++i)
        entries.push_back({"f" + std::to_string(i), "", {}});
    const std::string zipPath = dir.Path("many.zip");
    ASSERT_TRUE(writer.Write(zipPath, entries, ZipWriteSettings{}).ok());
    int error = 0;
    zip_t* zip = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(zip, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(zip, 0), static_cast<zip_int64_t>(kCount));
    zip_discard(zip);
    ZipComponent reader;
    const Result<bool> opened = reader.Open(zipPath);
    ASSERT_TRUE(opened.ok() && *opened);
    EXPECT_EQ(reader.Entries().size(), kCount);
    EXPECT_EQ(reader.Entries().back().FileName, "f65536");
    InfoZipReads(zipPath);
}

// TorrentZip: entries in the order of their lower-cased names, each dated 1996-12-24 23:32,
// flag 2, made by 0, needed 20, no extra fields, comments or attributes, deflated by zlib at
// level 9 with its default settings, and the comment holding the CRC-32 of the directory.
TEST_F(ZipWriterTest, TorrentZipFollowsItsRulesEntryByEntry) {
    const std::vector<std::pair<std::string, std::string>> given = {
        {"b.rom", RomBytes(40000, 7)}, {"A.rom", RomBytes(3000, 8)},
        {"clone/c.rom", "c"},          {"a_.rom", ""},
        {"Clone/B.rom", "bb"},         {"a.ROM2", RomBytes(100, 9)}};
    std::vector<ZipWriteEntry> entries;
    for (const auto& [name, data] : given) {
        entries.push_back(
            {name, "", {reinterpret_cast<const unsigned char*>(data.data()), data.size()}});
    }
    ZipWriteSettings settings;
    settings.torrentZip = true;
    settings.level = 1;  // TorrentZip deflates at 9 whatever the level
    const std::string zipPath = dir.Path("tz.zip");
    ASSERT_TRUE(writer.Write(zipPath, entries, settings).ok());
    const std::string zip = ReadAll(zipPath);
    const ZipLayout layout = LayoutOf(zip);
    std::vector<std::string> order;
    for (const CentralHeader& h : layout.headers)
        order.push_back(h.name);
    // "a.rom" < "a.rom2" < "a_.rom" < "b.rom" < "clone/b.rom" < "clone/c.rom", byte by byte in
    // lower case.
    EXPECT_EQ(order, (std::vector<std::string>{"A.rom", "a.ROM2", "a_.rom", "b.rom", "Clone/B.rom",
                                               "clone/c.rom"}));
    for (const CentralHeader& h : layout.headers) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(h.madeBy, 0);
        EXPECT_EQ(h.needed, 20);
        EXPECT_EQ(h.flags, 2);
        EXPECT_EQ(h.method, 8);
        EXPECT_EQ(h.time, 0xBC00);
        EXPECT_EQ(h.date, 0x2198);
        EXPECT_EQ(h.extraLength, 0);
        EXPECT_EQ(h.commentLength, 0);
        EXPECT_EQ(h.externalAttributes, 0u);
        // The local header says the same, and its data is zlib's own level-9 raw deflate.
        const std::size_t at = h.localOffset;
        EXPECT_EQ(U32(zip, at), 0x04034b50u);
        EXPECT_EQ(U16(zip, at + 4), 20);
        EXPECT_EQ(U16(zip, at + 6), 2);
        EXPECT_EQ(U16(zip, at + 10), 0xBC00);
        EXPECT_EQ(U16(zip, at + 12), 0x2198);
        EXPECT_EQ(U16(zip, at + 28), 0);  // no extra field
        EXPECT_EQ(zip.substr(at + 30, h.name.size()), h.name);
        const std::string& data = std::find_if(given.begin(), given.end(), [&](const auto& g) {
                                      return g.first == h.name;
                                  })->second;
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string expected(deflateBound(&z, data.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(expected.data());
        z.avail_out = static_cast<uInt>(expected.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        expected.resize(z.total_out);
        deflateEnd(&z);
        EXPECT_EQ(h.compressedSize, expected.size());
        EXPECT_TRUE(zip.substr(at + 30 + h.name.size(), h.compressedSize) == expected);
    }
    char comment[32];
    std::snprintf(comment, sizeof comment, "TORRENTZIPPED-%08lX",
                  crc32(0, reinterpret_cast<const Bytef*>(layout.directory.data()),
                        static_cast<uInt>(layout.directory.size())));
    EXPECT_EQ(layout.comment, comment);
    EXPECT_EQ(LibzipReads(zipPath).size(), given.size());
    InfoZipReads(zipPath);
    if (HaveTool("zipinfo")) {
        std::string said;
        FILE* pipe = popen(("zipinfo -z '" + zipPath + "'").c_str(), "r");
        char buffer[512];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            said += buffer;
        EXPECT_EQ(pipe == nullptr ? -1 : pclose(pipe), 0);
        EXPECT_NE(said.find(comment), std::string::npos) << said;
        EXPECT_NE(said.find("defX 96-Dec-24 23:32"), std::string::npos) << said;
    }
}

// A disk that fails part way, a file that cannot be read and a run called off give a Failure
// with its errno, and leave nothing behind: no zip, no file beside it.
TEST_F(ZipWriterTest, FailuresLeaveNothingBehind) {
    const std::string data = RomBytes(300000, 10);
    const std::string path = dir.WriteFile("in/rom", data);
    const std::string zipPath = dir.MakeFolder("out") + "x.zip";
    const support::FailingWriter failing(1000, EIO);
    struct Case {
        const char* what;
        std::string path;
        bool failingDisk, cancelled;
        int errnum;
        std::string says;
    } cases[] = {
        {"failing disk", path, true, false, EIO, std::strerror(EIO)},
        {"missing file", dir.Path("in/gone"), false, false, ENOENT, dir.Path("in/gone")},
        {"called off", path, false, true, ECANCELED, "called off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter one;
        CancelToken cancel;
        cancel.Cancel();
        if (c.failingDisk)
            one.SetFileWriter(failing);
        if (c.cancelled)
            one.SetCancel(&cancel);
        ZipWriteSettings settings;
        settings.wholeInMemoryUpTo = 1000;
        const Result<void> written = one.Write(zipPath, {{"rom", c.path, {}}}, settings);
        ASSERT_FALSE(written.ok());
        EXPECT_NE(written.error().find(c.says), std::string::npos) << written.error();
        EXPECT_EQ(written.failure().errorNumber, c.errnum);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path("out")));
    }
}

}  // namespace
}  // namespace sw
