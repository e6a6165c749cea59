// The scan cache's own file beside the same records in SQLite: 40,000 zips of 10 entries each
// (400,000 entries), names and paths as long as a real collection's. Each is saved whole (a new
// file, synced, renamed over the old one; SQLite: a new database in one transaction, then
// renamed) and loaded (opened, then every zip looked up by its path and key, as a second scan
// does). Best of ROUNDS rounds, files in the page cache.
//
//   scan_cache_format [ROUNDS] [FOLDER]   (default 5, /tmp)

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sources/scan_cache.h"

namespace {

using sw::FileKey;
using sw::ZipRecord;

// Times saving and loading the same made-up records in two formats. PathOf, KeyOf and RecordOf
// depend on nothing but the zip's number, so the savers and loaders can each produce the same data
// again and share only the file on disk. In every round a save has to come before its load, which
// reads the file just written. Both loaders count the zips that came back with a matching key and
// all their entries, so equal counts show that the two sides did the same lookups.
constexpr int kZips = 40'000, kEntries = 10;

// A time in nanoseconds, 4 * 10^18, later than both times in KeyOf and still below the 64-bit
// limit of about 9.2 * 10^18.
std::int64_t LongAfter() {
    return std::int64_t{4'000'000'000} * 1'000'000'000;
}

std::string PathOf(int z) {
    return "/home/user/mame/roms/set" + std::to_string(z) + ".zip";
}
FileKey KeyOf(int z) {
    // Only the inode depends on the zip: zip 0 has 1000, zip 1 has 1001. The second time is 100
    // seconds after the first.
    return FileKey{2049, static_cast<std::uint64_t>(z) + 1000, 30'000,
                   std::int64_t{1'700'000'000'000'000'000},
                   std::int64_t{1'700'000'100'000'000'000}};
}
ZipRecord RecordOf(int z) {
    ZipRecord zip;
    // Checksums do not repeat between zips, since e stays below 31: zip 2, entry 3 is
    // "set2_ic3.bin" with 2 * 31 + 3 = 65.
    for (std::uint32_t e = 0; e < kEntries; ++e)
        zip.entries.push_back({"set" + std::to_string(z) + "_ic" + std::to_string(e) + ".bin",
                               65536, static_cast<std::uint32_t>(z * 31 + e), e, 8, 2, false});
    return zip;
}

double Seconds(const std::function<void()>& work) {
    // The steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t SizeOf(const std::string& path) {
    struct stat info {};
    // A file that cannot be examined counts as 0 bytes.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Accepts three codes because it serves all kinds of call: exec and prepare succeed with OK, a
// step with ROW or DONE. Anything else ends the process.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void SaveSqlite(const std::string& path) {
    // Written under another name first, so `path` is replaced only by a finished database. A
    // leftover from an interrupted run is deleted, as CREATE TABLE would fail on it.
    const std::string fresh = path + ".new";
    ::unlink(fresh.c_str());
    sqlite3* db = nullptr;
    Check(sqlite3_open(fresh.c_str(), &db), db, "open");
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL;"
                       "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT UNIQUE, dev INT, ino "
                       "INT, size INT, mtime INT, ctime INT, day INT, failure TEXT);"
                       "CREATE TABLE entries(file INT, idx INT, name TEXT, size INT, crc INT, "
                       "method INT, flags INT, verified INT, PRIMARY KEY(file, idx)) WITHOUT "
                       "ROWID; BEGIN;",
                       nullptr, nullptr, nullptr),
          db, "schema");
    sqlite3_stmt* file = nullptr;
    sqlite3_stmt* entry = nullptr;
    Check(
        sqlite3_prepare_v2(db, "INSERT INTO files VALUES(?,?,?,?,?,?,?,?,'')", -1, &file, nullptr),
        db, "prepare");
    Check(
        sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(?,?,?,?,?,?,?,?)", -1, &entry, nullptr),
        db, "prepare");
    for (int z = 0; z < kZips; ++z) {
        const FileKey key = KeyOf(z);
        const std::string p = PathOf(z);
        sqlite3_bind_int64(file, 1, z);
        sqlite3_bind_text(file, 2, p.c_str(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(file, 3, static_cast<sqlite3_int64>(key.device));
        sqlite3_bind_int64(file, 4, static_cast<sqlite3_int64>(key.inode));
        sqlite3_bind_int64(file, 5, static_cast<sqlite3_int64>(key.size));
        sqlite3_bind_int64(file, 6, key.modifiedNs);
        sqlite3_bind_int64(file, 7, key.changedNs);
        sqlite3_bind_int64(file, 8, 20000);
        Check(sqlite3_step(file), db, "file");
        // A statement that has been stepped must be reset before new values can be bound.
        sqlite3_reset(file);
        // The loop holds a member of the temporary record, which keeps the whole record alive
        // until the loop ends.
        for (const sw::CachedEntry& e : RecordOf(z).entries) {
            sqlite3_bind_int64(entry, 1, z);
            sqlite3_bind_int64(entry, 2, e.index);
            sqlite3_bind_text(entry, 3, e.name.c_str(), static_cast<int>(e.name.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(entry, 4, static_cast<sqlite3_int64>(e.size));
            sqlite3_bind_int64(entry, 5, e.crc);
            sqlite3_bind_int64(entry, 6, e.method);
            sqlite3_bind_int64(entry, 7, e.flags);
            sqlite3_bind_int64(entry, 8, e.verified);
            Check(sqlite3_step(entry), db, "entry");
            sqlite3_reset(entry);
        }
    }
    // Both statements have to be finalized before sqlite3_close, which otherwise refuses to close
    // the connection.
    sqlite3_finalize(file);
    sqlite3_finalize(entry);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    // Comes after the commit and the close, so the name changes over to a complete file.
    std::rename(fresh.c_str(), path.c_str());
}

// Opens the database and looks every zip up as the scan would: its key, then its entries.
std::size_t LoadSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    // Read-only also means that a missing file is an error and not created empty.
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* file = nullptr;
    sqlite3_stmt* entries = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT id, dev, ino, size, mtime, ctime FROM files WHERE path=?",
                             -1, &file, nullptr),
          db, "prepare");
    Check(sqlite3_prepare_v2(db,
                             "SELECT idx, name, size, crc, method, flags, verified FROM entries "
                             "WHERE file=? ORDER BY idx",
                             -1, &entries, nullptr),
          db, "prepare");
    std::size_t found = 0;
    for (int z = 0; z < kZips; ++z) {
        const std::string p = PathOf(z);
        // SQLITE_STATIC makes no copy, so `p` must outlive the step; it lives to the end of this
        // round of the loop. Parameters count from 1, result columns from 0.
        sqlite3_bind_text(file, 1, p.c_str(), static_cast<int>(p.size()), SQLITE_STATIC);
        // There is one row at most, since path is unique.
        if (sqlite3_step(file) == SQLITE_ROW) {
            const FileKey want = KeyOf(z);
            const FileKey key{static_cast<std::uint64_t>(sqlite3_column_int64(file, 1)),
                              static_cast<std::uint64_t>(sqlite3_column_int64(file, 2)),
                              static_cast<std::uint64_t>(sqlite3_column_int64(file, 3)),
                              sqlite3_column_int64(file, 4), sqlite3_column_int64(file, 5)};
            // A zip whose stored key differs is not loaded and not counted, as if it had changed
            // since the scan.
            if (key == want) {
                ZipRecord zip;
                sqlite3_bind_int64(entries, 1, sqlite3_column_int64(file, 0));
                // Any result other than a row ends the loop. After an error the record is
                // therefore short and fails the count below.
                while (sqlite3_step(entries) == SQLITE_ROW) {
                    sw::CachedEntry e;
                    e.index = static_cast<std::uint32_t>(sqlite3_column_int64(entries, 0));
                    // SQLite's text pointer is good only until the next step, so the name is
                    // copied at once.
                    e.name = reinterpret_cast<const char*>(sqlite3_column_text(entries, 1));
                    e.size = static_cast<std::uint64_t>(sqlite3_column_int64(entries, 2));
                    e.crc = static_cast<std::uint32_t>(sqlite3_column_int64(entries, 3));
                    e.method = static_cast<std::uint16_t>(sqlite3_column_int(entries, 4));
                    e.flags = static_cast<std::uint16_t>(sqlite3_column_int(entries, 5));
                    e.verified = sqlite3_column_int(entries, 6) != 0;
                    zip.entries.push_back(std::move(e));
                }
                sqlite3_reset(entries);
                // Adds 1 only when all 10 entries came back.
                found += zip.entries.size() == kEntries;
            }
        }
        // Outside the condition, so the statement is ready for the next path after a miss too.
        sqlite3_reset(file);
    }
    sqlite3_finalize(file);
    sqlite3_finalize(entries);
    sqlite3_close(db);
    return found;
}

std::size_t LoadOwn(const std::string& path) {
    sw::ReadWarnings warnings;
    const std::unique_ptr<sw::ScanCache> cache = sw::ScanCache::Load(path, warnings, LongAfter);
    std::size_t found = 0;
    for (int z = 0; z < kZips; ++z) {
        // Path and key are made inside the timed call, as in LoadSqlite, so both loads carry that
        // cost.
        const auto zip = cache->FindZip(PathOf(z), KeyOf(z));
        found += zip != nullptr && zip->entries.size() == kEntries;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string own = folder + "/scan-cache-bench.cache";
    const std::string lite = folder + "/scan-cache-bench.sqlite";
    sw::ScanCache cache(LongAfter);
    // The cache is filled before any clock starts, so the own format's save time covers Save
    // alone. SaveSqlite makes its records inside the timed call.
    for (int z = 0; z < kZips; ++z)
        cache.PutZip(PathOf(z), KeyOf(z), RecordOf(z));
    // Starting values far above any real time, so the first round replaces them.
    double ownSave = 1e9, ownLoad = 1e9, liteSave = 1e9, liteLoad = 1e9;
    std::size_t ownFound = 0, liteFound = 0;
    for (int round = 0; round < rounds; ++round) {
        // The minimum is kept because other activity on the machine can only make a round slower.
        ownSave = std::min(ownSave, Seconds([&] {
                               if (!cache.Save(own).ok())
                                   std::exit(1);
                           }));
        ownLoad = std::min(ownLoad, Seconds([&] { ownFound = LoadOwn(own); }));
        liteSave = std::min(liteSave, Seconds([&] { SaveSqlite(lite); }));
        liteLoad = std::min(liteLoad, Seconds([&] { liteFound = LoadSqlite(lite); }));
    }
    // 40,000 * 10 = 400,000, as a double so that bytes per entry keep their fraction.
    const double entries = double{kZips} * kEntries;
    std::printf("%d zips, %.0f entries, best of %d\n", kZips, entries, rounds);
    // The count is the last round's; 40,000 means that every zip was found whole.
    std::printf("own file: save %.3f s, load and look up %.3f s, %.1f bytes an entry (%zu found)\n",
                ownSave, ownLoad, static_cast<double>(SizeOf(own)) / entries, ownFound);
    std::printf("SQLite:   save %.3f s, load and look up %.3f s, %.1f bytes an entry (%zu found)\n",
                liteSave, liteLoad, static_cast<double>(SizeOf(lite)) / entries, liteFound);
    ::unlink(own.c_str());
    ::unlink(lite.c_str());
    return 0;
}
