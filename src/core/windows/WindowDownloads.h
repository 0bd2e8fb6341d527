#pragma once

#include <functional>
#include <memory>

#include "core/downloads/DownloadFeedback.h"
#include "core/downloads/DownloadWindow.h"

namespace mirl {

class SidebarPresentation;
class WindowContext;

// A window's part in the downloads: what the download manager asks of the window (its profile,
// its selected page, its sheets and notices) and the window's download feedback (flights,
// arrivals, completions). Lives as long as its window; of the window it reads the context and
// the sidebar's presentation.
class WindowDownloads final : public DownloadWindow, public DownloadFeedbackWindow {
public:
    WindowDownloads(WindowContext& window, SidebarPresentation& sidebar);
    WindowDownloads(const WindowDownloads&) = delete;
    WindowDownloads& operator=(const WindowDownloads&) = delete;

    // Set by the window's view: the pointer rests over the sidebar.
    std::function<bool()> pointerOverSidebar;

    DownloadFeedback& feedback() { return feedback_; }

    Uuid windowID() const override;
    Uuid selectedProfileID() const override;
    bool isOnScreen() const override;
    std::shared_ptr<WebPage> selectedPage() override;
    std::optional<std::string> userAgentFor(const std::string& address) const override;
    void postStatusNotice(const std::string& icon, const std::string& text, bool copied) override;
    DownloadFeedback& downloadFeedback() override { return feedback_; }
    void enqueueSheet(std::function<void(std::function<void()> done)> start, std::function<void()> cancel) override;

    bool sidebarPresented() const override;
    bool hoveredSidebar() const override;
    void setHoveredSidebar(bool hovered) override;
    bool keepsSidebar() const override;

private:
    WindowContext& window_;
    SidebarPresentation& sidebar_;
    DownloadFeedback feedback_;
};

}  // namespace mirl
