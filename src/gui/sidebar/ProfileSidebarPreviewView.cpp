/*
 * Builds a still picture of one profile's sidebar: its grid pins, then its list of tabs, group
 * headers and the new-tab row. refresh() reads the profile, its workspace and its live tabs,
 * reduces them to plain Shown values and compares these with the last ones; when something
 * differs, build() replaces the widgets. The row classes take their data from a Shown in their
 * constructors and are not updated afterwards. The view starts with an empty column, so refresh()
 * has to run before anything appears.
 */
#include "gui/sidebar/ProfileSidebarPreviewView.h"

#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <memory>

#include "core/app/BrowserApplication.h"
#include "core/model/Profile.h"
#include "core/model/TabGroup.h"
#include "core/model/WindowWorkspace.h"
#include "core/sidebar/ProfileSidebarPreview.h"
#include "core/sidebar/TabRowLook.h"
#include "core/sidebar/window/SidebarPreviewTabs.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/WindowContext.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace {

namespace Preview = ProfileSidebarPreview;
using Shown = ProfileSidebarPreviewView::Shown;

// refresh() counts the rows that fit with these two values, and the rows and the list's spacing
// are built from them, so the count and the drawing stay in step.
constexpr double rowHeight = 32;
constexpr double rowSpacing = 4;

// The icon of a row or tile: the glyph, else the site's picture, else the page's own icon.
Gtk::Widget* iconView(const Shown& shown) {
    // A picture with no width or height is passed over for the page's icon, which for a web page
    // is the globe.
    Gtk::Widget* view = nullptr;
    if (shown.glyph) view = Gtk::make_managed<EmojiIcon>(*shown.glyph, 16);
    else if (shown.image && shown.image->width > 0 && shown.image->height > 0) view = makeSiteIconView(*shown.image, 16);
    else view = Gtk::make_managed<TarnveldIcon>(shown.page == BrowserPage::web ? MirlIcon::globe : pageIcon(shown.page), 14);
    // The page icons are drawn at 14 pixels but get the same 16-pixel box as the others, so titles
    // line up whichever kind a row has.
    view->set_size_request(16, 16);
    view->set_halign(Gtk::Align::CENTER);
    view->set_valign(Gtk::Align::CENTER);
    view->set_can_target(false);
    return view;
}

// A saved tab's row: the live row's chrome, icon and fading title, never hovered.
class PreviewRow : public Gtk::Box {
public:
    explicit PreviewRow(const Shown& shown)
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4), selected_(shown.selected), pinned_(shown.pinned) {
        set_size_request(-1, static_cast<int>(rowHeight));
        // A margin lies outside the widget, so the fill of a group member's row is indented by
        // these 12 pixels along with its icon and title.
        set_margin_start(shown.member ? 12 : 0);
        auto* icon = iconView(shown);
        icon->set_margin_start(8);
        append(*icon);
        title_.setText(shown.title);
        setUpTabTitle(title_);
        title_.set_margin_end(16);
        append(title_);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const bool dark = sidebarIsDark(*this);
        // Selection wins over pinning: a pinned tab that is selected gets the selected look, and
        // the pinned state counts only for the other fill.
        if (selected_) fillSelectedRow(*this, snapshot, dark);
        else fillRoundedRow(*this, snapshot, dark, sidebarRowFillOpacity(false, pinned_));
        Gtk::Box::snapshot_vfunc(snapshot);
    }

private:
    bool selected_, pinned_;
    FadingTitle title_{"mirl-tab-title"};
};

// A grid pin's tile: its icon centred on the tile's background.
class PreviewTile : public Gtk::Box {
public:
    explicit PreviewTile(const Shown& shown) : selected_(shown.selected) {
        // The small minimum width together with hexpand lets the grid's equal columns share the
        // room there is, even in a narrow view.
        set_size_request(10, static_cast<int>(rowHeight));
        set_hexpand(true);
        auto* icon = iconView(shown);
        icon->set_hexpand(true);
        append(*icon);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // The false is the hover argument: the preview takes no pointer, so its tiles keep their
        // resting fill.
        fillRoundedRow(*this, snapshot, sidebarIsDark(*this), pinnedTileFillOpacity(selected_, false));
        Gtk::Box::snapshot_vfunc(snapshot);
    }

private:
    bool selected_;
};

// A group's header: its icon, its name and the disclosure arrow (turned to point right while the
// group is collapsed) on a faint rounded ground; the group's colour is not drawn.
class PreviewGroupHeader : public Gtk::Box {
public:
    explicit PreviewGroupHeader(const Shown& shown) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4) {
        set_size_request(-1, static_cast<int>(rowHeight));
        auto* glyph = Gtk::make_managed<EmojiIcon>(shown.glyph.value_or(""), 17);
        glyph->set_size_request(24, 28);
        glyph->set_margin_start(6);
        append(*glyph);
        auto* name = Gtk::make_managed<Gtk::Label>(shown.title);
        name->add_css_class("mirl-preview-group-name");
        name->set_xalign(0);
        name->set_hexpand(true);
        name->set_single_line_mode(true);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        append(*name);
        auto* arrow = Gtk::make_managed<TarnveldIcon>(MirlIcon::disclosureDown, 17, 220);
        arrow->add_css_class("mirl-preview-disclosure");
        if (shown.collapsed) arrow->add_css_class("collapsed");
        arrow->set_size_request(20, 28);
        append(*arrow);
        // An empty box keeps the arrow away from the end of the header: its 22 pixels, the spacing
        // of 4 before it and the margin of 6 make 32.
        auto* room = Gtk::make_managed<Gtk::Box>();
        room->set_size_request(22, 24);
        room->set_margin_end(6);
        append(*room);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        fillRoundedRow(*this, snapshot, sidebarIsDark(*this), 0.025);
        Gtk::Box::snapshot_vfunc(snapshot);
    }
};

// The new-tab row as the live list draws it when no tab is dragged.
Gtk::Widget* newTabLabel() {
    // No handler is connected here, so the row has the look of the live one but does nothing.
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    label->add_css_class("mirl-new-tab-label");
    label->set_size_request(-1, static_cast<int>(rowHeight));
    auto* icon = Gtk::make_managed<Gtk::Box>();
    icon->set_size_request(16, 16);
    icon->set_valign(Gtk::Align::CENTER);
    icon->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::plus, 12, 220));
    label->append(*icon);
    auto* text = Gtk::make_managed<Gtk::Label>("new tab");
    text->set_xalign(0);
    text->set_hexpand(true);
    label->append(*text);
    auto* hint = Gtk::make_managed<Gtk::Label>("Ctrl+T");
    hint->add_css_class("mirl-shortcut-hint");
    label->append(*hint);
    return label;
}

}  // namespace

ProfileSidebarPreviewView::ProfileSidebarPreviewView(WindowContext& window, const TabStrip& tabStrip,
                                                     const ProfileSidebarPreview::PreviewTabs& pinPreviews,
                                                     const ProfileSidebarPreview::PreviewTabs& groupPreviews,
                                                     const Uuid& profileID)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      tabStrip_(tabStrip),
      pinPreviews_(pinPreviews),
      groupPreviews_(groupPreviews),
      profileID_(profileID),
      column_(Gtk::Orientation::VERTICAL, 0) {
    installStyleSheet("css/profiles.css");
    // Read by the row pieces, which draw in the sidebar's look.
    add_css_class("mirl-sidebar");
    add_css_class("mirl-profile-preview");
    // Pointer, focus and accessibility tools pass the preview by, as its rows are there to be seen
    // and have no actions behind them.
    set_can_target(false);
    set_can_focus(false);
    hideFromAccessibility(*this);
    // The rows can be taller than the view, since refresh() builds one more than fits. Clipping
    // cuts that row at the edge, and the column's top alignment keeps the excess at the bottom.
    set_overflow(Gtk::Overflow::HIDDEN);
    column_.set_valign(Gtk::Align::START);
    column_.set_vexpand(true);
    append(column_);
}

ProfileSidebarPreviewView::~ProfileSidebarPreviewView() = default;

// The height is the room in pixels that the view has to fill, and it limits how many rows are
// made. A call that finds nothing changed returns before touching a widget. If the profile is not
// found, the last picture stays.
void ProfileSidebarPreviewView::refresh(double height) {
    const Profile* stored = window_.application.profile(profileID_);
    if (!stored) return;
    // Stays null when the strip has no workspace for this profile; windowRecord() and entries()
    // are handed the pointer as it is.
    const WindowWorkspace* workspace = nullptr;
    if (auto found = tabStrip_.workspaces.find(profileID_); found != tabStrip_.workspaces.end())
        workspace = &found->second;
    // Every refresh reads the records of this moment: the entries, the live tabs, the selection.
    const Profile& profile = *stored;
    // The pins, the entries and the selection are all worked out from this one record, so the
    // parts of a picture agree with each other.
    const auto record = Preview::windowRecord(profile, workspace);
    const auto live = Preview::liveTabs(window_, pinPreviews_, groupPreviews_, profile);
    // Stays null when the application is not a BrowserApplication or has no runtime for the
    // profile, and is passed to isSelected() in that state.
    const ProfileRuntime* runtime = nullptr;
    if (auto* application = dynamic_cast<BrowserApplication*>(&window_.application))
        runtime = application->runtimes().contains(profileID_) ? application->runtimes().at(profileID_).get() : nullptr;
    auto* icons = window_.application.siteIcons();
    // Gives null for a saved tab that has no live counterpart. The title and icon helpers get the
    // saved tab as well as this pointer.
    auto liveOf = [&](const SavedTab& tab) -> const BrowserTab* {
        auto found = live.find(tab.id);
        return found == live.end() ? nullptr : found->second;
    };
    auto shownTab = [&](const SavedTab& tab, bool member) {
        const auto* liveTab = liveOf(tab);
        auto icon = Preview::siteIcon(profile, tab, liveTab, icons);
        // The values are matched to the fields of Shown by position, so moving a field there
        // changes what they mean here.
        return Shown{Shown::Kind::tab,
                     Preview::rowTitle(tab, liveTab),
                     Preview::isSelected(record, runtime, tab.id),
                     tab.pinned,
                     member,
                     false,
                     icon.glyph,
                     icon.image,
                     icon.page};
    };

    const bool listLayout = window_.preferences().usesPinnedList();
    const auto gridPins = Preview::gridPins(record);
    std::vector<Shown> pins;
    // The pin area shows as many as its fixed height holds.
    const std::size_t pinsShown = std::min<std::size_t>(gridPins.size(), listLayout ? 6 : 15);
    for (std::size_t i = 0; i < pinsShown; ++i) pins.push_back(shownTab(*gridPins[i], false));

    // The list builds the rows that fit in sight, and one more.
    const double pinArea = Preview::pinAreaHeight(static_cast<int>(gridPins.size()), listLayout);
    // A row takes 36 pixels with its spacing. With a height of 600 and a pin area of 60, 540 / 36
    // gives 15, and one more makes 16. The lower bound of 0 is for a view shorter than its pin
    // area: a negative value must not be converted to an unsigned type, and one row is still
    // built.
    const auto limit = static_cast<std::size_t>(std::max(0.0, height - pinArea) / (rowHeight + rowSpacing)) + 1;
    std::vector<Shown> rows;
    for (const auto& entry : Preview::entries(record, workspace)) {
        // Tested before an entry is added, so group headers and the new-tab row count towards the
        // limit just as tabs do.
        if (rows.size() >= limit) break;
        switch (entry.kind) {
            // A tab entry that carries a group's ID is a member of that group, and PreviewRow
            // indents it for that.
            case Preview::Entry::Kind::tab: rows.push_back(shownTab(*entry.tab, entry.groupID.has_value())); break;
            case Preview::Entry::Kind::group: {
                Shown header;
                header.kind = Shown::Kind::group;
                header.title = entry.group->name;
                header.collapsed = entry.group->collapsed;
                header.glyph = entry.group->icon;
                rows.push_back(header);
                break;
            }
            case Preview::Entry::Kind::newTab: {
                Shown newTab;
                newTab.kind = Shown::Kind::newTab;
                // This title serves the comparison below and listTitles(); the row's visible text
                // is written by newTabLabel() itself.
                newTab.title = "new tab";
                rows.push_back(newTab);
                break;
            }
        }
    }
    // Kept because build() needs it for the space above the list.
    const bool rowPinsAbove = !Preview::rowPins(record).empty();
    const bool dark = profileDrawsDark(window_, profile);
    // built_ forces the first build, when a profile with nothing to show could otherwise match the
    // view's initial state. Whatever build() draws from has to be part of this test, or a change
    // in it would not reach the screen.
    if (built_ && pins == shownPins_ && rows == shownRows_ && listLayout == listLayout_ &&
        rowPinsAbove == rowPinsAbove_ && dark_ == dark)
        return;
    // Stored before build(), which takes no arguments and reads these members. The moves empty the
    // local lists, so they have to come after the comparison.
    shownPins_ = std::move(pins);
    shownRows_ = std::move(rows);
    listLayout_ = listLayout;
    rowPinsAbove_ = rowPinsAbove;
    if (dark_ != dark) {
        dark_ = dark;
        if (dark) add_css_class("dark");
        else remove_css_class("dark");
    }
    build();
}

// Clears the column and makes new widgets from the stored values, with no attempt to reuse a row.
// The pin area and the list are managed, so they are freed with their rows once the column lets go
// of them.
void ProfileSidebarPreviewView::build() {
    built_ = true;
    while (auto* child = column_.get_first_child()) column_.remove(*child);
    const int pinCount = static_cast<int>(shownPins_.size());
    if (pinCount > 0) {
        auto* area = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        area->set_overflow(Gtk::Overflow::HIDDEN);
        area->set_size_request(-1, static_cast<int>(Preview::pinAreaHeight(pinCount, listLayout_)));
        area->set_margin_start(8);
        area->set_margin_end(8);
        area->set_margin_top(10);
        area->set_margin_bottom(4);
        if (listLayout_) {
            area->set_spacing(static_cast<int>(rowSpacing));
            for (const auto& pin : shownPins_) area->append(*Gtk::make_managed<PreviewRow>(pin));
        } else {
            auto* grid = Gtk::make_managed<Gtk::Grid>();
            grid->set_column_homogeneous(true);
            grid->set_column_spacing(6);
            grid->set_row_spacing(6);
            const int columns = Preview::pinColumns(pinCount);
            // Fills the grid row by row. With 4 columns, index 5 lands in column 5 % 4 = 1 and row
            // 5 / 4 = 1.
            for (int i = 0; i < pinCount; ++i)
                grid->attach(*Gtk::make_managed<PreviewTile>(shownPins_[static_cast<std::size_t>(i)]), i % columns,
                             i / columns);
            area->append(*grid);
        }
        column_.append(*area);
    }
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(rowSpacing));
    list->set_margin_start(8);
    list->set_margin_end(8);
    list->set_margin_bottom(16);
    list->set_margin_top(static_cast<int>(Preview::tabListTopInset(pinCount > 0, rowPinsAbove_)));
    for (const auto& row : shownRows_) {
        switch (row.kind) {
            case Shown::Kind::tab: list->append(*Gtk::make_managed<PreviewRow>(row)); break;
            case Shown::Kind::group: list->append(*Gtk::make_managed<PreviewGroupHeader>(row)); break;
            case Shown::Kind::newTab: list->append(*newTabLabel()); break;
        }
    }
    column_.append(*list);
}

// Reads the stored values, not the widgets. Group names and the new-tab row are included, grid
// pins are not, and the titles end where the row limit in refresh() cut the list.
std::vector<std::string> ProfileSidebarPreviewView::listTitles() const {
    std::vector<std::string> titles;
    for (const auto& row : shownRows_) titles.push_back(row.title);
    return titles;
}

}  // namespace mirl
