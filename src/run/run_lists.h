#pragma once

#include <cstdint>
#include <string>

#include "base/window.h"
#include "database/set_lists.h"

namespace sw {

// The game database of the program's runs: loaded from the resource file at the first Start
// (and again when the file has changed), kept between runs, dropped when a new listing is made;
// and what it tells the user when a run starts.
class RunLists {
  public:
    explicit RunLists(std::string resourceFilePath) : resPath_(std::move(resourceFilePath)) {}

    const Database& Db() const { return db_; }
    Database& Db() { return db_; }
    // True while ListInfo holds the lines of a loaded resource file.
    bool InMemory() const { return !db_.listInfo.empty(); }
    // Drops ListInfo and the work lists: the next Start loads the resource file again.
    void Forget() { db_.Clear(); }
    // At Start, with the size of the resource file (-1 when there is none): the lists of
    // another file are dropped.
    void ForgetIfNotOf(std::int64_t fileSize);

    // Loads the lists when none are in memory and shows what the load and the database warn of.
    // False when the run cannot start, the messages shown: the file could not be read (`error`
    // then names it and the cause), holds no games (one message says what it is), or a checked
    // group has no games.
    bool Prepare(Window& window, bool classic, bool neoGeo, std::string& error);

  private:
    void WarnOfDatabase(Window& window);
    bool GroupsHaveGames(Window& window, bool classic, bool neoGeo) const;
    std::string NeoGeoHint(bool neoGeoChecked) const;

    std::string resPath_;
    // ListInfo, the work lists and the size of the file they came from.
    Database db_;
    // The earlier-version note is told once per program.
    bool earlierVersionTold_ = false;
};

}  // namespace sw
