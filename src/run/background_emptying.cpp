#include "run/background_emptying.h"

#include <system_error>

#include "folders/own_folder.h"

namespace sw {

BackgroundEmptying::BackgroundEmptying(const std::string& appDir, const std::string& folder,
                                       const ThreadStarter& startThread)
    : appDir_(appDir), folder_(folder) {
    try {
        thread_ = startThread([this] { result_ = EmptyOutputFolder(appDir_, folder_); });
    } catch (const std::system_error&) {
        result_ = EmptyOutputFolder(appDir_, folder_);
    }
}

BackgroundEmptying::~BackgroundEmptying() {
    static_cast<void>(Wait());
}

Result<void> BackgroundEmptying::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return result_;
}

}  // namespace sw
