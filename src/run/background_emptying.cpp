/*
 * Hands EmptyOutputFolder to a thread in the constructor and keeps its outcome for Wait, which the
 * destructor calls too.
 */
#include "run/background_emptying.h"

#include "folders/own_folder.h"

namespace sw {

BackgroundEmptying::BackgroundEmptying(const std::string& appDir, const std::string& folder,
                                       const ThreadStarter& startThread)
    : appDir_(appDir), folder_(folder), thread_(startThread) {
    if (!thread_.Start([this] { result_ = EmptyOutputFolder(appDir_, folder_); })) {
        result_ = EmptyOutputFolder(appDir_, folder_);
    }
}

BackgroundEmptying::~BackgroundEmptying() {
    static_cast<void>(Wait());
}

Result<void> BackgroundEmptying::Wait() {
    // The join comes first: until it returns, the thread may still be writing result_.
    thread_.Join();
    return result_;
}

}  // namespace sw
