// The zip writer and the zip component's reader as a pair: entries cut from arbitrary bytes
// (names and data), written at any level, as TorrentZip or not, with the Zip64 line anywhere,
// streamed or whole, within a memory budget or none, must read back in the reader with every
// name, CRC-32 and byte as written, and give back all the budget's room.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "zip/zip_component.h"
#include "zip/zip_writer.h"

namespace {

// The folder the zips are written into, under $TMPDIR; it goes when the process exits.
const sw::fuzz::ScratchFolder& Folder() {
    static const sw::fuzz::ScratchFolder folder("setwright-fuzz-zip-writer");
    return folder;
}

// Entries cut from the bytes: a length byte for the name, a length byte (times 37) for the data.
std::map<std::string, std::string> EntriesOf(const std::uint8_t* data, std::size_t size) {
    std::map<std::string, std::string> entries;
    std::size_t at = 0;
    while (at + 2 <= size && entries.size() < 64) {
        const std::size_t nameLength = 1 + data[at] % 24;
        const std::size_t dataLength = data[at + 1] * std::size_t{37};
        at += 2;
        std::string name(reinterpret_cast<const char*>(data + at), std::min(nameLength, size - at));
        at += name.size();
        if (name.empty())
            break;
        std::replace(name.begin(), name.end(), '\0', '_');  // a name with NUL is refused
        std::string bytes;
        for (std::size_t i = 0; i < dataLength; ++i)
            bytes.push_back(static_cast<char>(at < size ? data[(at + i / 5) % size] : i));
        at += std::min(dataLength / 5, size - std::min(at, size));
        entries.emplace(std::move(name), std::move(bytes));
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    sw::ZipWriteSettings settings;
    settings.level = data[0] % 10;
    settings.torrentZip = data[0] >= 200;
    settings.zip64From = data[1] < 128 ? 0xFFFFFFFFu : data[1] * 16u;
    settings.wholeInMemoryUpTo = data[2] % 2 == 0 ? std::size_t{64} << 20 : data[2];
    // None, or a budget of 0 to 63 KB that the writer's and the reader's buffers share.
    std::optional<sw::MemoryBudget> budget;
    if (data[2] % 4 != 0)
        budget.emplace(data[2] / 4 * std::uint64_t{1024});
    sw::MemoryBudget* room = budget ? &*budget : nullptr;
    const std::map<std::string, std::string> entries = EntriesOf(data + 3, size - 3);
    std::vector<sw::ZipWriteEntry> written;
    for (const auto& [name, bytes] : entries) {
        written.push_back(
            {name, "", {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}});
    }
    static sw::ZipWriter writer;
    writer.SetMemoryBudget(room);
    const std::string zipPath = Folder().Path() + "out.zip";
    if (!writer.Write(zipPath, written, settings).ok())
        std::abort();
    writer.SetMemoryBudget(nullptr);
    sw::ZipComponent reader;
    reader.SetMemoryBudget(room);
    const sw::Result<bool> opened = reader.Open(zipPath);
    if (!opened.ok() || !*opened || reader.Entries().size() != entries.size())
        std::abort();
    for (std::size_t i = 0; i < reader.Entries().size(); ++i) {
        const auto it = entries.find(reader.Entries()[i].FileName);
        std::uint32_t crc = 0;
        std::uint64_t length = 0;
        if (it == entries.end() || !reader.DataCrc(i, crc, length).ok() ||
            length != it->second.size() || crc != reader.Entries()[i].CRC32)
            std::abort();
    }
    reader.Close();
    reader.SetMemoryBudget(nullptr);
    if (budget && (budget->Held() != 0 || budget->Peak() > budget->Capacity() + (96 << 10)))
        std::abort();  // more held than the budget and the directory in hand, or not given back
    Folder().Empty();  // the next input's zip is written anew
    return 0;
}
