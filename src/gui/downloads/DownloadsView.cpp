/*
 * Builds the downloads page and keeps its cards matched to the manager's list for the window's
 * selected profile. A change of the list or of the profile leads to update(), which reuses rows by
 * download ID, creates the missing ones and drops the rest. clearFinished() only asks the manager
 * to remove items; the rows follow through the list's change signal. rowsByID_ owns the rows, and
 * shownRows_ holds plain pointers to them in display order.
 */
#include "gui/downloads/DownloadsView.h"

#include <giomm/appinfo.h>
#include <giomm/file.h>

#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadManager.h"
#include "core/windows/WindowContext.h"
#include "gui/downloads/DownloadRow.h"
#include "gui/downloads/DownloadStyles.h"
#include "gui/downloads/GtkDownloadDialogs.h"
#include "gui/library/LibraryLayout.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/WidthClamp.h"
#include "platform/DesktopFiles.h"

namespace mirl {

namespace {

// The bar at the top of a library page: its icon and title, and a hairline under it.
Gtk::Widget& libraryHeader(const std::string& title, MirlIcon icon) {
    // These widgets are managed, so the container that takes the returned column owns them all;
    // the caller must append it.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bar->add_css_class("mirl-library-header");
    auto* glyph = Gtk::make_managed<TarnveldIcon>(icon, 18);
    glyph->set_valign(Gtk::Align::CENTER);
    bar->append(*glyph);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->add_css_class("mirl-library-title");
    bar->append(*label);
    column->append(*bar);
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->add_css_class("mirl-library-header-rule");
    column->append(*rule);
    return *column;
}

}  // namespace

DownloadsView::DownloadsView(WindowContext& window, DownloadManager& manager)
    : window_(window), manager_(manager) {
    installDownloadStyles();
    add_css_class("mirl-downloads-page");
    setAccessibleLabel(*this, "downloads");
    set_hexpand(true);
    set_vexpand(true);
    append(libraryHeader("downloads", MirlIcon::download));

    toolbar_.add_css_class("mirl-downloads-toolbar");
    toolbar_.set_margin_top(16);
    profile_.add_css_class("mirl-downloads-profile");
    profile_.set_hexpand(true);
    profile_.set_xalign(0);
    toolbar_.append(profile_);
    clear_.set_label("clear finished");
    clear_.signal_clicked().connect([this] { clearFinished(); });
    toolbar_.append(clear_);
    folder_.set_label("open downloads folder");
    folder_.signal_clicked().connect([this] { openDownloadsFolder(); });
    toolbar_.append(folder_);
    toolbarClamp_ = std::make_unique<WidthClamp>(toolbar_, libraryColumnWidth, libraryColumnPadding);
    append(*toolbarClamp_);
    holdsMembers(*toolbarClamp_);

    empty_.add_css_class("mirl-library-empty");
    empty_.set_margin_top(65);
    empty_.set_margin_bottom(65);
    auto* emptyIcon = Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 34);
    emptyIcon->set_opacity(0.6);
    empty_.append(*emptyIcon);
    auto* emptyTitle = Gtk::make_managed<Gtk::Label>("no downloads");
    emptyTitle->add_css_class("mirl-library-empty-title");
    empty_.append(*emptyTitle);
    auto* emptyMessage = Gtk::make_managed<Gtk::Label>("mirl asks where to save each file.");
    emptyMessage->add_css_class("mirl-library-empty-message");
    emptyMessage->set_justify(Gtk::Justification::CENTER);
    emptyMessage->set_wrap(true);
    empty_.append(*emptyMessage);
    // The empty state stays the first child of list_ even while hidden, because update() places
    // the rows after it.
    list_.append(empty_);
    list_.set_margin_top(libraryColumnPadding);
    list_.set_margin_bottom(libraryColumnPadding);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    listClamp_ = std::make_unique<WidthClamp>(list_, libraryColumnWidth, libraryColumnPadding);
    scroller_.set_child(*listClamp_);
    append(scroller_);

    // Both slots capture this and run the same full update(), so it must cope with being called
    // when nothing relevant changed.
    connections_.push_back(manager_.itemsChanged.connect([this](const DownloadListChange&) { update(); }));
    connections_.push_back(window_.selectedProfileID.changed().connect([this] { update(); }));
    update();
}

DownloadsView::~DownloadsView() {
    tearDown();
}

void DownloadsView::on_map() {
    Gtk::Box::on_map();
    manager_.refreshAvailability();
}

void DownloadsView::update() {
    const Uuid profileID = window_.selectedProfileID.get();
    profile_.set_text(window_.profileRecord(profileID).name);
    // Rows keep their widgets while their downloads stay listed.
    std::map<Uuid, std::unique_ptr<DownloadRow>> kept;
    // Built beside the current members and swapped in at the end, so that what remains in
    // rowsByID_ after the loop is what is no longer listed.
    std::vector<DownloadRow*> shown;
    Gtk::Widget* previous = &empty_;
    for (const auto& item : manager_.items()) {
        if (item->profileID != profileID) continue;
        // Indexing adds a null entry for a download without a row. Moving out an existing row
        // leaves null too, which marks it as still in use.
        auto row = std::move(rowsByID_[item->id]);
        if (!row) row = std::make_unique<DownloadRow>(item, manager_, &window_, true);
        if (!row->get_parent()) list_.append(*row);
        // Each row goes right after the one before it, starting from the empty state: items B, A
        // give the order empty, B, A, whatever it was before. Rows already in the list are moved,
        // not built again.
        list_.reorder_child_after(*row, *previous);
        previous = row.get();
        shown.push_back(row.get());
        kept[item->id] = std::move(row);
    }
    // Entries still holding a row belong to downloads that are gone or of another profile. They
    // must leave the box here, before the assignment below destroys them.
    for (auto& [id, row] : rowsByID_)
        if (row) list_.remove(*row);
    rowsByID_ = std::move(kept);
    shownRows_ = std::move(shown);
    empty_.set_visible(shownRows_.empty());
}

void DownloadsView::clearFinished() {
    const Uuid profileID = window_.selectedProfileID.get();
    // Collected first, since removing an item changes the list the loop would be walking. The
    // shared pointers also keep each item alive while it is passed to remove() by reference.
    std::vector<std::shared_ptr<DownloadItem>> finished;
    for (const auto& item : manager_.items())
        if (item->profileID == profileID && !item->isActive() && item->finished) finished.push_back(item);
    for (const auto& item : finished) manager_.remove(*item);
}

void DownloadsView::openDownloadsFolder() {
    // The desktop's download folder, whatever the preferences name.
    try {
        // Going through a file object escapes the path for the URI: a space becomes %20.
        Gio::AppInfo::launch_default_for_uri(
            Gio::File::create_for_path(GtkDownloadDialogs::downloadFolder().string())->get_uri());
    } catch (const Glib::Error&) {
        // No file manager: nothing happens.
    }
}

}  // namespace mirl
