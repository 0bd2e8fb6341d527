#pragma once

#include <functional>
#include <string>

namespace mirl {

// What the engine reports of a transfer while it runs. Exactly one of `finished` and `failed`
// ends it.
struct PageDownloadEvents {
    // The file name the transfer will be saved under.
    std::function<void(const std::string& name)> named;
    // Progress from 0 to 1.
    std::function<void(double fraction)> progressed;
    // The saved file's path.
    std::function<void(const std::string& destination)> finished;
    // Why the transfer stopped: "cancelled" when it was cancelled, else the engine's message.
    std::function<void(const std::string& message)> failed;
};

// A transfer the web engine started for a page: a navigation answered with download, or a
// download item of the page's context menu. Whoever registers it decides where it goes; one
// nobody registers goes on as the engine's own.
class PageDownload {
public:
    virtual ~PageDownload() = default;
    // The address being downloaded.
    virtual std::string address() const = 0;
    virtual void cancel() = 0;
    // From now on the events go to `events` (replacing any earlier ones; empty ones stop them).
    virtual void follow(PageDownloadEvents events) = 0;
};

}  // namespace mirl
