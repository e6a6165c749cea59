// The command line's options: the main window's controls, spelled as flags.

#include "cli/cli_options.h"

#include <optional>

#include "run/output_items.h"

namespace sw::cli {

namespace {

// The "Output" radio item for a --output value.
std::optional<int> OutputItemNamed(const std::string& value) {
    // The match is exact, letter case included: "Merged" or the empty value of "--output=" falls
    // through to nullopt, which ApplyValue turns into the --output error.
    if (value == "none") {
        return kScanOnlyItem;
    }
    if (value == "merged-split") {
        return kMergedSplitItem;
    }
    if (value == "merged") {
        return kMergedItem;
    }
    if (value == "split") {
        return kSplitItem;
    }
    if (value == "full-split") {
        return kFullSplitItem;
    }
    return std::nullopt;
}

// Takes exactly one digit, so the range 0 to 9 needs no further test: "7" gives '7' - '0' = 7,
// while "", "10" and "-1" give nullopt.
std::optional<int> Level(const std::string& value) {
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
        return value[0] - '0';
    }
    return std::nullopt;
}

// A --jobs count: 1 to 1024.
std::optional<int> Jobs(const std::string& value) {
    // These tests must come before std::stoi, which throws on text without a number and on one too
    // large for an int. Four digits keep the number to 9999 at most, and the digit test also
    // refuses the sign or leading blank that std::stoi would accept, as in "+8".
    if (value.empty() || value.size() > 4 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int jobs = std::stoi(value);
    // "0" and "2000" pass the tests above and are refused here; "0008" is good and gives 8. Zero
    // is no count to type, since CliOptions::jobs uses it for one per core, which is had by
    // leaving the option out.
    return jobs >= 1 && jobs <= 1024 ? std::optional<int>(jobs) : std::nullopt;
}

// Decides in ParseArguments whether a name goes to ApplyValue or to ApplyFlag, so this list must
// match the branches of ApplyValue. A name listed here without a branch there would be accepted
// and do nothing; a branch there without its name here would never be reached, and the option
// would be reported as unknown.
bool TakesValue(const std::string& name) {
    return name == "--home" || name == "--output" || name == "--level" || name == "--rompath" ||
           name == "--samplepath" || name == "--jobs" || name == "--hashpath" ||
           name == "--softlist" || name == "--apply-to" || name == "--backup";
}

// Applies an option without a value; false when there is no such option.
bool ApplyFlag(const std::string& name, CliOptions& cli) {
    // Each branch below stores a constant in a field of its own, so a flag given twice counts once
    // and the order of the flags does not matter.
    Options& o = cli.options;
    // What this branch and the next store is not final: ParseArguments sets both group fields
    // again after its loop, since the default depends on the two together. A change to the group
    // rule belongs there.
    if (name == "--classic") {
        o.classic = true;
    } else if (name == "--neogeo") {
        o.neoGeo = true;
    } else if (name == "--full-scan") {
        // The field names the opposite of the flag, so the flag stores false. The same goes for
        // --no-chds, --copy-chds and --recompress below.
        o.quickScan = false;
    } else if (name == "--split-scan") {
        o.splitScan = true;
    } else if (name == "--bad-dumps-must-exist") {
        o.badDumpsMustExist = true;
    } else if (name == "--save-missing-roms") {
        o.saveMissingList = true;
    } else if (name == "--bios-sets") {
        o.biosSets = true;
    } else if (name == "--no-chds") {
        o.checkChds = false;
    } else if (name == "--copy-chds") {
        o.linkChds = false;
    } else if (name == "--samples") {
        o.checkSamples = true;
    } else if (name == "--softlists") {
        o.softlists = true;
    } else if (name == "--fixdat") {
        o.saveFixdat = true;
    } else if (name == "--owned-only") {
        o.ownedOnly = true;
    } else if (name == "--torrentzip") {
        o.torrentZip = true;
    } else if (name == "--recompress") {
        o.keepDeflated = false;
    } else if (name == "--apply") {
        o.apply = true;
    } else if (name == "--unneeded") {
        o.unneeded = true;
    } else if (name == "--clean") {
        o.clean = true;
    } else if (name == "--csv") {
        o.csv = true;
    } else if (name == "--rollback") {
        // Kept in CliOptions itself and not in Options, as are --yes, --create-resource-file,
        // --help and --version: these are not among the main window's controls.
        cli.rollback = true;
    } else if (name == "--changed-only") {
        o.changedOnly = true;
    } else if (name == "--rescan") {
        o.rescan = true;
    } else if (name == "--yes") {
        cli.yes = true;
    } else if (name == "--create-resource-file") {
        cli.createResourceFile = true;
    } else if (name == "--help" || name == "-h") {
        cli.help = true;
    } else if (name == "--version") {
        cli.version = true;
    } else {
        // Nothing in `cli` has been changed when this is reached; the caller words the error, as
        // it still has the argument as typed.
        return false;
    }
    return true;
}

// Applies an option with its value; returns the error text ("" when good).
std::string ApplyValue(const std::string& name, const std::string& value, CliOptions& cli) {
    // Paths are stored as typed, with no look at the disk. Given twice, --home keeps the last
    // value, while --rompath, --samplepath and --hashpath gather theirs in the order given.
    if (name == "--home") {
        cli.home = value;
    } else if (name == "--rompath") {
        cli.romPaths.push_back(value);
    } else if (name == "--samplepath") {
        cli.samplePaths.push_back(value);
    } else if (name == "--hashpath") {
        cli.hashPaths.push_back(value);
    } else if (name == "--softlist") {
        // The name is tested before anything is stored, so a refused one neither turns the
        // software lists on nor joins the names.
        if (!IsSafeName(value)) {
            return "bad --softlist '" + value + "' (give the name of a list, as hash/NAME.xml)";
        }
        // Naming a list is enough to have it checked: --softlist NAME works without --softlists.
        cli.options.softlists = true;
        cli.options.softlistNames.push_back(value);
    } else if (name == "--apply-to") {
        // An empty value, as in "--apply-to=", is the same as leaving the option out, because
        // ApplyUsageError tells by emptiness whether a folder was given. This holds for --backup
        // too.
        cli.options.applyTo = value;
    } else if (name == "--backup") {
        cli.options.backup = value;
    } else if (name == "--output") {
        const std::optional<int> item = OutputItemNamed(value);
        // Tests whether there is an item, not whether its number is zero, so no item number can be
        // mistaken for a bad value.
        if (!item) {
            return "bad --output '" + value +
                   "' (choose none, merged-split, merged, split or full-split)";
        }
        cli.options.outputItem = *item;
    } else if (name == "--jobs") {
        const std::optional<int> jobs = Jobs(value);
        if (!jobs) {
            return "bad --jobs '" + value + "' (give a number from 1 to 1024)";
        }
        cli.jobs = *jobs;
    } else if (name == "--level") {
        const std::optional<int> level = Level(value);
        // Level 0 is a good value: the optional is empty only for bad text, so "--level 0" passes
        // and stores 0.
        if (!level) {
            return "bad --level '" + value + "' (choose a digit from 0 to 9)";
        }
        cli.options.compressionLevel = *level;
    }
    // Also the result for a name that matches no branch, so call this only with names that
    // TakesValue accepts.
    return "";
}

// The options of a put into collection that do not go together ("" when they do).
std::string ApplyUsageError(const CliOptions& cli) {
    // Looks at the finished options, so it must run after the last argument; the order on the
    // command line then does not matter. Only the first rule broken is reported.
    const Options& o = cli.options;
    if (o.apply && o.outputItem == kScanOnlyItem) {
        return "--apply needs a rebuild: give --output merged-split, merged, split or full-split";
    }
    // When both folders are given without --apply, the message names --apply-to alone. The
    // std::string is needed because the choice yields a plain character pointer, to which a
    // literal cannot be added.
    if (!o.apply && (!o.applyTo.empty() || !o.backup.empty())) {
        return std::string(o.applyTo.empty() ? "--backup" : "--apply-to") + " needs --apply";
    }
    // Both partners are required: --clean with just --unneeded or just --apply is refused as well.
    if (o.clean && (!o.unneeded || !o.apply)) {
        return "--clean needs --unneeded and --apply: the files no set needs go into the backup "
               "of the put into collection";
    }
    // Only --apply is refused beside --rollback here; --rollback with --output merged passes.
    if (cli.rollback && o.apply) {
        return "--rollback undoes the last put into collection: give it without --apply";
    }
    return "";
}

}  // namespace

// Reads the arguments once from left to right and stops at the first bad one, then checks the
// rules that span several options. On an error `cli` holds whatever was applied up to then, and
// the group default may not be set, so callers must look at `error` before they use it.
ParseResult ParseArguments(const std::vector<std::string>& args) {
    ParseResult result;
    CliOptions& cli = result.cli;
    // Record which groups were named, apart from the values Options starts with; the default can
    // be chosen only when all arguments have been seen.
    bool classic = false, neoGeo = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        const std::size_t equals = name.find('=');
        // Splits at the first "=" only: "--home=/a=b" gives the name "--home" and the value
        // "/a=b". "--home=" gives an empty value, which still counts as given, so the next
        // argument is not taken. Short options are not split.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (TakesValue(name)) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    result.error = "option " + name + " needs a value";
                    return result;
                }
                // Takes the next argument whatever it looks like, so "--home --yes" names a folder
                // "--yes". Moving `i` on keeps the loop from reading the value again as an option.
                value = args[++i];
            }
            result.error = ApplyValue(name, *value, cli);
            if (!result.error.empty()) {
                return result;
            }
            // The option is dealt with; without this it would go on to ApplyFlag, which does not
            // know it, and be reported as unknown.
            continue;
        }
        // The test for empty comes first, so that the first character is read only where there is
        // one. A lone "-" passes here and is reported below as an unknown option.
        if (args[i].empty() || args[i][0] != '-') {
            result.error = "unexpected argument '" + args[i] + "'";
            return result;
        }
        // A flag given a value is refused, so "--yes=1" is an unknown option; as `value` is tested
        // first, ApplyFlag does not run and the flag is not set.
        if (value || !ApplyFlag(name, cli)) {
            result.error = "unknown option '" + args[i] + "'";
            return result;
        }
        classic = classic || name == "--classic";
        neoGeo = neoGeo || name == "--neogeo";
    }
    // Waits until the loop is over, since --output may come after --changed-only.
    if (cli.options.changedOnly && cli.options.outputItem == kScanOnlyItem) {
        result.error =
            "--changed-only needs a rebuild: give --output merged-split, merged, split "
            "or full-split";
        return result;
    }
    // Classic alone when neither group is named.
    cli.options.classic = classic || !neoGeo;
    // With the line above: no group named gives Classic alone, --neogeo alone gives NeoGeo alone,
    // and both flags give both.
    cli.options.neoGeo = neoGeo;
    result.error = ApplyUsageError(cli);
    return result;
}

// A new option needs its entry here as well as its branch in ApplyFlag, or in TakesValue and
// ApplyValue. The defaults and ranges in the text are typed by hand and must be kept in step with
// the code.
std::string UsageText() {
    // A raw string: line breaks, blanks and quotes are printed as they stand here, so the columns
    // are laid out by hand, and a closing parenthesis followed directly by a double quote would
    // end the text.
    return R"(Usage: setwright-cli [OPTION]...
Checks the ROM zips of the source folders against the resource file "Setwright.res", writes
"Missing Games.txt" and, with --output, rebuilds the complete sets into "New ROMs/".

  --home DIR              use DIR as the program folder (default: the folder of this program)
  --classic               check the Classic games (the default when no group is named)
  --neogeo                check the NeoGeo games
  --output MODE           none (scan only, the default), merged-split, merged, split or
                          full-split (Split with BIOS and devices: each zip holds everything
                          its game needs, its BIOS set's ROMs and its devices' too, for front
                          ends and emulators that load one zip per game)
  --full-scan             scan by extracting the zips, not from their headers alone
  --split-scan            the scan looks for missing split sets (not merged)
  --bad-dumps-must-exist  ROMs without a known CRC count as required
  --save-missing-roms     list every missing ROM in "Missing Games.txt"
  --bios-sets             check and rebuild the BIOS sets (neogeo, playch10, ...) and the
                          device sets (qsound_hle, namco51, ...) that the checked games use,
                          each as a set of its own; a game whose BIOS or device set is
                          lacking is incomplete
  --no-chds               leave the CHDs out: a set's disks do not count (by default a set
                          is complete only with the CHD of each disk it needs, SET/NAME.chd)
  --copy-chds             copy each CHD into "New ROMs" (a reflink where the file system
                          offers one); by default it is hard-linked where it can be, and the
                          two names are then one file: a tool that writes into one changes
                          the other
  --fixdat                also write "Missing Games.dat": a Logiqx XML DAT of the missing and
                          incomplete sets with only the ROMs they lack, to feed other tools
  --owned-only            list in the report only the sets of which some ROM was found (the
                          counts still include the sets of which nothing was found)
  --level N               compression level of the rebuilt zips, 0 (store) to 9 (max); 5
  --torrentzip            write the rebuilt zips as TorrentZip does (zlib at level 9, entries
                          sorted and dated alike, the TORRENTZIPPED comment); --level is unused
  --recompress            compress every ROM anew at --level; by default a ROM taken whole
                          from a deflated entry keeps its compressed data (and a stored one
                          at level 0), and the level applies to the rest
  --changed-only          write only the zips that change: a zip that already stands in the
                          first source folder (the --apply-to folder with --apply) as the
                          rebuild would write it (the same entry names, sizes and CRC-32s and
                          nothing else, in TorrentZip form with --torrentzip) is counted
                          "Already right" and not written, nor a CHD already in its place;
                          "New ROMs" then holds only what to put in place
  --jobs N                check N blocks at once (default: one per core); the report and the
                          zips are the same for any N
  --rompath DIR           a source folder (repeat for more); replaces those of "mame.cfg"
  --samples               check the samples (recorded sounds) of the checked machines too:
                          "Missing Samples.txt"; a rebuild writes each complete sample set
                          as a zip into "New Samples"
  --samplepath DIR        a sample folder (repeat for more); replaces the samplepath of
                          "mame.cfg" / "mame.ini" and the program folder's "samples/"
  --softlists             check the software lists too (MAME's hash/LIST.xml: cartridges,
                          discs, tapes): "Missing Software.txt", one section per list; a
                          rebuild writes each complete item as "New ROMs/LIST/ITEM.zip"
  --softlist NAME         check the software list NAME (repeat for more) instead of all
  --hashpath DIR          a folder of software lists (repeat for more); replaces the
                          hashpath of "mame.cfg" / "mame.ini" and the program folder's "hash/"
  --apply                 after a rebuild that ended well, put its zips into the collection
                          (the first source folder): each zip it replaces (of that name in
                          any letter case, in any source folder) goes into the backup, as do
                          the clone zips a Merged layout no longer uses; nothing is deleted.
                          A journal, "Setwright.journal", lets the next start finish a put
                          into collection that was cut off
  --apply-to DIR          put the zips into DIR instead of the first source folder
  --backup DIR            the backup folder (default: "Old ROMs/DATE TIME/" in the program
                          folder); it must be on the collection's file system
  --rollback              undo the last put into collection: the backup goes back, the new
                          zips into "New ROMs", and exit
  --unneeded              write "Unneeded Files.txt": the files of the source folders that no
                          set uses (zips and folders named like no set, entries of set zips
                          that no ROM matches, loose files), each with its size
  --clean                 with --unneeded and --apply: put those files into the backup too (a
                          folder that holds other sets is only named)
  --csv                   also write "Missing Games.csv" (one row per set: name, parent,
                          description, status, ROMs missing) and "Missing ROMs.csv"
  --rescan                read every source file again: by default a file whose path, size,
                          times and inode are those "Setwright.cache" knows it by is not
                          read again; the cache is then written anew
  --yes                   empty an existing "New ROMs" folder without asking
  --create-resource-file  run MAME's listing into "Setwright.res", wait for it, and exit
  --help                  show this text and exit
  --version               show the version and exit

Ctrl-C stops the run after the block in hand.
Exit status: 0 the run ended and the report was written, 1 the run could not start or failed,
2 bad usage, 130 stopped.
)";
}

}  // namespace sw::cli
