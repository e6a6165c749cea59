// The resource file at Start and while "create resource file" makes it: a file that is no game
// database is kept as it was, a listing that cannot be read is told once, and no run starts
// while MAME still writes.

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <thread>

#include "collection_fixture.h"
#include "database/list_info.h"
#include "folders/folder_lock.h"

namespace sw::test {
namespace {

// The bytes of `text` as gzip writes them (a zipped DAT).
std::string Gzipped(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Random bytes, line ends among them; no line begins as a kept line does.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(random() & 0xff);
        const bool lineStart = i == 0 || bytes[i - 1] == '\n' || bytes[i - 1] == '\r';
        if (lineStart && (c == '\t' || c == 'g' || c == ')' || c == 'r')) {
            c = 'x';
        }
        bytes[i] = c;
    }
    return bytes;
}

timespec ModificationTime(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtim;
}

class ResourceFileTest : public CollectionTest {
  protected:
    std::string Res() const { return appDir + "Setwright.res"; }

    // A stand-in MAME that waits for the file "go" in its working folder, then lists `listing`
    // (or, when `listing` is empty, complains and fails without a listing).
    void WriteGatedMame(const std::string& listing) {
        support::WriteFile(appDir + "listing.txt", listing);
        support::WriteFile(appDir + "mame",
                           "#!/bin/sh\nwhile [ ! -e go ]; do sleep 0.02; done\n" +
                               std::string(listing.empty() ? "echo 'Unknown option' >&2; exit 6\n"
                                                           : "[ \"$1\" = -listinfo ] && "
                                                             "cat listing.txt\n"));
        chmod((appDir + "mame").c_str(), 0755);
    }
    // Lets the stand-in MAME go on and waits for it to end, as the window's timer would.
    bool LetMameEnd() {
        support::WriteFile(appDir + "go", "");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Ctl().ResourceFileBeingCreated()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Ctl().RefreshFreeSpaceAndControls();
        return true;
    }
};

TEST_F(ResourceFileTest, FileThatIsNoGameDatabaseIsKeptAsItWas) {
    struct Case {
        const char* what;
        std::string content;
        const char* cause;  // what the box says of the file
    };
    const Case cases[] = {
        {"a gzipped DAT", Gzipped(kResourceText),
         "is a gzip file, not a game database: unpack it first."},
        {"random bytes", RandomBytes(8192), "is not a game database that Setwright can read."},
        {"a text file without a game line",
         "My MAME notes\r\nyear 1980\r\n  name pacman\r\nresource (\r\n\tname neogeo\r\n)\r\n",
         "is not a game database that Setwright can read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListInfo kept;
        kept.AssignFiltered(c.content);
        ASSERT_TRUE(kept.empty() || kept[0] == "resource (")
            << "the fixture holds a line of a game database";
        controller.reset();
        window = RecordingWindow{};
        WriteResource(c.content);
        const timespec old{1000000000, 0};
        const timespec times[2] = {old, old};
        ASSERT_EQ(utimensat(AT_FDCWD, Res().c_str(), times, 0), 0);

        Ctl().Start(Options{});
        EXPECT_EQ(support::ReadFile(Res()), c.content);
        EXPECT_EQ(ModificationTime(Res()).tv_sec, old.tv_sec);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::NotStarted);
        ASSERT_EQ(window.messages.size(), 1u);  // the file's one line says it all
        EXPECT_EQ(window.messages[0].title, "Error");
        EXPECT_EQ(window.messages[0].text, "\"" + Res() + "\" " + c.cause);
        EXPECT_FALSE(Exists(appDir + "Temp"));
    }
}

TEST_F(ResourceFileTest, EmptyOrMissingFileIsToldEmpty) {
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        controller.reset();
        window = RecordingWindow{};
        WriteResource("");
        if (missing) {
            std::filesystem::remove(Res());
        }
        Ctl().Start(Options{});
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, "\"" + Res() + "\" is empty.");
        EXPECT_EQ(support::ReadFile(Res()), "");
    }
}

// A listing that cannot be read: its cause is the one box of the Start, and the file stays.
TEST_F(ResourceFileTest, UnreadableListingIsToldAloneByItsCause) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> cause;  // what the text must hold besides the file's name
    };
    const Case cases[] = {
        {"malformed XML",
         "<?xml version=\"1.0\"?>\n<mame>\n<machine name=\"a\">\n<rom name=\"x\" size=\"1\">"
         "</machine>\n</mame>\n",
         {"line 4, column 34", "tag mismatch"}},
        {"an HTML page",
         "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
         "<body><h1>Not Found</h1></body></html>\n",
         {"root element is <html>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.reset();
        window = RecordingWindow{};
        WriteResource(c.content);
        Options options;
        options.neoGeo = true;  // neither group may add its own box
        Ctl().Start(options);
        ASSERT_EQ(window.messages.size(), 1u);
        const ShownMessage& box = window.messages[0];
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_NE(box.text.find("\"" + Res() + "\""), std::string::npos) << box.text;
        for (const std::string& part : c.cause) {
            EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
        }
        EXPECT_EQ(Ctl().LastError(), box.text);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::NotStarted);
        EXPECT_EQ(support::ReadFile(Res()), c.content);
        EXPECT_EQ(window.status, "");
    }
}

TEST_F(ResourceFileTest, NoRunWhileMameWritesTheResourceFile) {
    WriteGatedMame(kResourceText);
    WriteResource("the old resource file");
    ASSERT_TRUE(Ctl().CreateResourceFile());
    EXPECT_TRUE(Ctl().ResourceFileBeingCreated());
    EXPECT_EQ(window.status, "creating resource file with " + appDir + "mame");
    ControlStates controls = Ctl().Controls(Options{});
    EXPECT_FALSE(controls.start || controls.createResourceFile);

    // Start pressed anyway, here or by another run on the folder: nothing is loaded.
    Ctl().Start(Options{});
    RecordingWindow otherWindow;
    Controller other(otherWindow, appDir, "");
    other.RomPaths = {romDir};
    other.Start(Options{});
    ASSERT_EQ(otherWindow.messages.size(), 1u);
    EXPECT_EQ(otherWindow.messages[0].text,
              "Another Setwright run is using " + appDir + ": wait for it to end, or stop it.");
    EXPECT_FALSE(window.SawStatus("loading resource file"));
    EXPECT_EQ(support::ReadFile(Res()), "the old resource file");  // until the listing is good
    EXPECT_FALSE(Ctl().CreateResourceFile());  // no second listing over the first

    ASSERT_TRUE(LetMameEnd());
    // The status line says which MAME made the listing, and with which option.
    EXPECT_EQ(window.status, "resource file made by MAME \"" + appDir + "mame\" -listinfo");
    EXPECT_TRUE(window.messages.empty());
    controls = Ctl().Controls(Options{});
    EXPECT_TRUE(controls.start && controls.createResourceFile);
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report(), CrLf(ClassicSection()));
}

// The user's resource file outlives a MAME that fails: the Start after it runs on it as before.
TEST_F(ResourceFileTest, MameThatWroteNoListingIsToldWhenItEndsAndTheOldFileStays) {
    WriteGatedMame("");
    const std::string old = support::ReadFile(Res());
    ASSERT_NE(old, "");
    ASSERT_TRUE(Ctl().CreateResourceFile());
    EXPECT_TRUE(window.messages.empty());
    ASSERT_TRUE(LetMameEnd());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Error");
    EXPECT_EQ(window.messages[0].text,
              "MAME \"" + appDir +
                  "mame\" -listxml (it refused -listinfo) ended with exit status 6 and wrote no "
                  "listing; \"" +
                  Res() +
                  "\" was left as it was.\rIts last lines on standard error:"
                  "\rUnknown option");
    EXPECT_EQ(support::ReadFile(Res()), old);
    EXPECT_FALSE(Exists(Res() + ".new"));
    FolderLock probe;
    EXPECT_EQ(probe.TryAcquire(Ctl().LockPath()).state, LockState::Acquired);
    probe.Release();

    window = RecordingWindow{};
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report(), CrLf(ClassicSection()));
}

}  // namespace
}  // namespace sw::test
