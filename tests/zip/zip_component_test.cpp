/*
 * Drives ZipComponent through real files: a test builds a zip with the support helpers or with the
 * component's own Write, opens it, and judges the result by the files left on disk, by CRCs and by
 * the status and cause that come back. Open comes before listing, extracting or verifying, while
 * Write needs no open zip and refuses the path of the one that is open. Damage is made either by
 * changing the bytes of a finished zip or by spoiling a raw entry before it is written. The
 * fixture gives a test its own temp folder and three sample ROMs, and written zips are read back
 * through libzip so that the component does not vouch for itself.
 */
#include "zip/zip_component.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "support/collection_builder.h"
#include "support/extract_into.h"
#include "support/failing_writer.h"
#include "support/fifo_guard.h"
#include "support/flipping_writer.h"
#include "support/raw_zip.h"
#include "support/temp_folder.h"

namespace sw {
namespace {

using support::Damage;
using support::Rom;
using support::ZipEntry;

// What libzip reads back from a written zip, entry by entry.
struct ReadBack {
    // A copy of libzip's string, which belongs to the open archive and is gone once that is
    // discarded.
    std::string name;
    std::string data;
    // The CRC the zip declares, not one worked out from `data`; the caller compares it with a CRC
    // of the bytes it put in.
    std::uint32_t crc;
    std::uint16_t method;
};

// ZIP_CHECKCONS makes libzip check the archive's records against one another and refuse to open it
// if they disagree, so opening is itself part of the test. A zip that does not open is recorded as
// a failure and gives an empty list, which the callers' ASSERT on the size then stops at.
std::vector<ReadBack> ReadZipBack(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(zip, nullptr) << path << " does not open, error " << error;
    std::vector<ReadBack> entries;
    // EXPECT_NE does not end the function, so the null archive has to be turned away here before
    // libzip is called with it.
    if (zip == nullptr)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        // The buffer has the declared size, so the read below must fill it exactly: a short read,
        // or the -1 libzip gives on an error, fails the comparison.
        std::string data(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(zip_fread(file, data.data(), data.size()),
                      static_cast<zip_int64_t>(data.size()));
            zip_fclose(file);
        }
        entries.push_back({st.name, data, st.crc, st.comp_method});
    }
    // Closes the archive without writing anything back, which suits a zip opened for reading.
    zip_discard(zip);
    return entries;
}

// lstat looks at the path itself and not at what a link points to, so a dangling link counts as
// existing, and so does a folder. A failed lstat reads as "not there", whatever its cause.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Every file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
    // Folders are listed as well as files: the test of climbing names expects "b" and "b/out"
    // beside "b/out/x". The set makes comparisons independent of the order in which the file
    // system gives the entries.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        files.insert(std::filesystem::relative(entry.path(), root).string());
    return files;
}

// GoogleTest makes a new fixture object for each test, and with it a new TempFolder, so tests can
// use the same names such as "out" or "sample.zip" without meeting each other's files.
class ZipComponentTest : public ::testing::Test {
  protected:
    // Joins by plain concatenation, so the temp folder's path has to end in a slash; Path("") is
    // then the folder itself.
    std::string Path(const std::string& name) const { return temp_.Path() + name; }

    // A zip with a ROM, a folder, an upper-case ROM in that folder and a larger file.
    std::string MakeSampleZip(int level) {
        // The path is the same at each call, so a second call within a test replaces the first
        // zip. The order of the entries matters to the tests, which use their indices: 0 is a.rom,
        // 1 the folder, 2 roms/PRG1.BIN and 3 c.rom.
        std::string path = Path("sample.zip");
        support::WriteZip(path,
                          {support::RomEntry(romA_), support::FolderEntry("roms/"),
                           support::RomEntryAs(romB_, "roms/PRG1.BIN"), support::RomEntry(romC_)},
                          level);
        return path;
    }

    support::TempFolder temp_{"sw-zip"};
    // Name, size in bytes and CRC-32. The listing test expects exactly these sizes and CRCs back
    // from the directory, so a change here has to be made there too.
    Rom romA_{"a.rom", 1024, 0xa1a1a1a1};
    // The lower-case name is the one extraction must give; MakeSampleZip stores this ROM as
    // "roms/PRG1.BIN" so that the folder and the case both have to be dealt with.
    Rom romB_{"prg1.bin", 16384, 0x1a2b3c4d};
    Rom romC_{"c.rom", 200000, 0xc3c3c3c3};
};

TEST_F(ZipComponentTest, ListsStoredNamesCrcsAndSizesInDirectoryOrder) {
    // The listing has to come out the same at both levels: the size it gives is the uncompressed
    // one.
    for (int level : {0, 5}) {
        std::string path = MakeSampleZip(level);
        ZipComponent zip;
        const Result<bool> opened = zip.Open(path);
        // Open has three outcomes: an error, success holding false when there is no file at the
        // path, and success holding true when the zip was read. Both parts are tested because ok()
        // alone would also accept a missing file.
        ASSERT_TRUE(opened.ok() && *opened);
        EXPECT_EQ(zip.Path(), path);
        const auto& list = zip.Entries();
        ASSERT_EQ(list.size(), 4u) << "level " << level;
        EXPECT_EQ(list[0].FileName, "a.rom");
        EXPECT_EQ(list[0].CRC32, 0xa1a1a1a1u);
        EXPECT_EQ(list[0].UncompressedSize, 1024u);
        // A folder entry keeps its place in the listing, which is why four entries are expected
        // and the ROM after it has index 2.
        EXPECT_EQ(list[1].FileName, "roms/");
        EXPECT_TRUE(IsFolderEntry(list[1].FileName));
        // The stored name is listed with its folder and its upper case; lower-casing and
        // flattening happen on extraction.
        EXPECT_EQ(list[2].FileName, "roms/PRG1.BIN");
        EXPECT_EQ(list[2].CRC32, 0x1a2b3c4du);
        EXPECT_EQ(list[2].UncompressedSize, 16384u);
        EXPECT_EQ(list[3].UncompressedSize, 200000u);
    }
}

// Each case opens a good zip first and then the bad path with the same component, so that an empty
// listing afterwards shows the earlier one was dropped, not merely that nothing was ever read.
TEST_F(ZipComponentTest, UnreadableZipsGiveAnEmptyListingAndAreForgotten) {
    struct Case {
        const char* what;
        std::function<std::string()> make;
        const char* error;  // "" for no file at all
    };
    // One message serves four cases: the empty file, the text file, the truncated zip and the one
    // with a garbage directory.
    const char* notAZip = "not a zip file, or its directory is damaged";
    // Set up before the FIFO exists and asked at the end of the test whether it had to step in.
    // Opening a FIFO for reading normally blocks until a writer comes, so a wrong Open could
    // otherwise hang the test.
    support::FifoGuard guard(Path("fifo.zip"));
    std::vector<Case> cases = {
        {"missing", [&] { return Path("nothing.zip"); }, ""},
        {"a directory",
         [&] {
             support::MakeFolders(Path("dir.zip"));
             return Path("dir.zip");
         },
         "not a regular file but a folder"},
        {"a FIFO, which is never waited on",
         [&] {
             EXPECT_EQ(::mkfifo(Path("fifo.zip").c_str(), 0600), 0);
             return Path("fifo.zip");
         },
         "not a regular file but a FIFO"},
        {"a device",
         [&] {
             // A link to a device needs no special rights, unlike making a device node. The
             // expected cause names the device, so the kind of file is judged by the link's target
             // and not by the link.
             EXPECT_EQ(::symlink("/dev/zero", Path("zero.zip").c_str()), 0);
             return Path("zero.zip");
         },
         "not a regular file but a device"},
        {"empty file",
         [&] {
             support::WriteFile(Path("empty.zip"), "");
             return Path("empty.zip");
         },
         notAZip},
        {"not a zip",
         [&] {
             support::WriteFile(Path("text.zip"), std::string(5000, 'x'));
             return Path("text.zip");
         },
         notAZip},
        {"truncated",
         [&] {
             std::string p = MakeSampleZip(5);
             support::DamageZip(p, Damage::Truncate);
             return p;
         },
         notAZip},
        {"garbage directory",
         [&] {
             std::string p = MakeSampleZip(0);
             support::DamageZip(p, Damage::GarbageDirectory);
             return p;
         },
         notAZip},
    };
    // Holds one entry, so the size of 1 checked in the loop proves that there was a listing to
    // forget.
    std::string good = Path("good.zip");
    support::WriteRomZip(good, {romA_});
    support::MakeFolders(Path("out"));
    for (const Case& c : cases) {
        ZipComponent zip;
        ASSERT_TRUE(*zip.Open(good));
        ASSERT_EQ(zip.Entries().size(), 1u);
        // The bad file is made before the output is captured, so that what is captured below comes
        // from Open alone. Open is expected to print nothing, since it reports through its result.
        std::string path = c.make();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const Result<bool> opened = zip.Open(path);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
        // A missing file is not an error: the call succeeds and holds false. The other cases must
        // fail with their exact cause.
        if (*c.error == '\0') {
            EXPECT_TRUE(opened.ok() && !*opened) << c.what;
        } else {
            ASSERT_FALSE(opened.ok()) << c.what;
            EXPECT_EQ(opened.error(), c.error) << c.what;
        }
        EXPECT_TRUE(zip.Entries().empty()) << c.what;
        EXPECT_EQ(zip.Path(), "") << c.what;
        // The earlier zip is forgotten too: an extraction now does nothing.
        EXPECT_TRUE(support::ExtractInto(zip, Path("out/")).ok());
        // The cases share one "out" folder that nothing may write to, so a file left by an earlier
        // case would show here too.
        EXPECT_TRUE(FilesBelow(Path("out")).empty()) << c.what;
    }
    EXPECT_FALSE(guard.Fired()) << "the FIFO was waited on";
}

TEST_F(ZipComponentTest, ZipWithoutReadPermissionIsEmpty) {
    std::string path = MakeSampleZip(0);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Gives a bool in place of using EXPECT because it may run in a forked child, where a recorded
    // failure would stay in the child's memory and not reach the parent. The cause must be the
    // system's text for EACCES, and neither a listing nor a path may remain.
    auto unreadable = [&] {
        ZipComponent zip;
        const Result<bool> opened = zip.Open(path);
        return !opened.ok() && opened.error() == std::strerror(EACCES) && zip.Entries().empty() &&
               zip.Path().empty();
    };
    // The permission bits bind an ordinary user, who can check in this process; root is not held
    // back by them and needs the child below.
    if (::geteuid() != 0) {
        EXPECT_TRUE(unreadable());
        return;
    }
    // Root reads whatever the permissions say: try it as an ordinary user in a child process.
    ASSERT_EQ(::chmod(temp_.Path().c_str(), 0755), 0);
    // The child answers by its exit code: 0 when the zip was refused as expected, 1 when it was
    // not, 2 when it could not become an ordinary user. The temp folder was opened to 0755
    // beforehand so that EACCES comes from the zip's own mode and not from a folder the child
    // cannot enter.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit in each branch, so it neither goes on with the remaining
    // tests nor runs the exit handlers it shares with the parent.
    if (child == 0) {
        // The group goes first: once setuid has given up root, the process no longer has the right
        // to change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(unreadable() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code means something only if the child ended by itself; one killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    // Where the user cannot be changed nothing was tested, so the test is skipped and not counted
    // as passed.
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable zip was listed";
}

TEST_F(ZipComponentTest, TrailingGarbageStillReads) {
    // Bytes after the directory harm no entry; the entries' data is checked by CRC on reading.
    std::string path = MakeSampleZip(5);
    support::DamageZip(path, Damage::TrailingGarbage);
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    ASSERT_EQ(zip.Entries().size(), 4u);
    // Extracts into the temp folder itself, beside sample.zip, whose name none of the entries has.
    EXPECT_TRUE(support::ExtractInto(zip, Path("")).ok());
    EXPECT_EQ(support::ReadFile(Path("a.rom")), support::RomEntry(romA_).data);
}

TEST_F(ZipComponentTest, ExtractsAllEntriesFlatUnderLowerCasedNames) {
    std::string path = MakeSampleZip(5);
    support::MakeFolders(Path("out"));
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    // `auto` makes a copy, so the listing compared after the extraction is the one from before it.
    auto listing = zip.Entries();
    int progressCalls = 0;
    zip.SetProgress([&] { ++progressCalls; });
    EXPECT_TRUE(support::ExtractInto(zip, Path("out/")).ok());
    // The folder entry "roms/" makes neither a file nor a folder, and "roms/PRG1.BIN" arrives
    // directly in out/ as "prg1.bin".
    EXPECT_EQ(FilesBelow(Path("out")), (std::set<std::string>{"a.rom", "prg1.bin", "c.rom"}));
    EXPECT_EQ(support::ReadFile(Path("out/prg1.bin")), support::RomEntry(romB_).data);
    EXPECT_EQ(support::ReadFile(Path("out/c.rom")), support::RomEntry(romC_).data);
    EXPECT_GT(progressCalls, 0);
    EXPECT_EQ(zip.Entries().size(), listing.size());
    EXPECT_EQ(zip.Path(), path);
}

TEST_F(ZipComponentTest, ExtractsOnlyTheNamedEntriesAndNeverOverwrites) {
    std::string path = MakeSampleZip(0);
    support::MakeFolders(Path("out"));
    // Stands in the way of the entry "a.rom"; its text differs from the ROM's data, so an
    // overwrite would be seen.
    support::WriteFile(Path("out/a.rom"), "already here");
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    // Entries are named as stored, with folder and case, not by the name they get on disk. The
    // file in the way gives WriteFailed with EEXIST, prg1.bin is extracted all the same, and a
    // name the zip lacks makes no file.
    const ExtractResult named =
        support::ExtractInto(zip, Path("out/"), {"roms/PRG1.BIN", "a.rom", "not/in/zip"});
    EXPECT_EQ(named.status, ExtractStatus::WriteFailed);  // a.rom was there already
    EXPECT_EQ(named.cause, std::strerror(EEXIST));
    EXPECT_EQ(FilesBelow(Path("out")), (std::set<std::string>{"a.rom", "prg1.bin"}));
    EXPECT_EQ(support::ReadFile(Path("out/a.rom")), "already here");
    // Extracting again after listing needs no reopen and still overwrites nothing.
    EXPECT_FALSE(support::ExtractInto(zip, Path("out/")).ok());
    EXPECT_EQ(support::ReadFile(Path("out/a.rom")), "already here");
    // This time a.rom and prg1.bin were both there already; their failure does not keep c.rom from
    // being extracted.
    EXPECT_TRUE(Exists(Path("out/c.rom")));
}

// What counts is the last part of a stored name, with both slashes as separators: "../../x" gives
// x, "..\..\Y" gives y and "/abs/z" gives z. The other three end in "." or ".." and are passed
// over without making the extraction fail.
TEST_F(ZipComponentTest, NamesThatClimbOrAreEmptyNeverLeaveTheFolder) {
    std::string path = Path("evil.zip");
    support::WriteZip(
        path, {support::RomEntryAs(romA_, "../../x"), support::RomEntryAs(romA_, ".."),
               support::RomEntryAs(romA_, "sub/."), support::RomEntryAs(romA_, "sub/.."),
               support::RomEntryAs(romA_, "..\\..\\Y"), support::RomEntryAs(romA_, "/abs/z")});
    // The target lies two folders down so that an escape would be noticed: "../../x" taken
    // literally from a/b/out would land in "a", which is listed below.
    support::MakeFolders(Path("a/b/out"));
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    ASSERT_EQ(zip.Entries().size(), 6u);
    EXPECT_TRUE(support::ExtractInto(zip, Path("a/b/out/")).ok());
    // Extraction is flat: "../../x" becomes x inside the folder; ".", ".." make no file.
    EXPECT_EQ(FilesBelow(Path("a")),
              (std::set<std::string>{"b", "b/out", "b/out/x", "b/out/y", "b/out/z"}));
    EXPECT_FALSE(Exists(Path("x")));
}

TEST_F(ZipComponentTest, DamagedEntryLeavesNoFile) {
    for (int level : {0, 5}) {
        std::string path = Path("damaged.zip");
        // The damaged entry c.rom comes first and the sound a.rom second, so finding a.rom alone
        // on disk shows that the extraction went on past the damage.
        support::WriteZip(path, {support::RomEntry(romC_), support::RomEntry(romA_)}, level);
        support::DamageZip(path, Damage::CorruptData);
        std::string out = Path("out" + std::to_string(level) + "/");
        support::MakeFolders(out);
        ZipComponent zip;
        ASSERT_TRUE(*zip.Open(path));
        ASSERT_EQ(zip.Entries().size(), 2u) << "the directory itself is intact";
        EXPECT_EQ(support::ExtractInto(zip, out).status, ExtractStatus::Damaged);
        EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"a.rom"})) << "level " << level;
    }
}

// An entry whose directory size is smaller than its data: the file would not be the ROM the
// listing matched, and a forged size must not let an entry fill the disk.
TEST_F(ZipComponentTest, EntryLongerThanItsDirectorySizeLeavesNoFile) {
    std::string path = Path("liar.zip");
    support::WriteZip(path, {support::RomEntry(romA_), support::RomEntry(romB_)}, 0);
    std::string data = support::ReadFile(path);
    // PK\1\2 opens a header of the central directory, and the first one found is taken as that of
    // a.rom, the first entry written. The length 4 is given to std::string outright, so the
    // signature is taken by its count and not up to a zero byte.
    std::size_t header = data.find(std::string("PK\1\2", 4));
    ASSERT_NE(header, std::string::npos);
    // The size is a little-endian field of four bytes at offset 24. 1024 is stored as 00 04 00 00,
    // so setting the two low bytes to 100 and 0 is enough to make it 100. The entry's data and its
    // local header are left as they were.
    data[header + 24] = 100;  // uncompressed size of a.rom: 1024 -> 100
    data[header + 25] = 0;
    support::WriteFile(path, data);
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    ASSERT_EQ(zip.Entries().size(), 2u);
    // The listing repeats what the directory claims; the disagreement comes to light when the data
    // is read, where 1024 bytes turn up for an entry of 100.
    EXPECT_EQ(zip.Entries()[0].UncompressedSize, 100u);
    EXPECT_EQ(support::ExtractInto(zip, Path("")).status, ExtractStatus::Damaged);
    EXPECT_FALSE(Exists(Path("a.rom")));
    // The entry after the forged one keeps its own size and is extracted whole.
    EXPECT_EQ(support::ReadFile(Path("prg1.bin")), support::RomEntry(romB_).data);
}

// Work called off ends by throwing Cancellation, whatever it was doing, and leaves no file of
// it: not the extracted file, not the zip being written nor the file beside it.
TEST_F(ZipComponentTest, CalledOffWorkThrowsCancellationAndLeavesNoFile) {
    for (const int level : {0, 5}) {
        SCOPED_TRACE(level);
        const std::string path = MakeSampleZip(level);
        const std::string out = Path("out" + std::to_string(level) + "/");
        support::MakeFolders(out);
        // Declared before the component, which is given its address, so that the token is
        // destroyed after it.
        CancelToken cancel;
        ZipComponent zip;
        zip.SetCancel(&cancel);
        ASSERT_TRUE(*zip.Open(path));
        // Whole: no length cuts an entry.
        ASSERT_TRUE(zip.ExtractLeadingTo(0, out + "first", UINT64_MAX).ok());  // not called off yet
        // One Cancel holds for the six calls that follow: the token stays called off until Reset,
        // so each of them has to throw.
        cancel.Cancel();
        std::vector<unsigned char> bytes;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        // Index 3 is c.rom with its 200000 bytes, the largest entry. UINT64_MAX asks for the whole
        // of it and the next line for a leading part of 1000, so both kinds of extraction to a
        // file are called off.
        EXPECT_THROW(zip.ExtractLeadingTo(3, out + "c.rom", UINT64_MAX), Cancellation);
        EXPECT_THROW(zip.ExtractLeadingTo(3, out + "c.part", 1000), Cancellation);
        EXPECT_THROW(zip.ExtractLeadingInto(3, 1000, bytes), Cancellation);
        EXPECT_THROW(zip.Verify(3), Cancellation);
        EXPECT_THROW(zip.DataCrc(3, crc, size), Cancellation);
        EXPECT_THROW(zip.LeadingCrc(3, 100, crc), Cancellation);
        // The file extracted before the cancel stays; neither c.rom nor c.part was left behind.
        EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"first"}));

        // Called off while the zip is written, after its first piece.
        cancel.Reset();
        // 3 << 20 is 3145728 bytes, and random bytes do not deflate to much less, so at both
        // levels there is plenty left to write after the first piece.
        support::WriteFile(out + "big", support::RandomBytes(3 << 20, 7));
        // The callback calls the work off from inside Write, so Write has to look at the token
        // again after it reports progress and not just when it starts.
        zip.SetProgress([&cancel] { cancel.Cancel(); });
        EXPECT_THROW(
            zip.Write(out + "new.zip", {{"big", out + "big"}, {"first", out + "first"}}, level),
            Cancellation);
        EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"big", "first"}));
    }
}

TEST_F(ZipComponentTest, WriteStoresAtLevelZeroAndDeflatesAtFive) {
    support::MakeFolders(Path("files"));
    // Deliberately not in alphabetical order: the entries are expected back in the order they were
    // given, not sorted.
    std::vector<std::string> names = {"z.rom", "a.rom", "m.rom"};
    std::vector<std::string> data;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A run of one letter deflates well and the random tail does not. The three lengths are
        // 3500, 3501 and 3502, and the letters differ too, so entries mixed up with each other
        // would show.
        data.push_back(std::string(3000 + i, static_cast<char>('a' + i)) +
                       support::RandomBytes(500, i));
        support::WriteFile(Path("files/" + names[i]), data.back());
    }
    for (int level : {0, 5}) {
        std::string out = Path("out" + std::to_string(level) + ".zip");
        ZipComponent zip;
        int progressCalls = 0;
        zip.SetProgress([&] { ++progressCalls; });
        std::vector<ZipWriteEntry> inputs;
        for (const auto& name : names)
            inputs.push_back({"sub/" + name, Path("files/" + name)});
        EXPECT_TRUE(zip.Write(out, inputs, level).ok());
        EXPECT_GT(progressCalls, 0);
        // Read through libzip and not through ZipComponent, so that a mistake shared by the
        // component's writing and reading cannot cancel itself out.
        auto back = ReadZipBack(out);
        ASSERT_EQ(back.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(back[i].name, "sub/" + names[i]);
            EXPECT_EQ(back[i].data, data[i]);
            // The CRC in the directory is compared with one worked out from the input, apart from
            // the comparison of the data itself.
            EXPECT_EQ(back[i].crc, support::Crc32(data[i]));
            EXPECT_EQ(back[i].method, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
        }
    }
}

TEST_F(ZipComponentTest, WriteRefusesMissingFilesAndWritesNothingWithoutFiles) {
    support::MakeFolders(Path("files"));
    support::WriteFile(Path("files/b.rom"), "bbbb");
    ZipComponent zip;
    // The inputs that must be refused are a file that does not exist and a folder. They come
    // second, after a good one, so the refusal must leave no out.zip even though the first entry
    // could have been written.
    for (const std::string& missing : {Path("files/gone.rom"), Path("files")}) {
        const Result<void> written =
            zip.Write(Path("out.zip"), {{"b.rom", Path("files/b.rom")}, {"x", missing}}, 0);
        ASSERT_FALSE(written.ok()) << missing;
        EXPECT_NE(written.error().find(missing), std::string::npos) << written.error();
        EXPECT_FALSE(Exists(Path("out.zip")));
    }
    // Having no entries is a success that makes no file, so a caller cannot take ok() to mean that
    // a zip now exists.
    EXPECT_TRUE(zip.Write(Path("none.zip"), {}, 0).ok());
    EXPECT_FALSE(Exists(Path("none.zip")));
}

// A zip that cannot be written gives the system's cause as its errno, for the writer to name.
TEST_F(ZipComponentTest, WriteFailsWithTheCauseWhenTheZipCannotBeWritten) {
    support::WriteFile(Path("b.rom"), "bbbb");
    std::filesystem::create_directories(Path("folder.zip"));
    // A missing parent folder must give ENOENT, and a folder standing at the zip's own path
    // EISDIR. The errno is checked apart from the text because callers can use the number to word
    // the cause themselves.
    const std::pair<std::string, int> cases[] = {
        {Path("no/such/folder/out.zip"), ENOENT},
        {Path("folder.zip"), EISDIR},
    };
    for (const auto& [target, cause] : cases) {
        SCOPED_TRACE(target);
        ZipComponent zip;
        const Result<void> written = zip.Write(target, {{"b.rom", Path("b.rom")}}, 0);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.errorNumber(), cause);
        EXPECT_FALSE(written.error().empty());
    }
}

// A zip already at the path is replaced whole, never added to; a write that fails part way
// leaves it as it was, and no part of the new one beside it.
TEST_F(ZipComponentTest, WriteReplacesAZipWholeOrLeavesItAsItWas) {
    support::WriteFile(Path("a.rom"), support::RandomBytes(5000, 1));
    support::WriteFile(Path("b.rom"), support::RandomBytes(5000, 2));
    const std::string out = Path("out/set.zip");
    support::MakeFolders(Path("out"));
    ZipComponent zip;
    ASSERT_TRUE(zip.Write(out, {{"a.rom", Path("a.rom")}, {"b.rom", Path("b.rom")}}, 5).ok());
    // Writes one entry over a zip of two. Had the new entry been added or merged, a.rom would
    // still be listed and the count below would not be 1.
    ASSERT_TRUE(zip.Write(out, {{"b.rom", Path("b.rom")}}, 5).ok());
    std::vector<ReadBack> back = ReadZipBack(out);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].data, support::ReadFile(Path("b.rom")));
    // The exact bytes are kept, since the failed writes below must leave the zip identical and not
    // merely readable.
    const std::string before = support::ReadFile(out);
    for (const int error : {ENOSPC, EIO}) {
        // Level 0 stores the 5000 bytes of a.rom as they are, so the new zip is well over 1000
        // bytes long and cannot be finished before the failure comes.
        const support::FailingWriter failing(1000, error);
        zip.SetFileWriter(failing);
        const Result<void> written = zip.Write(out, {{"a.rom", Path("a.rom")}}, 0);
        ASSERT_FALSE(written.ok());
        EXPECT_NE(written.error().find(std::strerror(error)), std::string::npos) << written.error();
        EXPECT_EQ(support::ReadFile(out), before);
        // Compares the whole content of the folder, so a leftover temporary file would fail the
        // test whatever its name.
        EXPECT_EQ(FilesBelow(Path("out")), std::set<std::string>{"set.zip"});
    }
}

// The zip's bytes go through the FileWriter: a write path that flips a byte gives a zip whose
// entry no longer reads back, stored or deflated, and DataCrc tells the bytes' CRC and size.
TEST_F(ZipComponentTest, WrittenBytesGoThroughTheFileWriter) {
    const std::string data = support::RandomBytes(20000, 3);
    support::WriteFile(Path("a.rom"), data);
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        const std::string out = Path("z" + std::to_string(level) + ".zip");
        ZipComponent zip;
        // A round with the ordinary writer comes first: it shows that the same input at the same
        // level reads back correctly, so the damage found later comes from the flipped byte.
        ASSERT_TRUE(zip.Write(out, {{"a.rom", Path("a.rom")}}, level).ok());
        ASSERT_TRUE(*zip.Open(out));
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        ASSERT_TRUE(zip.DataCrc(0, crc, size).ok());
        EXPECT_EQ(crc, support::Crc32(data));
        EXPECT_EQ(size, data.size());
        // Write refuses the path of the zip that is open, as SourceZipsAreNeverWritten shows, so
        // the zip is closed before it is written again.
        zip.Close();
        const support::FlippingWriter flipping(1000);
        zip.SetFileWriter(flipping);
        // Write still reports success: it does not notice that the bytes were changed on their way
        // out. It takes a later reading such as DataCrc to find that out.
        ASSERT_TRUE(zip.Write(out, {{"a.rom", Path("a.rom")}}, level).ok());
        // Makes sure the writer really changed a byte, so that the Damaged status expected below
        // has its cause here.
        EXPECT_TRUE(flipping.Flipped());
        ASSERT_TRUE(*zip.Open(out));
        EXPECT_EQ(zip.DataCrc(0, crc, size).status, ExtractStatus::Damaged);
    }
}

TEST_F(ZipComponentTest, SourceZipsAreNeverWritten) {
    std::string path = MakeSampleZip(0);
    std::string before = support::ReadFile(path);
    support::WriteFile(Path("b.rom"), "bbbb");
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    // The refusal is about the target being the very zip this component has open; the input file
    // and the level are in order.
    EXPECT_FALSE(zip.Write(path, {{"b.rom", Path("b.rom")}}, 0).ok());
    EXPECT_EQ(support::ReadFile(path), before);
}

// Entries are read straight from the directory's places: large deflated data that inflates from
// little input, stored data, and an entry whose data is cut short, at each level.
TEST_F(ZipComponentTest, ReadsLargeAndCutEntriesFromTheirPlaces) {
    // 3145745 bytes: the odd 17 keep the size from being a multiple of a round buffer size, so a
    // last, partly filled piece has to be handled as well.
    const std::string zeros(3 * 1024 * 1024 + 17, '\0');
    // 700000 bytes that hardly deflate, then 900000 that deflate to almost nothing, so the ratio
    // of input to output changes sharply within one entry.
    const std::string mixed = support::RandomBytes(700000, 5) + std::string(900000, 'x');
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        const std::string path = Path("big" + std::to_string(level) + ".zip");
        support::WriteZip(path, {{"zeros.bin", zeros}, {"mixed.bin", mixed}}, level);
        ZipComponent zip;
        ASSERT_TRUE(*zip.Open(path));
        const std::string out = Path("out" + std::to_string(level) + "/");
        support::MakeFolders(out);
        ASSERT_TRUE(support::ExtractInto(zip, out).ok());
        EXPECT_EQ(support::ReadFile(out + "zeros.bin"), zeros);
        EXPECT_EQ(support::ReadFile(out + "mixed.bin"), mixed);
        std::uint32_t crc = 0;
        // Stops exactly where the random part ends, at 700000 of 1600000 bytes; the rest of the
        // entry does not go into this CRC.
        ASSERT_TRUE(zip.LeadingCrc(1, 700000, crc).ok());
        EXPECT_EQ(crc, support::Crc32(mixed.substr(0, 700000)));
        EXPECT_TRUE(zip.Verify(0).ok());
        // The directory gives the second entry more compressed bytes than the file holds.
        std::string data = support::ReadFile(path);
        // The last directory header, found by searching from the end, is that of the second entry,
        // mixed.bin.
        const std::size_t header = data.rfind(std::string("PK\1\2", 4));
        ASSERT_NE(header, std::string::npos);
        // The compressed size is a little-endian field at offset 20. The bytes ff ff ff 7f make it
        // 0x7fffffff, or 2147483647, far beyond the end of the file. It stays below 0xffffffff,
        // which in a zip means that the real size is in a Zip64 field.
        for (int i = 0; i < 4; ++i)
            data[header + 20 + i] = static_cast<char>(i == 3 ? 0x7f : 0xff);
        support::WriteFile(path, data);
        // A new component, because the first one read its directory before the file was changed.
        ZipComponent cut;
        ASSERT_TRUE(*cut.Open(path));
        // The damage belongs to one entry: the zip still opens and the entry before it still
        // verifies.
        EXPECT_TRUE(cut.Verify(0).ok());
        const ExtractResult past = cut.Verify(1);
        EXPECT_EQ(past.status, ExtractStatus::Damaged);
        EXPECT_EQ(past.cause, "its data runs past the end of the zip");
    }
}

// Entries compressed with Zstandard are read like deflated ones: whole, by their leading part,
// in pieces larger than one read, in one frame or several; damaged or cut data is Damaged.
TEST_F(ZipComponentTest, ReadsZstandardEntries) {
    const std::string small = support::RomEntry(romA_).data;
    const std::string large = support::RandomBytes(700000, 9) + std::string(2000000, 'z');
    // Two Zstandard frames back to back as the data of one entry: the first holds bytes 0 to 999
    // and the second the next 5000. The CRC and size made for the first frame alone would declare
    // 1000 bytes, so both are set anew for the 6000 that the frames hold together.
    support::RawEntry frames = support::ZstdEntry("frames.bin", large.substr(0, 1000));
    frames.stored += support::ZstdEntry("", large.substr(1000, 5000), 19).stored;
    frames.crc = support::Crc32(large.substr(0, 6000));
    frames.size = 6000;
    const std::string path = Path("zstd.zip");
    support::WriteRawZip(path, {support::ZstdEntry("a.rom", small),
                                support::ZstdEntry("roms/LARGE.BIN", large), frames});
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(path));
    ASSERT_EQ(zip.Entries().size(), 3u);
    // An empty cause means that the entry's method can be read.
    EXPECT_EQ(zip.UnreadableCause(0), "");
    support::MakeFolders(Path("out"));
    ASSERT_TRUE(support::ExtractInto(zip, Path("out/")).ok());
    EXPECT_EQ(support::ReadFile(Path("out/a.rom")), small);
    EXPECT_EQ(support::ReadFile(Path("out/large.bin")), large);
    EXPECT_EQ(support::ReadFile(Path("out/frames.bin")), large.substr(0, 6000));
    std::uint32_t crc = 0;
    ASSERT_TRUE(zip.LeadingCrc(1, 700000, crc).ok());
    EXPECT_EQ(crc, support::Crc32(large.substr(0, 700000)));

    // Just the beginning of the message is fixed here; what follows the bracket is left open by
    // the prefix comparison below.
    const std::string decoderError = "its compressed data is damaged (";
    struct Case {
        const char* what;
        // Changes the entry before the zip is written around it, so the zip itself stays well
        // formed and opens, and the fault lies in this one entry.
        std::function<void(support::RawEntry&)> spoil;
        std::string cause;  // the cause, or how it begins; "" for any
    };
    const std::vector<Case> cases = {
        // A frame without a checksum of its own may decode to other bytes: the CRC tells.
        {"a byte of the frame flipped",
         [](support::RawEntry& e) { e.stored[e.stored.size() / 2] ^= 0x55; }, ""},
        {"the frame cut short", [](support::RawEntry& e) { e.stored.resize(e.stored.size() - 9); },
         "its compressed data ends too soon"},
        {"bytes after the frame that are no frame",
         [](support::RawEntry& e) { e.stored += "garbage!"; }, decoderError},
        {"a CRC that is not the data's", [](support::RawEntry& e) { e.crc ^= 1; }, "CRC error"},
        {"a declared size below the data's", [](support::RawEntry& e) { e.size -= 1; },
         "the entry's data does not have its size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::RawEntry entry = support::ZstdEntry("large.bin", large);
        c.spoil(entry);
        support::WriteRawZip(Path("spoilt.zip"), {entry});
        ZipComponent spoilt;
        ASSERT_TRUE(*spoilt.Open(Path("spoilt.zip")));
        const ExtractResult result = spoilt.Verify(0);
        EXPECT_EQ(result.status, ExtractStatus::Damaged);
        // Compares as many characters as the expected cause has. An empty one cuts the result to
        // nothing and so matches whatever cause was given.
        EXPECT_EQ(result.cause.substr(0, c.cause.size()), c.cause);
        // The size the directory declares, which one case has lowered by 1. Asking for a leading
        // part of that length means asking for the whole entry, so the checks on the full data
        // apply and no file may remain.
        const std::uint64_t whole = spoilt.Entries()[0].UncompressedSize;
        EXPECT_EQ(spoilt.ExtractLeadingTo(0, Path("spoilt.bin"), whole).status,
                  ExtractStatus::Damaged);
        EXPECT_FALSE(Exists(Path("spoilt.bin")));
    }
}

// Deflated entries read whole are inflated whole in memory up to a bound (64 MB, and what the
// memory budget has room for; read into memory, straight into the caller's bytes) and streamed
// above it; read in part they stream. Either way damaged, cut or mis-sized data is Damaged,
// with the same cause, and bytes after the end of the stream are not looked at.
TEST_F(ZipComponentTest, ReadsDeflatedEntriesWholeOrStreamedAlike) {
    // 500000 bytes, well under the bound, so this entry can be inflated whole in memory.
    const std::string small = support::RandomBytes(300000, 11) + std::string(200000, 'd');
    // 67108865 bytes, one more than 64 * 1024 * 1024, so this entry is streamed. The zeros after
    // the first 100000 bytes keep its deflated form small.
    const std::string overBound =
        support::RandomBytes(100000, 12) + std::string(64 * 1024 * 1024 + 1 - 100000, '\0');
    struct Case {
        const char* what;
        std::function<void(support::RawEntry&)> spoil;
        std::string cause;  // the cause, or how it begins; "" for any
    };
    const std::string sizeCause = "the entry's data does not have its size";
    // The cases run on both sizes of data, so the same causes are demanded of both ways of
    // reading. Losing the last two bytes is tried apart from losing half: nearly the whole stream
    // is there and its end alone is missing. The declared size is tried one too low and one too
    // high, with one cause for both.
    const std::vector<Case> cases = {
        {"a byte of the stream flipped",
         [](support::RawEntry& e) { e.stored[e.stored.size() / 3] ^= 0x55; }, ""},
        {"the stream cut short", [](support::RawEntry& e) { e.stored.resize(e.stored.size() / 2); },
         "its compressed data ends too soon"},
        {"the stream cut at its last bytes",
         [](support::RawEntry& e) { e.stored.resize(e.stored.size() - 2); },
         "its compressed data ends too soon"},
        {"a CRC that is not the data's", [](support::RawEntry& e) { e.crc ^= 1; }, "CRC error"},
        {"a declared size below the data's", [](support::RawEntry& e) { e.size -= 1; }, sizeCause},
        {"a declared size above the data's", [](support::RawEntry& e) { e.size += 1; }, sizeCause},
    };
    // Pointers spare a copy of the large string, and they let the code below tell the two apart by
    // address.
    for (const std::string* data : {&small, &overBound}) {
        SCOPED_TRACE(data->size());
        support::RawEntry good = support::DeflatedEntry("data.bin", *data, 1);
        // Lies after the end of the deflate stream but within the entry's stored bytes; the reads
        // below must succeed in spite of it.
        good.stored += "trailing bytes that are no part of the stream";
        support::WriteRawZip(Path("good.zip"), {good});
        ZipComponent zip;
        ASSERT_TRUE(*zip.Open(Path("good.zip")));
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        ASSERT_TRUE(zip.DataCrc(0, crc, size).ok());
        EXPECT_EQ(crc, support::Crc32(*data));
        EXPECT_EQ(size, data->size());
        // Ends inside the random part of the small data, which is 300000 long, and well inside the
        // zeros of the large one.
        ASSERT_TRUE(zip.LeadingCrc(0, 250000, crc).ok());
        EXPECT_EQ(crc, support::Crc32(data->substr(0, 250000)));
        ASSERT_TRUE(zip.ExtractLeadingTo(0, Path("lead.bin"), 1000).ok());
        EXPECT_EQ(support::ReadFile(Path("lead.bin")), data->substr(0, 1000));
        std::filesystem::remove(Path("lead.bin"));
        // Without room for its compressed bytes it streams: the same bytes.
        MemoryBudget none(0);
        // The small entry is read into memory whole; of the large one just the first 1000 bytes
        // are asked for, which makes it a read in part.
        const std::string read = data == &small ? *data : data->substr(0, 1000);
        // No budget at all and a budget of 0 must give the same bytes. The cast is needed because
        // the two elements of the list must have one type, and a bare nullptr is not a
        // MemoryBudget*.
        for (MemoryBudget* budget : {static_cast<MemoryBudget*>(nullptr), &none}) {
            SCOPED_TRACE(budget == nullptr ? "whole" : "streamed");
            ZipComponent into;
            into.SetMemoryBudget(budget);
            ASSERT_TRUE(*into.Open(Path("good.zip")));
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(into.ExtractLeadingInto(0, read.size(), bytes).ok());
            // Compared inside EXPECT_TRUE so that a failure does not print half a million bytes,
            // as EXPECT_EQ would.
            EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == read);
        }

        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Built afresh for each case, because spoil changes the entry in place and the faults
            // must not add up.
            support::RawEntry entry = support::DeflatedEntry("data.bin", *data, 1);
            c.spoil(entry);
            support::WriteRawZip(Path("spoilt.zip"), {entry});
            ZipComponent spoilt;
            ASSERT_TRUE(*spoilt.Open(Path("spoilt.zip")));
            const ExtractResult result = spoilt.Verify(0);
            EXPECT_EQ(result.status, ExtractStatus::Damaged);
            // The case that accepts whatever cause is given would also accept none, so it is
            // checked separately that there is one.
            EXPECT_FALSE(result.cause.empty());
            EXPECT_EQ(result.cause.substr(0, c.cause.size()), c.cause);
            // Extraction to a file and into memory is tried on the small entry, with and without a
            // budget; the large one is covered by Verify above.
            if (data == &small) {
                const std::uint64_t whole = spoilt.Entries()[0].UncompressedSize;
                EXPECT_EQ(spoilt.ExtractLeadingTo(0, Path("spoilt.bin"), whole).status,
                          ExtractStatus::Damaged);
                EXPECT_FALSE(Exists(Path("spoilt.bin")));
                for (MemoryBudget* budget : {static_cast<MemoryBudget*>(nullptr), &none}) {
                    spoilt.SetMemoryBudget(budget);
                    std::vector<unsigned char> bytes;
                    const ExtractResult into = spoilt.ExtractLeadingInto(0, whole, bytes);
                    EXPECT_EQ(into.status, ExtractStatus::Damaged);
                    EXPECT_EQ(into.cause.substr(0, c.cause.size()), c.cause);
                    // A failed read hands over no bytes, not even those that were inflated before
                    // the fault was found.
                    EXPECT_TRUE(bytes.empty());
                }
                spoilt.SetMemoryBudget(nullptr);
            }
        }
    }
}

// An entry of a method that neither the component nor libzip reads says so by name, and gives
// nothing; the other entries of its zip still read.
TEST_F(ZipComponentTest, EntriesOfAMethodNothingReadsAreNamedAndGiveNothing) {
    const std::string data = support::RomEntry(romA_).data;
    // The same bytes are put in three times under different method numbers. Under 0, which means
    // stored, they are the data itself and read back; under 97 and 98 they have to be refused by
    // the number alone.
    support::WriteRawZip(Path("odd.zip"), {support::EntryLabelled("wav.rom", data, 97),
                                           support::EntryLabelled("ppmd.rom", data, 98),
                                           support::EntryLabelled("plain.rom", data, 0)});
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(Path("odd.zip")));
    // A method without a name of its own is given by its number, while 98 is named as PPMd.
    EXPECT_EQ(zip.UnreadableCause(0), "it is compressed with method 97, which cannot be read");
    EXPECT_EQ(zip.UnreadableCause(1), "it is compressed with PPMd, which cannot be read");
    EXPECT_EQ(zip.UnreadableCause(2), "");
    const ExtractResult result = zip.Verify(0);
    EXPECT_EQ(result.status, ExtractStatus::Damaged);
    // Reading such an entry ends as Damaged with the very text UnreadableCause gives, so a caller
    // who goes straight to Verify learns the same.
    EXPECT_EQ(result.cause, zip.UnreadableCause(0));
    EXPECT_TRUE(zip.Verify(2).ok());
}

TEST(ZipNames, LastNameComponentAndFolderEntries) {
    struct Case {
        const char* stored;
        const char* last;
        bool folder;
    };
    // Either slash separates, even mixed in one name: "mixed\dir/Name" is cut after the last of
    // them and lower-cased to "name". A name ending in a slash is a folder and has an empty last
    // part; the empty name has one too but is no folder. ".." comes back unchanged, so leaving it
    // out is up to the extraction.
    for (const Case& c : std::vector<Case>{{"a.rom", "a.rom", false},
                                           {"roms/PRG1.BIN", "prg1.bin", false},
                                           {"roms\\Sub\\X.Y", "x.y", false},
                                           {"mixed\\dir/Name", "name", false},
                                           {"roms/", "", true},
                                           {"roms\\", "", true},
                                           {"..", "..", false},
                                           {"", "", false}}) {
        EXPECT_EQ(LastNameComponent(c.stored), c.last) << c.stored;
        EXPECT_EQ(IsFolderEntry(c.stored), c.folder) << c.stored;
    }
}

}  // namespace
}  // namespace sw
