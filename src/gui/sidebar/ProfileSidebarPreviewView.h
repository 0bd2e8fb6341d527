#pragma once

#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/BrowserPage.h"
#include "core/sidebar/window/SidebarPreviewTabs.h"
#include "core/sites/IconImage.h"

namespace mirl {

class TabStrip;
class WindowContext;

// A picture of another profile's sidebar in this window, shown beside the live list during a
// swipe or a switch between profiles: its pin area and its tab list, made of the live sidebar's
// row pieces. It takes no input and is hidden from accessibility. Only the rows that fit in its
// height are built.
class ProfileSidebarPreviewView : public Gtk::Box {
public:
    // Reads the profile's layout in the window's `tabStrip`, and its titles and icons from the
    // window's live tabs and its pin and member previews.
    ProfileSidebarPreviewView(WindowContext& window, const TabStrip& tabStrip,
                              const ProfileSidebarPreview::PreviewTabs& pinPreviews,
                              const ProfileSidebarPreview::PreviewTabs& groupPreviews, const Uuid& profileID);
    ~ProfileSidebarPreviewView() override;

    const Uuid& profileID() const { return profileID_; }
    // Reads the profile's records and live tabs afresh, and builds the rows anew when what they
    // show has changed. `height` is how much of the list can be seen.
    void refresh(double height);

    // What it shows: the titles of the list's rows (group names for headers, "new tab" for the
    // new-tab row) and the pins of its pin area.
    std::vector<std::string> listTitles() const;
    std::size_t pinCount() const { return shownPins_.size(); }

    // One row or tile as it looks.
    struct Shown {
        enum class Kind { tab, group, newTab };
        Kind kind = Kind::tab;
        std::string title;
        bool selected = false;
        bool pinned = false;
        bool member = false;
        bool collapsed = false;
        std::optional<std::string> glyph;
        IconImageRef image;
        BrowserPage page = BrowserPage::web;
        bool operator==(const Shown&) const = default;
    };

private:
    void build();

    WindowContext& window_;
    const TabStrip& tabStrip_;
    const ProfileSidebarPreview::PreviewTabs& pinPreviews_;
    const ProfileSidebarPreview::PreviewTabs& groupPreviews_;
    const Uuid profileID_;
    Gtk::Box column_;
    std::vector<Shown> shownPins_;
    std::vector<Shown> shownRows_;
    bool listLayout_ = false;
    bool rowPinsAbove_ = false;
    std::optional<bool> dark_;
    bool built_ = false;
};

}  // namespace mirl
