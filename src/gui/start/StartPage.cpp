/*
 * Builds the start page once, in layers over its background, and afterwards updates it in place.
 * The buttons and the popovers' closed signals call the model; the model's changed signal runs
 * refresh, which sets the widgets from the model's snapshot, the profile's data, and its state,
 * such as edit mode, open popovers and the widget hidden last. A button therefore never opens a
 * popover itself. The background picture has a path of its own: refresh asks the loader for it,
 * and a callback hands it over when loading ends later. The constructor makes all the parts before
 * its first refresh, since that call uses them without null checks.
 */
#include "gui/start/StartPage.h"

#include <gtkmm/dropcontrollermotion.h>

#include "core/model/Profile.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartCustomizer.h"
#include "gui/start/StartPageBackground.h"
#include "gui/start/StartWidgetDragHandle.h"
#include "gui/start/StartWidgetGallery.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

StartPage::StartPage(BrowserWindowState& window, bool editing)
    : window_(window),
      actions_(windowActions(window)),
      model_(window, {.sidebarPresented = [&window] { return window.sidebar.sidebarPresented.get(); }},
             window.application.environment().mainQueue, editing),
      background_(std::make_unique<StartPageBackground>(window)),
      backgroundLoader_(sharedStartBackgroundCache(window)) {
    installStyleSheet("css/start.css");
    set_name("start-page");
    add_css_class("mirl-start-page");
    add_css_class("light");
    set_hexpand(true);
    set_vexpand(true);
    // The overlay takes its size from this main child; the scroller and the notice are added later
    // and drawn over it in that order.
    set_child(*background_);

    // The toolbar: whose page this is, then the edit controls.
    toolbar_.add_css_class("mirl-start-toolbar");
    profileName_.set_single_line_mode(true);
    profileName_.add_css_class("mirl-start-profile-name");
    privateBadge_.add_css_class("dim-label");
    profileIcon_.set_valign(Gtk::Align::CENTER);
    // The icon centres its face by expanding it; the toolbar keeps its own widths and height.
    profileIcon_.set_hexpand(false);
    profileIcon_.set_vexpand(false);
    toolbar_.append(profileIcon_);
    toolbar_.append(profileName_);
    toolbar_.append(privateBadge_);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    // The gap takes up the spare width and so pushes the edit controls to the far end; it stays at
    // least 12 wide when the toolbar is narrow.
    gap->set_hexpand(true);
    gap->set_size_request(12, -1);
    toolbar_.append(*gap);

    auto* addFace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    addFace->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::plus, 12));
    addFace->append(*Gtk::make_managed<Gtk::Label>("add widget"));
    addWidget_.set_child(*addFace);
    setAccessibleLabel(addWidget_, "add widget");
    addWidget_.signal_clicked().connect([this] { model_.setGallery(true); });
    appearance_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::settings, 16));
    appearance_.set_tooltip_text("start-page appearance");
    setAccessibleLabel(appearance_, "start-page appearance");
    appearance_.signal_clicked().connect([this] { model_.setAppearance(true); });
    tidy_.set_label("tidy widgets");
    setAccessibleLabel(tidy_, "tidy widgets");
    tidy_.signal_clicked().connect([this] { model_.tidyWidgets(); });
    for (auto* button : {&addWidget_, &appearance_, &tidy_}) {
        button->add_css_class("mirl-start-tool");
        editButtons_.append(*button);
    }
    toolbar_.append(editButtons_);
    editButton_.add_css_class("mirl-start-tool");
    editIcon_ = std::make_unique<TarnveldIcon>(MirlIcon::settings, 14);
    editFace_.append(*editIcon_);
    editFace_.append(editLabel_);
    editButton_.set_child(editFace_);
    editButton_.signal_clicked().connect([this] { model_.toggleEditing(); });
    toolbar_.append(editButton_);
    column_.append(toolbar_);

    // The empty state.
    empty_.set_margin(40);
    empty_.set_halign(Gtk::Align::CENTER);
    auto* plus = Gtk::make_managed<TarnveldIcon>(MirlIcon::plus, 28);
    plus->add_css_class("dim-label");
    empty_.append(*plus);
    auto* noWidgets = Gtk::make_managed<Gtk::Label>("no widgets");
    noWidgets->add_css_class("mirl-start-empty-title");
    empty_.append(*noWidgets);
    auto* addOne = Gtk::make_managed<Gtk::Button>("add a widget");
    // Unlike the toolbar's add button, this one can be pressed outside edit mode, because the
    // empty state depends on the visible widgets and not on the mode.
    addOne->signal_clicked().connect([this] { model_.openGallery(); });
    empty_.append(*addOne);
    column_.append(empty_);

    // The grid receives the page while the page is still being built: gallery_ and customizer_ are
    // null at this point, so the grid's constructor must not reach for them.
    grid_ = std::make_unique<StartWidgetGrid>(*this);
    column_.append(*grid_);

    hint_.set_text(startEditHint);
    hint_.set_halign(Gtk::Align::START);
    hint_.add_css_class("mirl-start-hint");
    hint_.add_css_class("dim-label");
    column_.append(hint_);
    privateNotice_.set_text(startPrivateNotice);
    privateNotice_.set_halign(Gtk::Align::START);
    privateNotice_.add_css_class("caption");
    privateNotice_.add_css_class("dim-label");
    column_.append(privateNotice_);

    column_.set_margin_bottom(32);
    clamp_ = std::make_unique<WidthClamp>(column_, static_cast<int>(startPageContentLimit), 32);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(*clamp_);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    add_overlay(scroller_);

    // The notice of the widget hidden last, at the bottom edge.
    notice_.add_css_class("mirl-start-notice");
    notice_.set_halign(Gtk::Align::CENTER);
    notice_.set_valign(Gtk::Align::END);
    notice_.set_margin(16);
    notice_.append(noticeText_);
    auto* undo = Gtk::make_managed<Gtk::Button>("undo");
    undo->signal_clicked().connect([this] {
        // The id is read at the click, so one button serves whichever widget was hidden last. It
        // is a copy, which stays valid if undoHide clears the model's own.
        if (auto id = model_.state().hiddenWidget) model_.undoHide(*id);
    });
    notice_.append(*undo);
    auto* dismiss = Gtk::make_managed<Gtk::Button>();
    dismiss->set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 10));
    dismiss->add_css_class("flat");
    setAccessibleLabel(*dismiss, "dismiss");
    dismiss->signal_clicked().connect([this] { model_.dismissHiddenNotice(); });
    notice_.append(*dismiss);
    add_overlay(notice_);

    gallery_ = std::make_unique<StartWidgetGallery>(*this);
    galleryPopover_.set_child(*gallery_);
    // set_parent ties a popover to its button by hand, outside any container, so the destructor
    // has to unparent it.
    galleryPopover_.set_parent(addWidget_);
    // A popover can also close by Escape or a click outside. Without telling the model,
    // state.gallery would stay true and the next refresh would open the gallery again.
    galleryPopover_.signal_closed().connect([this] { model_.setGallery(false); });
    customizer_ = std::make_unique<StartCustomizer>(window);
    customizerPopover_.set_child(*customizer_);
    customizerPopover_.set_parent(appearance_);
    customizerPopover_.signal_closed().connect([this] { model_.setAppearance(false); });

    // Wayland tells no global pointer position: the page follows a widget drag itself.
    auto motion = Gtk::DropControllerMotion::create();
    motion->signal_motion().connect([this](double x, double y) {
        startWidgetDragPointer(*this, StartPoint{x, y});
    });
    // A pointer may enter and then rest, so the position is taken on entry too and not just on the
    // first motion.
    motion->signal_enter().connect([this](double x, double y) {
        startWidgetDragPointer(*this, StartPoint{x, y});
    });
    motion->signal_leave().connect([this] { startWidgetDragPointer(*this, std::nullopt); });
    add_controller(motion);
    attachStartWidgetDropTarget(*grid_, *this);

    changed_ = model_.changed.connect([this] { refresh(); });
    // The first fill. It has to stay behind the creation of grid_, gallery_ and customizer_, which
    // refresh dereferences.
    refresh();
}

StartPage::~StartPage() {
    // Goes first: closing a popover calls the model, and a change signalled from there must not
    // run refresh on a page being taken down.
    changed_.disconnect();
    galleryPopover_.unparent();
    customizerPopover_.unparent();
}

BrowserWindowState& StartPage::window() { return window_; }

WindowContext& StartPage::context() { return model_.window(); }

WindowLibrary& StartPage::library() { return window_.library; }

void StartPage::setDark(bool dark) {
    // The constructor starts the page as light and each change swaps the two classes, so testing
    // for dark alone tells the current scheme.
    if (dark == has_css_class("dark")) return;
    // The page's own scheme, whatever the toolkit's theme is: its text on the page's ground
    // takes the ink of the page, not the theme's.
    add_css_class(dark ? "dark" : "light");
    remove_css_class(dark ? "light" : "dark");
    background_->refresh();
}

void StartPage::refreshToolbar() {
    const auto& snapshot = model_.snapshot();
    const auto& state = model_.state();
    auto header = startProfileHeader(snapshot);
    // The icon is made again only when the profile's emoji or picture changed.
    if (!profileIconShown_ || profileIconShown_->first != snapshot.emoji ||
        profileIconShown_->second != snapshot.customIconPNG) {
        // Empty before the first refresh, so the icon is made then in any case; afterwards this
        // pair is the key that decides on a rebuild.
        profileIconShown_.emplace(snapshot.emoji, snapshot.customIconPNG);
        while (auto* child = profileIcon_.get_first_child()) profileIcon_.remove(*child);
        // A throwaway profile that carries just the two fields of the key above. If the icon is to
        // show another field, that field has to go into this profile and into the key.
        Profile face;
        face.emoji = snapshot.emoji;
        face.customIconPNG = snapshot.customIconPNG;
        profileIcon_.append(*Gtk::make_managed<ProfileIcon>(face, 16));
    }
    profileName_.set_text(header.title);
    privateBadge_.set_text(header.badge.value_or(""));
    privateBadge_.set_visible(header.badge.has_value());
    editButtons_.set_visible(state.editing);
    tidy_.set_sensitive(canTidyWidgets(snapshot.personalization));
    // What follows runs when the mode changes, and once on the first refresh while editShown_ is
    // empty. Anything that must follow each refresh belongs above this line.
    if (editShown_ == state.editing) return;
    editShown_ = state.editing;
    auto edit = startEditButton(state.editing);
    editLabel_.set_text(edit.label);
    editIcon_->setIcon(state.editing ? MirlIcon::check : MirlIcon::settings);
    editButton_.set_tooltip_text(edit.help);
    setAccessibleLabel(editButton_, edit.help);
}

void StartPage::refreshNotice() {
    const auto& hidden = model_.state().hiddenWidget;
    notice_.set_visible(hidden.has_value());
    if (hidden) noticeText_.set_text(hiddenNoticeText(*hidden));
}

void StartPage::loadBackground() {
    const auto& snapshot = model_.snapshot();
    std::optional<std::filesystem::path> path;
    if (!snapshot.privateMode)
        path = startBackgroundPath(snapshot.personalization.background,
                                   window().application.environment().paths.dataDirectory());
    // The picture is fetched twice: right below for whatever the loader holds now, and in this
    // callback once a load ends. setPicture ignores a picture it already has, so the repeat does
    // not cause a redraw. A private profile hands over no path at all.
    backgroundLoader_.load(path, lifetime_.guard([](StartPage& page) {
        page.background_->setPicture(page.backgroundLoader_.picture());
    }));
    background_->setPicture(backgroundLoader_.picture());
}

void StartPage::refresh() {
    const auto& snapshot = model_.snapshot();
    const auto& state = model_.state();
    // Comes before the popovers below: it shows or hides editButtons_, which holds the parent
    // buttons of both, and a popover cannot appear on a hidden parent.
    refreshToolbar();
    empty_.set_visible(visibleWidgets(snapshot.personalization).empty());
    hint_.set_visible(state.editing);
    privateNotice_.set_visible(snapshot.privateMode);
    column_.set_margin_top(snapshot.sidebarPresented ? 40 : 24);
    refreshNotice();
    grid_->refresh();
    gallery_->refresh();
    // The wanted state is compared with the visible one, so a refresh while the gallery is open
    // leaves it alone. Its content was refreshed just before and is current when it appears.
    if (state.gallery && !galleryPopover_.get_visible())
        galleryPopover_.popup();
    else if (!state.gallery && galleryPopover_.get_visible())
        galleryPopover_.popdown();
    customizer_->refresh();
    // Editing is required as well, since the appearance button is hidden outside edit mode.
    // Leaving that mode closes the popover, and its closed handler then clears the appearance
    // flag, so it does not reopen by itself when editing starts again.
    if (state.appearance && state.editing && !customizerPopover_.get_visible())
        customizerPopover_.popup();
    else if ((!state.appearance || !state.editing) && customizerPopover_.get_visible())
        customizerPopover_.popdown();
    loadBackground();
    setDark(windowDrawsDark(window()));
    // setDark returns early when the scheme is unchanged, yet the profile's colours may have
    // changed within it, so the background is refreshed here regardless.
    background_->refresh();
}

}  // namespace mirl
