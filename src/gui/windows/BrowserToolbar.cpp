/*
 * Builds a window's toolbar and keeps it in step with the selected tab and profile. The
 * constructor creates the controls in the order they stand in the bar, then subscribes to the
 * signals of the tab, its page and the profiles. Those signals only schedule a refresh; update()
 * reads the state afresh and sets colours, buttons and address from it. Clicks go the other way:
 * they change the window state or call the tab, without touching the bar's own look.
 */
#include "gui/windows/BrowserToolbar.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include "core/app/BrowserApplication.h"
#include "core/model/BrowserPage.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/window/BackForwardMenu.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/tabs/BackForwardMenu.h"
#include "gui/windows/AddressFeedback.h"
#include "gui/windows/ContentStyles.h"
#include "gui/windows/PerformanceIndicator.h"
#include "gui/windows/SelectedTabChanges.h"

namespace mirl {

BrowserToolbar::BrowserToolbar(BrowserWindowState& state, UserDefaults* defaults)
    : state_(state),
      defaults_(defaults),
      fill_(std::make_unique<ColorFill>()),
      hairline_(std::make_unique<ColorFill>()),
      bar_(Gtk::Orientation::HORIZONTAL, 4),
      addressContent_(Gtk::Orientation::HORIZONTAL, 0),
      addressFace_(Gtk::Orientation::HORIZONTAL, 8) {
    installContentStyles();
    set_name("mirl-toolbar");
    add_css_class("mirl-toolbar");
    set_valign(Gtk::Align::START);
    set_size_request(-1, static_cast<int>(ToolbarRules::height));
    // The fill is the overlay's main child, so it lies beneath the controls and the hairline,
    // which are added as overlays.
    set_child(*fill_);

    leadingSpace_.set_size_request(static_cast<int>(ToolbarRules::leadingSpace), -1);
    bar_.append(leadingSpace_);
    // The indicator needs the resource monitor that only a BrowserApplication makes. With any
    // other application indicator_ stays unset and the bar goes without it.
    if (auto* application = dynamic_cast<BrowserApplication*>(&state_.application)) {
        indicator_ = std::make_unique<PerformanceIndicator>(state_, application->makeResourceMonitor(), defaults);
        bar_.append(*indicator_);
    }
    sidebar_ = std::make_unique<IconButton>(MirlIcon::sidebar, "show sidebar", 16,
                                            [this] { state_.sidebar.sidebarVisible = true; }, defaults);
    bar_.append(*sidebar_);
    // Looks up the selected tab at the time of the click, not now. The buttons below copy this
    // lambda, since the local one ends with the constructor.
    auto navigate = [this](bool backward) { goOneStep(state_.selectedTab().get(), backward); };
    back_ = std::make_unique<IconButton>(MirlIcon::back, "back", 16, [navigate] { navigate(true); }, defaults);
    forward_ = std::make_unique<IconButton>(MirlIcon::forward, "forward", 16, [navigate] { navigate(false); },
                                            defaults);
    reload_ = std::make_unique<IconButton>(MirlIcon::reload, "reload", 16,
                                           [this] {
                                               if (auto tab = state_.selectedTab()) tab->reload();
                                           },
                                           defaults);
    // Stop and reload are separate buttons that share one place in the bar; update() shows one and
    // hides the other.
    stop_ = std::make_unique<IconButton>(MirlIcon::close, "reload", 16,
                                         [this] {
                                             auto tab = state_.selectedTab();
                                             // Without a tab, with a disposed one, or with one
                                             // that has no web view, the click does nothing.
                                             if (!tab || tab->isDisposed.get()) return;
                                             if (auto* page = tab->webView()) page->stop();
                                         },
                                         defaults);
    attachBackForwardMenu(*back_, state_, true);
    attachBackForwardMenu(*forward_, state_, false);
    auto* navigation = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    navigation->append(*back_);
    navigation->append(*forward_);
    navigation->append(*reload_);
    navigation->append(*stop_);
    bar_.append(*navigation);

    // This box, its twin after the address and the address field itself all expand, so they share
    // the spare width: of 300 to spare, each gets 100 if nothing else in the bar expands. The 8
    // keeps a gap when the window is narrow.
    auto* before = Gtk::make_managed<Gtk::Box>();
    before->set_hexpand(true);
    before->set_size_request(8, -1);
    bar_.append(*before);

    // The address field: the site button and the address, which give way to notices.
    security_ = std::make_unique<AddressSecurityButton>(securityIcon_, [this] {
        // The source is set before the visibility, so whoever reacts to the panel opening already
        // finds the right trigger.
        state_.sitePanelController.trigger = SiteSettingsSource::toolbar;
        state_.sitePanelController.visible = !state_.sitePanelController.visible.get();
    }, defaults);
    addressContent_.append(*security_);
    addressLabel_.add_css_class("mirl-address-label");
    addressLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    addressLabel_.set_xalign(0);
    addressLabel_.set_hexpand(true);
    privateBadge_.set_text("private");
    privateBadge_.add_css_class("mirl-private-badge");
    addressFace_.append(addressLabel_);
    addressFace_.append(privateBadge_);
    addressButton_.set_child(addressFace_);
    addressButton_.add_css_class("mirl-address-button");
    addressButton_.set_hexpand(true);
    setAccessibleLabel(addressButton_, "address bar");
    addressButton_.signal_clicked().connect([this] { showOmnibar(); });
    addressContent_.append(addressButton_);
    // The feedback wraps the site button and the address together, so a notice takes the place of
    // both. Activating it opens the omnibar, just as a click on the address does.
    feedback_ = std::make_unique<AddressFeedback>(state_.feedback, addressContent_, [this] { showOmnibar(); }, 12,
                                                  true);
    addressSurface_ = std::make_unique<ColorFill>();
    // The surface colour lies under the feedback, so it stays in place while the content above it
    // gives way to a notice. The hidden overflow clips that movement to the field.
    address_.set_child(*addressSurface_);
    address_.add_overlay(*feedback_);
    address_.add_css_class("mirl-address-field");
    address_.set_overflow(Gtk::Overflow::HIDDEN);
    address_.set_size_request(-1, static_cast<int>(ToolbarRules::addressHeight));
    address_.set_valign(Gtk::Align::CENTER);
    address_.set_hexpand(true);
    bar_.append(address_);

    auto* after = Gtk::make_managed<Gtk::Box>();
    after->set_hexpand(true);
    after->set_size_request(8, -1);
    bar_.append(*after);

    // Both buttons run the same toggle and differ in icon and label; update() decides which one
    // shows.
    favorite_ = std::make_unique<IconButton>(
        MirlIcon::favorite, "bookmark this page", 16, [this] { state_.library.toggleFavorite(); }, defaults);
    unfavorite_ = std::make_unique<IconButton>(
        MirlIcon::favoriteFilled, "remove favorite", 16, [this] { state_.library.toggleFavorite(); },
        defaults);
    bar_.append(*favorite_);
    bar_.append(*unfavorite_);
    newTab_ = std::make_unique<IconButton>(MirlIcon::plus, "new tab", 16, [this] {
        // The profile is read at the click, so the tab opens in the profile selected then.
        state_.openTab(std::nullopt, state_.selectedProfileID.get(), true);
    }, defaults);
    bar_.append(*newTab_);

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("find", [this] {
        // A fresh id changes focusID even when the find bar is already open and visible is true,
        // so a repeated request can still be noticed.
        state_.find.focusID = Uuid::make();
        state_.find.visible = true;
    });
    actions->add_action("history", [this] { state_.openPage(BrowserPage::history); });
    actions->add_action("downloads", [this] { state_.openPage(BrowserPage::downloads); });
    // The group's name is the prefix in the menu entries below: "toolbar.find" reaches the action
    // "find" only while the two match.
    insert_action_group("toolbar", actions);
    auto menu = Gio::Menu::create();
    auto first = Gio::Menu::create();
    first->append("find on page", "toolbar.find");
    menu->append_section(first);
    auto second = Gio::Menu::create();
    second->append("history", "toolbar.history");
    second->append("downloads", "toolbar.downloads");
    menu->append_section(second);
    pageActions_.set_menu_model(menu);
    pageActions_.set_has_frame(false);
    pageActions_.set_icon_name("view-more-symbolic");
    pageActions_.set_tooltip_text("page actions");
    setAccessibleLabel(pageActions_, "page actions");
    pageActions_.set_valign(Gtk::Align::CENTER);
    bar_.append(pageActions_);

    // Empty parts of the bar move the window; a double click there maximises it.
    handle_.set_child(bar_);
    add_overlay(handle_);
    hairline_->set_valign(Gtk::Align::END);
    hairline_->set_vexpand(false);
    hairline_->set_size_request(-1, 1);
    add_overlay(*hairline_);

    // What the bar shows: the selected tab's address, title, load, security and history, its
    // page's colour, and the profile's theme, privacy and favourites.
    auto schedule = [this] {
        if (get_visible()) update_.schedule();
    };
    // The first list holds the tab's own signals and the second those of its web page, so a change
    // of page colour or load refreshes the bar even if the tab's values stay the same.
    selection_ = std::make_unique<SelectedTabChanges>(
        SelectedTabChanges::of(state),
        [](BrowserTab& tab) {
            return SelectedTabChanges::Signals{
                &tab.page.changed(),       &tab.url.changed(),          &tab.title.changed(),
                &tab.readerArticle.changed(), &tab.loading.changed(),   &tab.secure.changed(),
                &tab.canGoBack.changed(),  &tab.canGoForward.changed(), &tab.sleeping.changed()};
        },
        [](WebPage& page) { return SelectedTabChanges::Signals{&page.colorChanged(), &page.loadingChanged()}; },
        schedule);
    for (auto* published : {&state.selectedProfileID.changed(), &state.application.profiles.changed()})
        observers_.push_back(published->connect(schedule));
    // Fills the bar before it is first shown. The dark desktop and reduced transparency count as
    // off until update() is called with other values.
    update(false, false);
}

// A refresh still waiting would run on a destroyed bar, and the observers hold this object through
// schedule, so both are ended here.
BrowserToolbar::~BrowserToolbar() {
    update_.cancel();
    for (auto& observer : observers_) observer.disconnect();
}

// The pointer is good only until update() swaps the button for one with another icon, so fetch it
// again rather than keep it.
Gtk::Widget* BrowserToolbar::siteButton() { return security_.get(); }

void BrowserToolbar::showOmnibar() { state_.showOmnibar(false); }

void BrowserToolbar::update(bool systemDark, bool reduceTransparency) {
    // This call does the work of any refresh still waiting, so that one is dropped.
    update_.cancel();
    systemDark_ = systemDark;
    reduceTransparency_ = reduceTransparency;
    selection_->follow();
    // Taken before the palette is replaced, to tell at the end whether the darkness changed.
    const bool wasDark = palette_.dark;
    auto tab = state_.selectedTab();
    // Stays empty when no tab is selected; the rules below take the empty value and choose the
    // look for that case.
    std::optional<ToolbarRules::TabFacts> facts;
    if (tab) facts = ToolbarRules::facts(*tab);
    const Profile& profile = state_.selectedProfileRecord();
    palette_ = ToolbarRules::palette(
        ToolbarRules::Inputs{facts, profile.privateMode, ToolbarRules::themeColor(profile), systemDark});
    background_ = ToolbarRules::background(palette_, reduceTransparency,
                                           profile.personalization ? profile.personalization->windowTransparency
                                                                   : std::nullopt);
    // With a material the shown colour is painted fully opaque; without one, the base colour
    // carries the opacity itself.
    if (background_.material)
        fill_->setColor(background_.shown(), 1);
    else
        fill_->setColor(background_.base, background_.opacity);
    hairline_->setColor(chromeInk(palette_.dark), 0.06);
    addressSurface_->setColor(palette_.surfaceColor(), reduceTransparency ? 1 : 0.92);
    if (palette_.dark) {
        add_css_class("dark");
        remove_css_class("light");
    } else {
        add_css_class("light");
        remove_css_class("dark");
    }

    // Without a tab both conditions are false, so the two buttons are greyed out.
    back_->set_sensitive(tab && tab->canGoBack.get());
    forward_->set_sensitive(tab && tab->canGoForward.get());
    auto reload = ToolbarRules::reloadButton(facts);
    // One test and its opposite, so exactly one of the pair is visible. Both get the same
    // sensitivity, so it doesn't matter which one shows.
    reload_->set_visible(reload.icon == MirlIcon::reload);
    stop_->set_visible(reload.icon != MirlIcon::reload);
    reload_->set_sensitive(reload.enabled);
    stop_->set_sensitive(reload.enabled);
    // The tab is tested first, because favoriteIndex takes a reference and must not be reached
    // without one.
    auto favorite = ToolbarRules::favoriteButton(facts, tab && state_.library.favoriteIndex(*tab));
    favorite_->set_visible(favorite.icon == MirlIcon::favorite);
    unfavorite_->set_visible(favorite.icon != MirlIcon::favorite);
    favorite_->set_sensitive(favorite.enabled);
    unfavorite_->set_sensitive(favorite.enabled);

    auto icon = ToolbarRules::securityIcon(facts);
    // The icon is fixed when the button is made, so a new icon needs a new button; when it is
    // unchanged the button stays, and with it any pointer from siteButton(). The new one goes in
    // behind the old one before that is removed, which keeps its place before the address. The old
    // button is destroyed last, once it has left the box.
    if (icon != securityIcon_) {
        securityIcon_ = icon;
        auto replacement = std::make_unique<AddressSecurityButton>(icon, [this] {
            state_.sitePanelController.trigger = SiteSettingsSource::toolbar;
            state_.sitePanelController.visible = !state_.sitePanelController.visible.get();
        }, defaults_);
        addressContent_.insert_child_after(*replacement, *security_);
        addressContent_.remove(*security_);
        security_ = std::move(replacement);
    }
    std::string text = ToolbarRules::addressFallback(facts);
    if (tab && tab->url.get()) {
        const auto& url = *tab->url.get();
        // Shows the host, or the whole address if there is none. A web page with a title adds it:
        // host localhost and title Docs give "localhost  Docs". Other pages show no title.
        text = url.host().value_or(url.absoluteString());
        if (tab->page.get() == BrowserPage::web && !tab->title.get().empty()) text += "  " + tab->title.get();
    }
    addressLabel_.set_text(text);
    privateBadge_.set_visible(profile.privateMode);
    // Emitted last and only on a real change, so listeners find the bar already in its new
    // colours.
    if (palette_.dark != wasDark) darknessChanged_.emit();
}

}  // namespace mirl
