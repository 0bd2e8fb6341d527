#pragma once

#include <memory>
#include <optional>
#include <string>

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class TabHoverController;
class WindowContext;

// The one-field editor of a tab's text: its name in the sidebar (the pin title of a pinned
// tab, the custom title of any other) or the address a pin returns to. It holds the window
// and the tab weakly and checks everything again when it ends, since either may change or go
// while it is open.
class TabTextPrompt {
public:
    static constexpr std::size_t titleLimit = 200;

    // None when the editor can't open: a disposed tab, an unpinned one for the pinned
    // address, or no window owner to show it. The tab's hover card closes as the editor opens.
    static std::optional<TabTextPrompt> make(WindowContext& window, TabHoverController& hover,
                                             BrowserTab& tab, bool pinnedPage);

    bool pinnedPage() const { return pinnedPage_; }
    const std::string& messageText() const { return messageText_; }
    const std::string& informativeText() const { return informativeText_; }
    // The field's text when the editor opens.
    const std::string& initialText() const { return initialText_; }

    // Applies the edited text when the editor was saved; cancelling (`saved` false) does nothing.
    void complete(bool saved, const std::string& text) const;

private:
    TabTextPrompt() = default;

    std::weak_ptr<BrowserWindowState*> window_;
    std::weak_ptr<BrowserTab> tab_;
    bool pinnedPage_ = false;
    std::string messageText_;
    std::string informativeText_;
    std::string initialText_;
};

}  // namespace mirl
