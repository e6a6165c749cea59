// setwright-sample: makes a small program folder to try Setwright on without ROMs of one's own:
// DIR/Setwright.res (a small game database) and DIR/roms/*.zip (forged ROM files with the CRC-32
// and size the database asks for: some sets complete, some incomplete, one missing).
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

#include "database/list_info.h"
#include "setwright_version.h"
#include "support/collection.h"

namespace {

using sw::support::Rom;

constexpr const char* kUsage =
    "usage: setwright-sample DIR [--from DATFILE] [--sets N] [--bios-sets]\n"
    "                            [--real-sizes] [--overlong FRACTION]\n"
    "       setwright-sample --help | --version\n"
    "Writes DIR/Setwright.res, DIR/roms/*.zip and DIR/mame.cfg (naming roms), a sample\n"
    "collection to run setwright-cli --home DIR on. DIR must not hold a Setwright.res,\n"
    "roms or mame.cfg yet.\n"
    "--bios-sets: also a complete zip for each BIOS set the sets taken run on\n"
    "(neogeo.zip, ...), to try setwright-cli --bios-sets on.\n"
    "--real-sizes: ROM files of the sizes the database gives (not 1024 bytes at\n"
    "most), with bytes that deflate like real ROMs; for timing.\n"
    "--overlong FRACTION: that fraction (0 to 1) of the ROM files is stored 1024\n"
    "bytes too long, the ROM's own bytes first.\n";

struct SampleSet {
    const char* name;
    const char* parent;  // empty for a parent
    const char* description;
    std::vector<const char*> romLines;  // "crc size name", "merge" marks a shared ROM
    std::vector<const char*> leftOut;   // ROM files not put into the set's zip
    bool zip = true;
};

// A few families: complete sets, a clone that lacks its own ROM, a set with a ROM missing, a
// set whose zip is missing, and a set with a bad dump.
const std::vector<SampleSet>& BuiltInSets() {
    static const std::vector<SampleSet> sets = {
        {"alpha", "", "Alpha Mission", {"1c9a7f02 16384 a.rom", "5d0e11b3 16384 b.rom"}, {}},
        {"alphaj",
         "alpha",
         "Alpha Mission (Japan)",
         {"1c9a7f02 16384 a.rom merge", "7e41c2d5 8192 d.rom"},
         {}},
        {"beta",
         "",
         "Beta Racer",
         {"2a3b4c5d 32768 beta1.bin", "6e7f8091 32768 beta2.bin", "0f1e2d3c 4096 beta.prm"},
         {}},
        {"betau",
         "beta",
         "Beta Racer (US)",
         {"2a3b4c5d 32768 beta1.bin merge", "93a4b5c6 32768 betau2.bin",
          "0f1e2d3c 4096 beta.prm merge", "4d5e6f70 4096 betau.prm"},
         {"betau2.bin"}},
        {"gamma",
         "",
         "Gamma Force",
         {"a1b2c3d4 65536 gf1.rom", "e5f60718 65536 gf2.rom"},
         {"gf2.rom"}},
        {"delta", "", "Delta Patrol", {"31415926 8192 dp.u1", "27182818 8192 dp.u2"}, {}, false},
        {"omega", "", "Omega Fighter", {"c0ffee11 16384 of.ic1", "00000000 512 of.pal"}, {}},
    };
    return sets;
}

std::string RomLineText(const Rom& rom, bool merge) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", rom.crc);
    std::string line = "\trom ( name " + rom.name;
    if (merge)
        line += " merge " + rom.name;
    return line + " size " + std::to_string(rom.size) + " crc " + crc + " )\n";
}

std::string BuiltInDatabase() {
    std::string text;
    for (const SampleSet& set : BuiltInSets()) {
        text += "game (\n\tname " + std::string(set.name) + "\n\tdescription \"" + set.description +
                "\"\n\tyear 1984\n\tmanufacturer \"Sample\"\n";
        if (*set.parent != '\0')
            text += "\tcloneof " + std::string(set.parent) + "\n\tromof " + set.parent + "\n";
        for (const char* line : set.romLines)
            text += RomLineText(sw::support::ParseRomLine(line),
                                std::strstr(line, " merge") != nullptr);
        text += ")\n";
    }
    return text;
}

bool LeftOut(const SampleSet& set, const std::string& name) {
    for (const char* left : set.leftOut)
        if (name == left)
            return true;
    return false;
}

void WriteBuiltInSample(const std::string& home) {
    sw::support::MakeFolders(home + "/roms");
    for (const SampleSet& set : BuiltInSets()) {
        if (!set.zip)
            continue;
        std::vector<sw::support::ZipEntry> entries;
        for (const char* line : set.romLines) {
            Rom rom = sw::support::ParseRomLine(line);
            if (std::strstr(line, " merge") != nullptr || LeftOut(set, rom.name))
                continue;
            entries.push_back(rom.crc == 0 ? sw::support::BadDumpEntry(rom.name, rom.size)
                                           : sw::support::RomEntry(rom));
        }
        if (!entries.empty()) {
            sw::support::WriteZip(home + "/roms/" + set.name + ".zip", entries, 5);
        }
    }
    sw::support::WriteFile(home + "/Setwright.res", BuiltInDatabase());
}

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

void WriteSampleFromDat(const Arguments& args) {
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
    try {
        sw::support::BuildProgramFolder(canonical, home, options);
    } catch (...) {
        std::remove(canonical.c_str());
        throw;
    }
    std::remove(canonical.c_str());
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
    try {
        if (args.dat.empty()) {
            WriteBuiltInSample(args.home);
        } else {
            WriteSampleFromDat(args);
        }
        // The collection's own source folder, named in its mame.cfg: a machine with MAME
        // installed has a mame.ini (in ~/.mame/ or /etc/mame/) whose folders would be taken.
        sw::support::WriteFile(args.home + "/mame.cfg", "rompath roms\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setwright-sample: %s\n", e.what());
        return 1;
    }
    std::printf("Sample collection written to %s\nTry: setwright-cli --home %s\n",
                args.home.c_str(), args.home.c_str());
    return 0;
}
