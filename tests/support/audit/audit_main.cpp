// setwright-audit: checks the zips that a rebuild wrote into "New ROMs" against the game
// database, independently of the program: every entry is extracted and its CRC-32 computed,
// every CHD's header read, and every set the run did not report missing must be there whole
// where MAME looks for its files.
//
//   setwright-audit DATFILE NEWROMSDIR --layout merged|split|merged-split|full-split
//                   [--report "Missing Games.txt"] [--bad-dumps-must-exist]
//                   [--neogeo] [--bios-sets] [--no-chds] [--already-right DIR]
//
// DATFILE is the -listinfo text the run used (gzip or plain), e.g. the program folder's
// Setwright.res. Prints each problem and a summary line; exit status 0 when there is none,
// 1 when there are problems or the files cannot be read, 2 on bad usage.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/output_audit.h"
#include "support/test_data.h"

namespace {

constexpr const char* kUsage =
    "usage: setwright-audit DATFILE NEWROMSDIR --layout merged|split|merged-split|full-split\n"
    "                       [--report \"Missing Games.txt\"] [--bad-dumps-must-exist]\n"
    "                       [--neogeo] [--bios-sets] [--no-chds] [--already-right DIR]\n"
    "--neogeo: the run checked the NeoGeo games too; --bios-sets: it checked BIOS and\n"
    "device sets; --no-chds: it did not check CHDs. full-split: each set must be whole in\n"
    "its own zip and set folder alone, its BIOS and device ROMs included.\n"
    "--already-right DIR: the run wrote only the zips that change (--changed-only) and DIR\n"
    "is its first source folder: a zip there that NEWROMSDIR lacks, of a set the run wrote,\n"
    "is checked as NEWROMSDIR's own, and MAME looks in DIR after NEWROMSDIR.\n"
    "Checks the zips and CHDs of NEWROMSDIR against the game database DATFILE: each entry's\n"
    "bytes against its ROM, each CHD's SHA-1 against its disk, and each set not listed in the\n"
    "report as missing for every ROM and disk it needs, where MAME looks for them.\n";

struct Arguments {
    std::string dat, newRoms, report;
    bool layoutGiven = false;
    sw::support::OutputLayout layout = sw::support::OutputLayout::Split;
    sw::support::AuditOptions options;
};

bool ParseArguments(int argc, char** argv, Arguments& args) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--bad-dumps-must-exist") {
            args.options.badDumpsMustExist = true;
        } else if (arg == "--neogeo") {
            args.options.neoGeo = true;
        } else if (arg == "--bios-sets") {
            args.options.biosSets = true;
        } else if (arg == "--no-chds") {
            args.options.noChds = true;
        } else if (arg == "--layout" || arg == "--report" || arg == "--already-right") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "setwright-audit: %s needs a value\n", arg.c_str());
                return false;
            }
            const std::string value = argv[++i];
            if (arg == "--report") {
                args.report = value;
            } else if (arg == "--already-right") {
                args.options.alreadyRightIn = value;
            } else if (!sw::support::ParseOutputLayout(value, args.layout)) {
                std::fprintf(stderr, "setwright-audit: unknown layout \"%s\"\n", value.c_str());
                return false;
            } else {
                args.layoutGiven = true;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "setwright-audit: unknown option %s\n", arg.c_str());
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2 || !args.layoutGiven) {
        std::fputs("setwright-audit: DATFILE, NEWROMSDIR and --layout are needed\n", stderr);
        return false;
    }
    args.dat = positional[0];
    args.newRoms = positional[1];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        for (const std::string& folder : {args.newRoms, args.options.alreadyRightIn})
            if (!folder.empty() && !std::filesystem::is_directory(folder))
                throw std::runtime_error(folder + ": no such folder");
        const sw::support::DatFile dat = sw::support::ReadDat(sw::support::ReadGzipFile(args.dat));
        std::vector<std::string> missing;
        if (!args.report.empty())
            missing = sw::support::ReportedMissingSets(sw::support::ReadGzipFile(args.report));
        const std::vector<std::string> problems =
            sw::support::AuditOutput(dat, args.newRoms, args.layout, missing, args.options);
        const std::size_t sets = dat.games.size() + dat.devices.size();
        std::size_t zips = 0;
        for (const auto& item : std::filesystem::directory_iterator(args.newRoms))
            zips += item.path().extension() == ".zip" ? 1 : 0;
        for (const std::string& problem : problems)
            std::printf("%s\n", problem.c_str());
        std::printf(
            "%zu problem%s in %zu zips (%s; %zu sets of the database, %zu reported "
            "missing)\n",
            problems.size(), problems.size() == 1 ? "" : "s", zips,
            sw::support::OutputLayoutName(args.layout), sets, missing.size());
        return problems.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setwright-audit: %s\n", e.what());
        return 1;
    }
}
