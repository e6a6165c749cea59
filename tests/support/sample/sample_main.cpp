// setwright-sample: makes a small program folder to try Setwright on without ROMs of one's own:
// DIR/Setwright.res (a small game database) and DIR/roms/*.zip (forged ROM files with the CRC-32
// and size the database asks for: some sets complete, some incomplete, one missing), with BIOS
// and device sets and CHDs (blank disks whose headers give the SHA-1 the database asks for).
//
//   setwright-sample DIR                          a built-in database of a few sets
//   setwright-sample DIR --from DATFILE [--sets N] the first N sets of a -listinfo file

#include <sys/stat.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_sample.h"
#include "database/list_info.h"
#include "setwright_version.h"
#include "support/chd_forge.h"
#include "support/collection.h"
#include "support/dat_reader.h"

namespace {

constexpr const char* kUsage =
    "usage: setwright-sample DIR [--from DATFILE] [--sets N] [--bios-sets]\n"
    "                            [--real-sizes] [--overlong FRACTION]\n"
    "       setwright-sample --help | --version\n"
    "Writes DIR/Setwright.res, DIR/roms/*.zip and DIR/mame.cfg (naming roms), a sample\n"
    "collection to run setwright-cli --home DIR on. DIR must not hold a Setwright.res,\n"
    "roms or mame.cfg yet.\n"
    "Without --from: a database of a few sets, among them a game on a BIOS set\n"
    "and a device set, one whose device set is missing, and games on hard disks\n"
    "(one CHD whole, one missing, one cut short).\n"
    "--from: the device sets that the sets taken use go into DIR/Setwright.res, and\n"
    "each disk of theirs gets a CHD in DIR/roms/SET/ (one in twenty left out).\n"
    "--bios-sets: also a complete zip for each BIOS and device set the sets taken\n"
    "run on or use (neogeo.zip, qsound_hle.zip, ...), to try setwright-cli\n"
    "--bios-sets on.\n"
    "A CHD is a blank hard disk made by chdman (from PATH) when it runs, else the\n"
    "same bytes written by this program, its header given the disk's SHA-1.\n"
    "--real-sizes: ROM files of the sizes the database gives (not 1024 bytes at\n"
    "most), with bytes that deflate like real ROMs; for timing.\n"
    "--overlong FRACTION: that fraction (0 to 1) of the ROM files is stored 1024\n"
    "bytes too long, the ROM's own bytes first.\n";

// The database as the program reads it: any format the program reads (MAME's text, XML
// listings, CMPro text of other programs) becomes the text lines in a copy, through the
// program's own loader. Throws, naming the file and the cause, when it holds no games.
std::string CanonicalCopy(const std::string& datPath, const std::string& copy) {
    std::ifstream in(datPath, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read \"" + datPath + "\"");
    }
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    sw::ListInfo listInfo;
    const sw::ListInfoLoad load = sw::NewLoadListInfo(copy, listInfo);
    if (listInfo.empty()) {
        std::remove(copy.c_str());
        throw std::runtime_error(load.error.empty() ? "no games were found in \"" + datPath + "\""
                                                    : load.error);
    }
    if (!load.warning.empty()) {
        std::fprintf(stderr, "setwright-sample: warning: %s\n", load.warning.c_str());
    }
    return copy;
}

struct Arguments {
    std::string home;
    std::string dat;
    std::size_t sets = 50;
    bool biosSets = false;
    bool realSizes = false;
    double overlong = 0.0;
};

// The CHDs' bytes: a blank disk made once (by chdman when it runs), given each disk's SHA-1.
class ChdMaker {
  public:
    std::string operator()(const std::string& sha1) {
        if (blank_.empty()) {
            std::string why;
            blank_ = sw::support::BlankChdByChdman(why);
            how_ = "blank disks made by chdman";
            if (blank_.empty()) {
                blank_ = sw::support::BlankChd();
                how_ = "blank disks of setwright-sample's own: " + why;
            }
        }
        return sw::support::ChdWithSha1(blank_, sha1);
    }
    const std::string& How() const { return how_; }

  private:
    std::string blank_;
    std::string how_;
};

// What was made, for the closing lines.
struct Made {
    std::size_t sets = 0;
    std::size_t devices = 0;
    std::size_t zips = 0;
    std::size_t chds = 0;
};

// The cause when the database gives no set a sample could be made of ("" when it gives one):
// BIOS and device sets alone are no games.
std::string NoSetsCause(const std::string& datPath, const std::string& canonical) {
    const sw::support::DatFile dat = sw::support::ReadDat(sw::support::ReadFile(canonical));
    std::size_t bios = 0;
    for (const sw::support::DatGame& game : dat.games) {
        if (!game.resource) {
            return "";
        }
        ++bios;
    }
    auto count = [](std::size_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? " set" : " sets");
    };
    return "\"" + datPath + "\" gives no sets to make a sample of: it lists " +
           count(bios, "BIOS") + " and " + count(dat.devices.size(), "device") + ", but no game";
}

Made WriteSampleFromDat(const Arguments& args, ChdMaker& chds) {
    const std::string& home = args.home;
    const std::string& datPath = args.dat;
    const std::string canonical =
        CanonicalCopy(datPath, (std::filesystem::temp_directory_path() /
                                ("setwright-sample-" + std::to_string(::getpid()) + ".res"))
                                   .string());
    sw::support::CollectionOptions options;
    options.maxSets = args.sets;
    options.sizeCap = args.realSizes ? 0 : 1024;  // small files, the database's real structure
    options.compressible = args.realSizes;
    options.overlongFraction = args.overlong;
    options.missingSetFraction = 0.1;
    options.missingRomFraction = 0.05;
    options.level = 5;
    options.includeResources = args.biosSets;
    options.includeDevices = true;
    options.makeChd = [&chds](const std::string& sha1) { return chds(sha1); };
    sw::support::Collection collection;
    try {
        if (const std::string cause = NoSetsCause(datPath, canonical); !cause.empty()) {
            throw std::runtime_error(cause);
        }
        collection = sw::support::BuildProgramFolder(canonical, home, options);
    } catch (...) {
        std::remove(canonical.c_str());
        throw;
    }
    std::remove(canonical.c_str());
    return {collection.sets.size(), collection.devices.size(), collection.zips.size(),
            collection.chds.size()};
}

Made WriteBuiltIn(const std::string& home, ChdMaker& chds) {
    const sw::sample::BuiltInFigures figures = sw::sample::WriteBuiltInSample(
        home, [&chds](const std::string& sha1) { return chds(sha1); });
    return {static_cast<std::size_t>(figures.sets), static_cast<std::size_t>(figures.devices),
            static_cast<std::size_t>(figures.zips), static_cast<std::size_t>(figures.chds)};
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Returns false (after printing why) on bad usage.
bool ParseArguments(int argc, char** argv, Arguments& args) {
    bool setsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("setwright-sample %s\n", SETWRIGHT_VERSION);
            std::exit(0);
        } else if (arg == "--bios-sets") {
            args.biosSets = true;
        } else if (arg == "--real-sizes") {
            args.realSizes = true;
        } else if (arg == "--overlong") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "setwright-sample: %s needs a value\n", arg.c_str());
                return false;
            }
            char* end = nullptr;
            args.overlong = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(args.overlong >= 0.0 && args.overlong <= 1.0)) {
                std::fprintf(stderr,
                             "setwright-sample: --overlong wants a fraction from 0 to 1, not "
                             "\"%s\"\n",
                             argv[i]);
                return false;
            }
        } else if (arg == "--from" || arg == "--sets") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "setwright-sample: %s needs a value\n", arg.c_str());
                return false;
            }
            std::string value = argv[++i];
            if (arg == "--from") {
                args.dat = value;
                continue;
            }
            auto end = value.data() + value.size();
            if (std::from_chars(value.data(), end, args.sets).ptr != end || args.sets == 0) {
                std::fprintf(stderr,
                             "setwright-sample: --sets wants a positive number, not \"%s\"\n",
                             value.c_str());
                return false;
            }
            setsGiven = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "setwright-sample: unknown option %s\n", arg.c_str());
            return false;
        } else if (args.home.empty()) {
            args.home = arg;
        } else {
            std::fprintf(stderr, "setwright-sample: more than one folder given (%s)\n",
                         arg.c_str());
            return false;
        }
    }
    if (args.home.empty()) {
        std::fputs("setwright-sample: no folder given\n", stderr);
        return false;
    }
    if (setsGiven && args.dat.empty()) {
        std::fputs("setwright-sample: --sets needs --from DATFILE\n", stderr);
        return false;
    }
    if ((args.realSizes || args.overlong > 0.0) && args.dat.empty()) {
        std::fputs("setwright-sample: --real-sizes and --overlong need --from DATFILE\n", stderr);
        return false;
    }
    if (args.biosSets && args.dat.empty()) {
        std::fputs("setwright-sample: --bios-sets needs --from DATFILE\n", stderr);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Never write over a user's files: the folder must not hold a program folder yet.
    for (const char* name : {"Setwright.res", "roms", "mame.cfg"}) {
        if (Exists(args.home + "/" + name)) {
            std::fprintf(stderr,
                         "setwright-sample: %s/%s already exists; choose a new or empty folder\n",
                         args.home.c_str(), name);
            return 1;
        }
    }
    ChdMaker chds;
    Made made;
    try {
        made = args.dat.empty() ? WriteBuiltIn(args.home, chds) : WriteSampleFromDat(args, chds);
        // The collection's own source folder, named in its mame.cfg: a machine with MAME
        // installed has a mame.ini (in ~/.mame/ or /etc/mame/) whose folders would be taken.
        sw::support::WriteFile(args.home + "/mame.cfg", "rompath roms\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setwright-sample: %s\n", e.what());
        return 1;
    }
    std::printf(
        "Sample collection written to %s: %zu sets and %zu device sets in Setwright.res, "
        "%zu zips",
        args.home.c_str(), made.sets, made.devices, made.zips);
    if (made.chds > 0) {
        std::printf(", %zu CHDs (%s)", made.chds, chds.How().c_str());
    }
    std::printf("\nTry: setwright-cli --home %s\n", args.home.c_str());
    return 0;
}
