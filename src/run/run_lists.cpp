// The game database as the runs take it from the resource file, and its messages at Start.

#include "run/run_lists.h"

#include "run/run_report.h"

namespace sw {

void RunLists::ForgetIfNotOf(std::int64_t fileSize) {
    if (fileSize >= 0 && fileSize != db_.resFileSize) {
        db_.Clear();
    }
}

bool RunLists::Prepare(Window& window, bool classic, bool neoGeo, std::string& error) {
    if (db_.listInfo.empty()) {
        window.SetStatus("loading resource file");
    }
    const ListsOutcome lists = InitializeLists(db_, resPath_);
    if (lists.state != ListsState::Ready) {
        window.SetStatus("");
    }
    if (lists.state == ListsState::Unreadable) {
        // The cause is the one message: that no games were found follows from it.
        error = lists.message;
        window.ShowMessage("Error", lists.message, MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    if (!lists.message.empty()) {
        // "No games", or a file that could not be rewritten but still gave its lines.
        const bool noGames = lists.state == ListsState::NoGames;
        window.ShowMessage(noGames ? "Error" : "Warning", lists.message,
                           noGames ? MessageIcon::Error : MessageIcon::Warning, MessageButtons::Ok);
    }
    if (lists.state == ListsState::NoGames) {
        return false;  // the one message names the file and what it holds
    }
    if (lists.state == ListsState::Ready) {
        WarnOfDatabase(window);
    }
    return GroupsHaveGames(window, classic, neoGeo);
}

// What the database itself warns of, once per run (the set names that could not stand as the
// listing wrote them, the device_refs to sets it lacks); and, once per program run, that the
// resource file was filtered by an earlier version, without device sets, CHDs and parents.
void RunLists::WarnOfDatabase(Window& window) {
    if (const std::string text = FlawedNamesWarning(resPath_, db_.flawedNames); !text.empty()) {
        window.ShowMessage("Warning", text, MessageIcon::Warning, MessageButtons::Ok);
    }
    if (const std::string text = DatabaseWarningText(db_); !text.empty()) {
        window.ShowMessage("Warning", text, MessageIcon::Warning, MessageButtons::Ok);
    }
    if (db_.listInfo.FromEarlierVersion() && !earlierVersionTold_) {
        earlierVersionTold_ = true;
        window.ShowMessage("Warning", EarlierVersionText(resPath_), MessageIcon::Warning,
                           MessageButtons::Ok);
    }
}

// Each checked group has games; otherwise an "Error" box says which has none. A database of
// NeoGeo games alone, checked as Classic, is pointed to the NeoGeo group.
bool RunLists::GroupsHaveGames(Window& window, bool classic, bool neoGeo) const {
    for (const bool neoGeoGroup : {false, true}) {
        if ((neoGeoGroup ? neoGeo : classic) &&
            db_.groups[GroupOfPass(neoGeoGroup)].games.empty()) {
            const std::string text = std::string("No ") + (neoGeoGroup ? "NeoGeo" : "Classic") +
                                     " games were found in the resource file";
            window.ShowMessage("Error", text + (neoGeoGroup ? "." : NeoGeoHint(neoGeo)),
                               MessageIcon::Error, MessageButtons::Ok);
            return false;
        }
    }
    return true;
}

// After "No Classic games were found in the resource file": the NeoGeo games it holds instead,
// and how to check them; "." when it holds none.
std::string RunLists::NeoGeoHint(bool neoGeoChecked) const {
    const std::size_t games = db_.groups[GroupOfPass(true)].games.size();
    if (games == 0) {
        return ".";
    }
    return ", but " + std::to_string(games) + (games == 1 ? " NeoGeo game" : " NeoGeo games") +
           (neoGeoChecked ? ": untick \"Classic\" to check the NeoGeo group alone (--neogeo "
                            "without --classic)."
                          : ": tick \"NeoGeo\" to check the NeoGeo group (--neogeo).");
}

}  // namespace sw
