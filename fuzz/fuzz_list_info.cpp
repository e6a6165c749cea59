// The resource-file filter and the readers of the kept lines: the work lists and, for every set
// line, its ROM list in each of the ways a run asks for it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "fuzz/fuzz_input.h"

namespace {

void ReadEverySet(const sw::Database& db, const sw::SetList& sets) {
    const sw::ListInfo& listInfo = db.listInfo;
    for (const sw::SetLine& line : sets) {
        if (line.index >= listInfo.size())
            std::abort();
        for (sw::RomChoice choice : {sw::RomChoice::All, sw::RomChoice::OwnOnly}) {
            for (bool neoGeoPass : {false, true}) {
                sw::RomList roms = sw::GetRomList(listInfo, db.bios, line, choice, neoGeoPass);
                if (neoGeoPass && !db.bios.IsBiosSet(line.index)) {
                    for (const sw::RomLine& rom : roms) {
                        if (sw::IsNeoGeoBiosRom(rom.name))
                            std::abort();  // the NeoGeo pass leaves the BIOS ROMs out
                    }
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sw::fuzz::kMaxInput)
        return 0;
    sw::Database db;
    sw::ListInfo& listInfo = db.listInfo;
    listInfo.AssignFiltered(std::string(reinterpret_cast<const char*>(data), size));
    // Every kept line is one the filter keeps, or the first line of a BIOS or device set's block.
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        if (!sw::KeepsResourceLine(listInfo[i]) && listInfo[i] != "resource (" &&
            listInfo[i] != "device (")
            std::abort();
    }
    // The filtered text is what the program writes back: read again, it needs no rewrite.
    sw::ListInfo again;
    if (again.AssignFiltered(std::string(listInfo.FilteredText())) || !(again == listInfo))
        std::abort();

    sw::BuildSetLists(db);
    for (bool neoGeoPass : {false, true}) {
        for (bool withBiosSets : {false, true}) {
            ReadEverySet(db, sw::PassWorkList(db, neoGeoPass, withBiosSets));
        }
    }
    return 0;
}
