/*
 * Audits software lists in parallel and collects the items that lack something. The lists are cut
 * into chunks, worker threads claim chunks through a shared atomic counter, and each worker writes
 * only into the chunk it claimed. Once the threads are finished, the chunks are merged in their
 * original order, which keeps the result independent of the number of workers. Each chunk gets its
 * own ListSources, the stack of views through which the audit finds an item's files.
 */
#include "sets/software_check.h"

#include <mutex>

#include "sets/software_view.h"
#include "sets/source_view.h"
#include "zip/zip_component.h"

namespace sw {

namespace {

// A run of items of one list: what one worker takes at a time.
struct Chunk {
    // Results and warnings stay with the chunk, so workers need no lock for them.
    std::size_t list = 0;
    std::uint32_t first = 0, end = 0;
    std::vector<LackingItem> lacking;
    ReadWarnings warnings;
};

constexpr std::uint32_t kChunkItems = 64;

// A chunk never spans two lists, as its views are built for one list name. A list of 150 items
// gives the ranges 0-64, 64-128 and 128-150, with `end` exclusive; an empty list gives none.
std::vector<Chunk> ChunksOf(const SoftwareLists& lists) {
    std::vector<Chunk> chunks;
    for (std::size_t l = 0; l < lists.lists.size(); ++l) {
        const auto count = static_cast<std::uint32_t>(lists.lists[l].items.size());
        for (std::uint32_t first = 0; first < count; first += kChunkItems) {
            Chunk chunk;
            chunk.list = l;
            chunk.first = first;
            chunk.end = std::min(count, first + kChunkItems);
            chunks.push_back(std::move(chunk));
        }
    }
    return chunks;
}

StringList ListFolders(const StringList& sourceFolders, const std::string& list) {
    StringList folders;
    for (const std::string& folder : sourceFolders) {
        // The source folder must already end in "/": "roms/" and the list "abc" make "roms/abc/".
        folders.push_back(folder + list + "/");
    }
    return folders;
}

void CheckChunk(const SoftwareList& list, const SoftwareCheckSettings& settings, ZipComponent& zip,
                FileFinder& finder, Chunk& chunk) {
    ListSources sources(list.name, settings.sourceFolders, zip, finder, chunk.warnings,
                        settings.readData, settings.cancel, settings.cache, settings.kept);
    FileView& view = sources.View();
    for (std::uint32_t i = chunk.first; i < chunk.end; ++i) {
        // Cancellation leaves by exception between items, so the chunk may be only partly filled.
        ThrowIfCancelled(settings.cancel);
        const SetMedia media = SoftwareMediaOf(list, list.items[i]);
        const SetVerdict verdict = AuditSoftware(media, view, settings.rules);
        if (verdict.state != SetState::Complete) {
            chunk.lacking.push_back(LackingOf(i, verdict));
        }
        // Counts complete items as well as lacking ones, so the total reaches the number of items
        // when nothing is cancelled.
        if (settings.itemsDone != nullptr) {
            ++*settings.itemsDone;
        }
    }
}

}  // namespace

// Members are built in the order the class declares them: folder lists first, then the source
// views made from them, then the views layered on top. Reordering the declarations would hand
// unbuilt members to later ones. Without `kept` the target view gets an empty folder list. A check
// that reads data uses ChdCheck::Map for disks, otherwise ChdCheck::Extent.
ListSources::ListSources(const std::string& list, const StringList& sourceFolders,
                         ZipComponent& zip, FileFinder& finder, ReadWarnings& warnings,
                         bool readData, const CancelToken* cancel, ScanCache* cache,
                         const SoftwareKept* kept)
    : listFolders_(ListFolders(sourceFolders, list)),
      keptFolders_(kept != nullptr ? ListFolders({kept->targetFolder}, list) : StringList{}),
      sources_(sourceFolders, zip, finder, warnings, readData,
               readData ? ChdCheck::Map : ChdCheck::Extent, cancel, cache),
      inList_(listFolders_, zip, finder, warnings, readData,
              readData ? ChdCheck::Map : ChdCheck::Extent, cancel, cache),
      inTarget_(keptFolders_, zip, finder, warnings, readData,
                readData ? ChdCheck::Map : ChdCheck::Extent, cancel, cache),
      listView_(kept != nullptr ? kept->Of(list) : nullptr, inList_, inTarget_),
      view_(list, listView_, sources_) {}

// Lacks decides for each finding, so ROMs and disks that do not count against the item are left
// out, and the rest keep the verdict's order.
LackingItem LackingOf(std::uint32_t item, const SetVerdict& verdict) {
    LackingItem lacking{item, verdict.state, verdict.anythingFound, {}, {}};
    for (const RomFinding& finding : verdict.roms) {
        if (Lacks(finding)) {
            lacking.roms.push_back(finding.rom->listed.rom);
        }
    }
    for (const DiskFinding& finding : verdict.disks) {
        if (Lacks(finding)) {
            lacking.disks.push_back(finding.disk->disk);
        }
    }
    return lacking;
}

std::vector<SoftwareListCheck> CheckSoftwareLists(const SoftwareLists& lists,
                                                  const SoftwareCheckSettings& settings,
                                                  ReadWarnings& warnings) {
    std::vector<Chunk> chunks = ChunksOf(lists);
    std::atomic<std::size_t> next{0};
    // The folder listings are shared by all workers, while each worker has a ZipComponent and
    // FileFinder of its own.
    const auto listings = FileFinder::NewSharedListings();
    RunOnThreads(
        std::max(1u, settings.workers),
        [&] {
            ZipComponent zip;
            FileFinder finder(listings);
            // fetch_add gives every index to one worker only; an index past the last chunk ends
            // that worker's loop.
            for (std::size_t at; (at = next.fetch_add(1)) < chunks.size();) {
                try {
                    CheckChunk(lists.lists[chunks[at].list], settings, zip, finder, chunks[at]);
                } catch (const Cancellation&) {
                    next = chunks.size();  // the others stop at their next chunk
                    return;
                }
            }
        },
        settings.startThread);
    // Every list gets an entry, even one with no items or nothing lacking, so a list's number is
    // also its position in the result.
    std::vector<SoftwareListCheck> checks(lists.lists.size());
    for (std::size_t l = 0; l < lists.lists.size(); ++l) {
        checks[l].list = &lists.lists[l];
    }
    // Chunks were made in list and item order, so appending them in turn restores that order
    // whichever worker finished first.
    for (Chunk& chunk : chunks) {
        for (const std::string& line : chunk.warnings.Lines()) {
            warnings.AddLine(line);
        }
        for (LackingItem& item : chunk.lacking) {
            checks[chunk.list].lacking.push_back(std::move(item));
        }
    }
    return checks;
}

}  // namespace sw
