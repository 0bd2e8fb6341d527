#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

class DownloadFeedback;
class WebPage;

// A browser window as the downloads see it: whose questions it shows, which profile it shows,
// the page a resumed download starts from, its notices and its download feedback. The window
// implements it; the download manager holds it weakly.
class DownloadWindow {
public:
    virtual ~DownloadWindow() = default;

    virtual Uuid windowID() const = 0;
    virtual Uuid selectedProfileID() const = 0;
    // The native window exists and is visible: a download's sheets show only then.
    virtual bool isOnScreen() const = 0;
    // The page of the selected tab, made when the tab has none yet; none when no live tab is
    // selected.
    virtual std::shared_ptr<WebPage> selectedPage() = 0;
    // The user agent the selected tab's page would ask `address` with (its site's choice in the
    // tab's profile); none when the window can't say.
    virtual std::optional<std::string> userAgentFor(const std::string& /*address*/) const {
        return std::nullopt;
    }
    // Shows "download paused" or "link copied" for 2 seconds, with its icon.
    virtual void postStatusNotice(const std::string& icon, const std::string& text, bool copied = false) = 0;
    virtual DownloadFeedback& downloadFeedback() = 0;
    // Queues a window-modal sheet: `start` puts it on screen and gets a callback to call when it
    // ended; `cancel` runs instead when the window can't show it at its turn.
    virtual void enqueueSheet(std::function<void(std::function<void()> done)> start, std::function<void()> cancel) = 0;
};

}  // namespace mirl
