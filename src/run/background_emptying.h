#pragma once

#include <string>

#include "base/result.h"
#include "base/threads.h"

namespace sw {

// New ROMs emptied of its zips and set CHDs (EmptyOutputFolder) on a thread of its own, so that
// the first blocks are checked and staged meanwhile; the run commits none of them before Wait
// has returned. Where the system grants no thread, the folder is emptied at once.
class BackgroundEmptying {
  public:
    BackgroundEmptying(const std::string& appDir, const std::string& folder,
                       const ThreadStarter& startThread);
    // Waits for the emptying to end.
    ~BackgroundEmptying();
    BackgroundEmptying(const BackgroundEmptying&) = delete;
    BackgroundEmptying& operator=(const BackgroundEmptying&) = delete;

    // Waits for the emptying to end; what it came to (a Failure names the file and the cause).
    Result<void> Wait();

  private:
    std::string appDir_, folder_;
    Result<void> result_;
    ThreadGroup thread_;  // last: it goes before what it uses
};

}  // namespace sw
