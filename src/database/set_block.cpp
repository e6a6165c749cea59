/*
 * Walks a block's lines by their kind and keeps views of the texts instead of copies, so a
 * SetBlock is good only while the ListInfo it came from stays unchanged.
 */
#include "database/set_block.h"

namespace sw {

namespace {

// A description line: "description" in columns 2 to 12, as romof stands in columns 2 to 6.
bool IsDescription(std::string_view line) {
    return line.size() >= 12 && line.substr(1, 11) == "description";
}

}  // namespace

SetBlock ReadSetBlock(const ListInfo& listInfo, std::size_t nameIndex) {
    SetBlock block;
    block.end = nameIndex;
    if (nameIndex >= listInfo.size()) {
        block.end = listInfo.size();
        return block;
    }
    block.name = LineFrom(listInfo[nameIndex], 6);
    if (listInfo.Kind(nameIndex) == LineKind::BlockEnd) {
        return block;
    }
    // block.end is itself the counter: the break leaves it on the ")" line, and running out of
    // lines leaves it at ListInfo's size.
    for (block.end = nameIndex + 1; block.end < listInfo.size(); ++block.end) {
        const LineKind kind = listInfo.Kind(block.end);
        if (kind == LineKind::BlockEnd) {
            break;
        }
        // The flag, not an empty text, marks the first romof as seen, so one without a value still
        // keeps later ones out.
        if (kind == LineKind::Romof && !block.hasRomof) {
            block.romof = LineFrom(listInfo[block.end], 7);
            block.hasRomof = true;
        } else if (kind == LineKind::Cloneof && !block.hasCloneof) {
            block.cloneof = LineFrom(listInfo[block.end], 9);
            block.hasCloneof = true;
        } else if (kind == LineKind::DeviceRef) {
            block.hasDeviceRefs = true;
        } else if (kind == LineKind::Other && !block.hasDescription &&
                   IsDescription(listInfo[block.end])) {
            block.description = LineFrom(listInfo[block.end], 13);
            block.hasDescription = true;
        }
    }
    return block;
}

}  // namespace sw
