#pragma once

namespace mirl {

class BrowserWindowState;

// The per-site settings panel of a window. Deliberately minimal: the panel itself comes with
// the privacy views; closing it already puts the window's fields back.
class SiteSettingsPanelController {
public:
    explicit SiteSettingsPanelController(BrowserWindowState& window) : window_(window) {}

    // Hides the panel; a panel opened from a hidden sidebar also ends the sidebar's reveal.
    void close();

private:
    BrowserWindowState& window_;
};

}  // namespace mirl
