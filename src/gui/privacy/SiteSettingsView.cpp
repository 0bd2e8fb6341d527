/*
 * Builds a card of GTK rows for one site and keeps them in step with a shared session object,
 * through which the rows read and write the site's settings. The constructor makes the widgets,
 * connects the change signals and calls refresh(), which copies the session, tab and preference
 * state into the widgets; later signals reach refresh() through update_. Edits run the other way,
 * from a row's callback into the session. Clearing data and resetting overrides first pass through
 * a confirmation laid over the rows, and answers that come by callback are guarded by lifetime_.
 */
#include "gui/privacy/SiteSettingsView.h"

#include <gtkmm/separator.h>

#include <cmath>

#include "core/base/Text.h"
#include "core/model/Profile.h"
#include "core/privacy/SiteSettingsRules.h"
#include "core/privacy/window/SiteSettingsSession.h"
#include "core/sites/PublicSuffix.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/tabs/WebNotifications.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/privacy/SiteControls.h"
#include "gui/search/ExternalAppLinkSitePicker.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/sites/WebsiteIcon.h"

namespace mirl {

namespace {

Gtk::Separator* divider() {
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    line->add_css_class("mirl-site-divider");
    return line;
}

void secondary(Gtk::Label& label, const char* sizeClass) {
    label.set_xalign(0);
    label.add_css_class("mirl-site-secondary");
    label.add_css_class(sizeClass);
}

}  // namespace

SiteSettingsView::SiteSettingsView(WindowContext& window, TabStrip& tabs,
                                   std::shared_ptr<SiteSettingsSession> session, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      tabs_(tabs),
      session_(std::move(session)),
      update_([this] { refresh(); }) {
    installStyleSheet("css/privacy.css");
    set_name("site-settings");
    add_css_class("mirl-site-card");
    set_overflow(Gtk::Overflow::HIDDEN);
    buildHeader(std::move(close));
    append(*divider());
    if (session_->hasSiteSections()) {
        buildSections();
    } else {
        // Without site sections the row pointers such as appLinks_ and blocker_ stay null.
        // refresh() and showConfirmation() ask hasSiteSections() again before they use them, so
        // its answer has to stay the same for the life of the card.
        auto* empty = Gtk::make_managed<Gtk::Label>("open a website to manage permissions");
        secondary(*empty, "mirl-site-size12");
        empty->set_margin(12);
        append(*empty);
    }
    // The card shows the session's site in its profile, the tab's connection and the preferences
    // that decide which rows can be used.
    auto schedule = [this] { update_.schedule(); };
    // The tab is null when the window has none selected, and then only its own signals are left
    // out. The connections stay with this tab and are not moved to one selected later; refresh()
    // asks isCurrent() before it reads the selected tab.
    auto tab = window_.selectedTab();
    connections_ = connectSiteSessionChanges(window_, tabs_, tab.get(), schedule);
    connections_.push_back(window_.application.preferencesChanged().connect(schedule));
    if (tab) connections_.push_back(tab->secure.changed().connect(schedule));
    // Run directly so the card has its texts before it is first shown. The cookie count comes
    // after, because its answer calls refresh() too and needs the finished widgets.
    refresh();
    loadCookieCount();
}

// The caller must disconnect the returned connections, as a sigc::connection does not do so when
// destroyed. There are seven with a tab and three without; SiteSettingsView adds the preferences
// and the tab's security state, which makes nine or four.
std::vector<sigc::connection> connectSiteSessionChanges(WindowContext& window, TabStrip& tabs,
                                                        BrowserTab* tab,
                                                        const std::function<void()>& changed) {
    std::vector<sigc::connection> connections{
        window.application.profiles.changed().connect(changed),
        window.selectedProfileID.changed().connect(changed),
        tabs.changes.connect([changed](const TabListChange&) { changed(); })};
    // A new navigation starts with the tab's load.
    if (tab)
        for (auto* published : {&tab->url.changed(), &tab->loading.changed(), &tab->page.changed(),
                                &tab->isDisposed.changed()})
            connections.push_back(published->connect(changed));
    return connections;
}

SiteSettingsView::~SiteSettingsView() {
    // Ended first, so that a guarded callback still under way finds no view to work on. The
    // handlers below capture this, and their signals belong to objects that can outlive the card.
    // captureChange_ is kept apart because it is replaced whenever the page changes.
    lifetime_.end();
    for (auto& connection : connections_) connection.disconnect();
    captureChange_.disconnect();
}

void SiteSettingsView::buildHeader(std::function<void()> close) {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    header->set_margin(12);
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* favicons = window_.application.siteIcons();
    // The site's own icon needs both an address and an icon store. With an address but no store
    // the globe stands in, and with no address the info glyph. That glyph is drawn at 16 but asks
    // for 20 by 20, the website icon's size, so the title doesn't shift.
    if (session_->url && favicons) {
        auto* icon = Gtk::make_managed<WebsiteIcon>(*favicons, window_, 20);
        icon->setAddress(session_->url);
        icon->set_valign(Gtk::Align::CENTER);
        top->append(*icon);
    } else {
        auto* icon = Gtk::make_managed<TarnveldIcon>(session_->url ? MirlIcon::globe : MirlIcon::info, 16);
        icon->add_css_class("mirl-site-secondary");
        icon->set_size_request(20, 20);
        top->append(*icon);
    }
    title_.set_text(siteSettingsTitle(session_->origin));
    title_.set_xalign(0);
    title_.set_hexpand(true);
    title_.set_selectable(true);
    title_.set_single_line_mode(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    // Has to follow set_selectable(), which makes a GTK 4 label focusable. Without this line the
    // title would be a stop for the keyboard focus.
    title_.set_focusable(false);
    title_.add_css_class("mirl-site-title");
    top->append(title_);
    auto* closeButton =
        Gtk::make_managed<IconButton>(MirlIcon::close, "close website settings", 12, std::move(close));
    // The glyph's light automatic weight at 12 drew a faint cross on the card.
    closeButton->iconView().setWeight(500);
    closeButton->set_size_request(20, 20);
    closeButton->set_valign(Gtk::Align::CENTER);
    closeButton->set_tooltip_text("close website settings");
    closeButton->add_css_class("mirl-site-close");
    top->append(*closeButton);
    header->append(*top);

    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    if (session_->url && session_->origin) {
        secondary(connection_, "mirl-site-size11");
        connectionRow_.append(connection_);
        lines->append(connectionRow_);
    }
    secondary(profileLine_, "mirl-site-size10");
    lines->append(profileLine_);
    header->append(*lines);
    append(*header);
}

void SiteSettingsView::buildSections() {
    auto session = session_;
    auto& window = window_;
    // Rows made here go into toggles_, which is how refresh() finds them to read their values
    // again. The section owns the row, so the vector holds plain pointers that are good while the
    // card's widgets exist. The helper captures by reference and must not outlive this method.
    auto toggle = [&](SiteControlSection& section, const std::string& title, std::function<bool()> read,
                      std::function<void(bool)> write) {
        auto* row = Gtk::make_managed<SiteControlToggle>(title, std::move(read), std::move(write));
        toggles_.push_back(row);
        section.add(*row);
        return row;
    };
    // Makes a writer from a pointer to a member, so field(&SiteSettings::camera) sets camera and
    // leaves the rest. The inner lambda refers to value, so updateSiteSetting() has to run it
    // before it returns; the same goes for the other writers here that capture by reference.
    auto field = [session](auto member) {
        return [session, member](const auto& value) {
            session->updateSiteSetting([&](SiteSettings& s) { s.*member = value; });
        };
    };
    auto picker = [&](SiteControlSection& section, const std::string& title,
                      std::function<std::string()> read, std::function<void(const std::string&)> write) {
        auto* row = Gtk::make_managed<SiteControlPicker>(title, std::move(read), std::move(write));
        pickers_.push_back(row);
        section.add(*row);
        return row;
    };

    sections_.set_margin_start(12);
    sections_.set_margin_end(12);
    sections_.set_margin_top(4);
    sections_.set_margin_bottom(12);
    sections_.add_css_class("mirl-site-sections");

    auto* privacy = Gtk::make_managed<SiteControlSection>("privacy");
    // The write ignores the new position and calls toggleBlockerException(), which is told no
    // target state. It must therefore run once for each change made by the user; a second run
    // would turn the exception back.
    blocker_ = toggle(
        *privacy, "block ads and trackers",
        [session] { return blockerExceptionRow(session->profile(), session->host()).on; },
        [session](bool) { session->toggleBlockerException(); });
    blocker_->set_tooltip_text("enable the blocker in privacy settings to use website exceptions");
    passwords_ = toggle(
        *privacy, "offer to save passwords",
        [session] { return shownSiteSettings(session->siteSettings()).savePasswords; },
        [session](bool on) { session->updateSiteSetting([on](SiteSettings& s) { s.savePasswords = on; }); });
    auto* cookies = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    cookies->set_size_request(-1, 26);
    cookies->add_css_class("mirl-site-row");
    auto* cookiesTitle = Gtk::make_managed<Gtk::Label>("cookies");
    cookiesTitle->set_xalign(0);
    cookiesTitle->set_hexpand(true);
    cookieText_.add_css_class("mirl-site-secondary");
    clearButton_.add_css_class("destructive-action");
    clearButton_.add_css_class("mirl-site-small-button");
    clearButton_.set_valign(Gtk::Align::CENTER);
    clearButton_.set_tooltip_text("clear cookies and website data");
    setAccessibleLabel(clearButton_, "clear cookies and website data");
    clearButton_.signal_clicked().connect([this] { requestClearing(); });
    cookies->append(*cookiesTitle);
    cookies->append(cookieText_);
    cookies->append(clearButton_);
    privacy->add(*cookies);
    sections_.append(*privacy);
    sections_.append(*divider());

    auto* permissions = Gtk::make_managed<SiteControlSection>("permissions");
    auto* downloads = toggle(
        *permissions, "allow downloads",
        [session] { return shownSiteSettings(session->siteSettings()).downloads; },
        [session](bool on) { session->updateSiteSetting([on](SiteSettings& s) { s.downloads = on; }); });
    downloads->set_tooltip_text(
        "applies to this exact site. new sites ask first when download prompts are enabled.");
    // This picker has a type of its own and sits in neither list, so refresh() calls it by name.
    // Its value is optional, and an empty policy is stored as empty rather than replaced by a
    // default.
    appLinks_ = Gtk::make_managed<ExternalAppLinkSitePicker>(
        [session] { return session->siteSettings().externalAppLinks; },
        [session](std::optional<ExternalAppLinkPolicy> policy) {
            session->updateSiteSetting([policy](SiteSettings& s) { s.externalAppLinks = policy; });
        });
    permissions->add(*appLinks_);
    picker(
        *permissions, "camera", [session] { return session->siteSettings().camera; },
        field(&SiteSettings::camera));
    picker(
        *permissions, "microphone", [session] { return session->siteSettings().microphone; },
        field(&SiteSettings::microphone));
    picker(
        *permissions, "location", [session] { return shownSiteSettings(session->siteSettings()).location; },
        [session](const std::string& v) {
            session->updateSiteSetting([&](SiteSettings& s) { s.location = v; });
        });
    picker(
        *permissions, "notifications",
        [session] { return shownSiteSettings(session->siteSettings()).notifications; },
        [session](const std::string& v) {
            session->updateSiteSetting([&](SiteSettings& s) { s.notifications = v; });
        });
    // A site may be allowed while nothing on the desktop shows what it sends.
    secondary(notificationsUnavailable_, "mirl-site-size10");
    notificationsUnavailable_.set_wrap(true);
    permissions->add(notificationsUnavailable_);
    // The one row whose write passes true as the second argument of updateSiteSetting(). field()
    // does not pass it, so this writer is spelled out.
    pointerCapture_ = picker(
        *permissions, "pointer capture",
        [session] { return shownSiteSettings(session->siteSettings()).pointerLock; },
        [session](const std::string& v) {
            session->updateSiteSetting([&](SiteSettings& s) { s.pointerLock = v; }, true);
        });
    pointerCapture_->set_tooltip_text(
        "press Escape twice to release the pointer. the system’s camera and microphone permissions still "
        "apply.");
    toggle(
        *permissions, "automatic pop-ups",
        [session] { return shownSiteSettings(session->siteSettings()).automaticPopups; },
        [session](bool on) {
            session->updateSiteSetting([on](SiteSettings& s) { s.automaticPopups = on; });
        });
    permissions->add(captureRows_);
    sections_.append(*permissions);
    sections_.append(*divider());

    auto* prefs = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    prefs->set_margin_top(4);
    auto* zoomRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* zoomTitle = Gtk::make_managed<Gtk::Label>("zoom");
    zoomTitle->set_xalign(0);
    zoomTitle->set_hexpand(true);
    zoomText_.add_css_class("mirl-site-secondary");
    zoomText_.add_css_class("numeric");
    auto* reset = Gtk::make_managed<Gtk::Button>("reset");
    reset->add_css_class("mirl-site-small-button");
    setAccessibleLabel(*reset, "reset zoom");
    reset->signal_clicked().connect([session] { session->resetZoom(); });
    zoomRow->append(*zoomTitle);
    zoomRow->append(zoomText_);
    zoomRow->append(*reset);
    prefs->append(*zoomRow);
    zoom_.set_range(0.5, 3.0);
    zoom_.set_increments(0.1, 0.1);
    zoom_.set_round_digits(1);
    zoom_.set_draw_value(false);
    setAccessibleLabel(zoom_, "website zoom");
    // Connected only after set_range(), which moves the slider from 0 up to 0.5. With the handler
    // in place earlier, opening the card would write that as the site's zoom.
    zoom_.signal_value_changed().connect([this] {
        if (showingZoom_) return;
        // Snaps to tenths, the slider's step, and drops floating-point tails. 1.26 becomes 12.6,
        // then 13, then 1.3.
        session_->setZoom(std::round(zoom_.get_value() * 10) / 10);
        update_.schedule();
    });
    prefs->append(zoom_);
    auto* prefsSection = Gtk::make_managed<SiteControlSection>("");
    prefsSection->title().set_visible(false);
    toggle(
        *prefsSection, "javascript", [session] { return session->siteSettings().javascript; },
        [session](bool on) { session->updateSiteSetting([on](SiteSettings& s) { s.javascript = on; }); });
    // The engine's autoplay policy is public here, so the row is always usable.
    toggle(
        *prefsSection, "autoplay", [session] { return session->siteSettings().autoplay; },
        [session](bool on) { session->updateSiteSetting([on](SiteSettings& s) { s.autoplay = on; }); });
    auto* identity = Gtk::make_managed<SiteControlPicker>(
        "browser identity",
        std::vector<SiteControlPicker::Choice>{{toString(UserAgentMode::desktop), "desktop Safari"},
                                               {toString(UserAgentMode::automatic), "automatic"}},
        [session] { return std::string(toString(session->siteSettings().userAgent)); },
        [session](const std::string& raw) {
            auto mode = userAgentModeFromString(raw);
            if (mode) session->updateSiteSetting([&](SiteSettings& s) { s.userAgent = *mode; });
        });
    // Made without the picker helper because it has its own choices, so it has to be added to the
    // list here. Otherwise refresh() would pass it over.
    pickers_.push_back(identity);
    prefsSection->add(*identity);
    prefs->append(*prefsSection);
    auto* hint = Gtk::make_managed<Gtk::Label>("reload to apply javascript and autoplay changes");
    secondary(*hint, "mirl-site-size10");
    prefs->append(*hint);
    auto* resetAll = Gtk::make_managed<Gtk::Button>("reset website overrides…");
    resetAll->set_halign(Gtk::Align::START);
    resetAll->set_margin_top(6);
    resetAll->add_css_class("mirl-site-small-button");
    resetAll->signal_clicked().connect([this] { requestReset(); });
    prefs->append(*resetAll);
    preferences_.set_label("page preferences");
    preferences_.set_expanded(false);
    preferences_.set_child(*prefs);
    preferences_.add_css_class("mirl-site-disclosure");
    sections_.append(preferences_);

    // Only the rows scroll; the header and footer sit outside and stay in view. With no horizontal
    // scrolling, the card has to be at least as wide as its rows.
    scroll_.set_child(sections_);
    scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll_.set_overlay_scrolling(true);
    scroll_.set_vexpand(true);
    scroll_.add_css_class("mirl-site-scroll");
    scroll_.add_css_class("mirl-site-size12");
    body_.set_child(scroll_);
    body_.set_vexpand(true);

    // The confirmations cover the rows inside the card, which stays open while they ask.
    confirmCard_.add_css_class("mirl-site-confirmation");
    confirmCard_.set_valign(Gtk::Align::CENTER);
    confirmCard_.set_margin(16);
    confirmTitle_.add_css_class("mirl-site-confirmation-title");
    confirmTitle_.set_wrap(true);
    confirmMessage_.set_wrap(true);
    confirmMessage_.set_max_width_chars(36);
    confirmMessage_.add_css_class("mirl-site-size12");
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    cancelButton_.set_label("cancel");
    cancelButton_.signal_clicked().connect([this] { cancelConfirmation(); });
    confirmButton_.add_css_class("destructive-action");
    confirmButton_.signal_clicked().connect([this] { confirm(); });
    buttons->append(cancelButton_);
    buttons->append(confirmButton_);
    confirmCard_.append(confirmTitle_);
    confirmCard_.append(confirmMessage_);
    confirmCard_.append(*buttons);
    confirmCard_.set_visible(false);
    body_.add_overlay(confirmCard_);
    append(body_);

    append(*divider());
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    footer->set_margin_start(12);
    footer->set_margin_end(12);
    footer->set_margin_top(8);
    footer->set_margin_bottom(8);
    auto* scope = Gtk::make_managed<Gtk::Label>("this website · this profile");
    secondary(*scope, "mirl-site-size10");
    scope->set_hexpand(true);
    footer->append(*scope);
    auto* reload = Gtk::make_managed<Gtk::Button>();
    auto* reloadFace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    reloadFace->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::reload, 12));
    reloadFace->append(*Gtk::make_managed<Gtk::Label>("reload"));
    reload->set_child(*reloadFace);
    reload->add_css_class("mirl-site-small-button");
    setAccessibleLabel(*reload, "reload");
    reload->signal_clicked().connect([session] { session->reload(); });
    footer->append(*reload);
    append(*footer);
    (void)window;
}

void SiteSettingsView::refresh() {
    const bool current = session_->isCurrent();
    auto tab = current ? window_.selectedTab() : nullptr;
    const auto label = siteConnectionLabel(session_->url, current, tab && tab->secure.get());
    connection_.set_text(label.text);
    if (session_->url && session_->origin) {
        // connectionIcon_ owns the icon, as it is not a managed widget. The old one is taken out
        // of the row before the pointer lets go of it, and the new one is prepended to stay ahead
        // of the text.
        if (connectionIcon_) connectionRow_.remove(*connectionIcon_);
        auto icon = std::make_unique<TarnveldIcon>(label.locked ? MirlIcon::lock : MirlIcon::insecure, 11);
        icon->add_css_class("mirl-site-secondary");
        connectionRow_.prepend(*icon);
        connectionIcon_ = std::move(icon);
    }
    profileLine_.set_text(siteProfileLine(session_->profile()));
    if (!session_->hasSiteSections()) return;

    for (auto* row : toggles_) row->refresh();
    for (auto* row : pickers_) row->refresh();
    appLinks_->refresh();
    const Profile* profile = session_->profile();
    blocker_->set_sensitive(blockerExceptionRow(profile, session_->host()).enabled);
    passwords_->set_sensitive(window_.application.preferences().savePasswords);
    // A preference that was never set counts as allowed, so the row is locked only by an explicit
    // false.
    pointerCapture_->set_sensitive(window_.application.preferences().allowsPointerCapture.value_or(true));
    auto* notifications = window_.application.webNotifications();
    // Tested from the outside in, so a missing service or notifier ends the test before it is
    // dereferenced. Any of the three conditions shows the note.
    notificationsUnavailable_.set_visible(!notifications || !notifications->notifier ||
                                          !notifications->notifier->available());
    cookieText_.set_text(siteCookieCountText(cookieCount_));
    clearButton_.set_label(clearing_ ? "clearing…" : "clear data…");
    clearButton_.set_sensitive(!clearing_);
    const double zoom = session_->siteSettings().zoom;
    zoomText_.set_text(std::to_string(zoomPercent(zoom)) + "%");
    // A difference within a small margin counts as none, so rounding noise doesn't move the
    // slider. The flag stops the slider's handler from writing back what was just read: a stored
    // 1.25 would otherwise return to the session as 1.3. A zoom outside 0.5 to 3.0 still gets its
    // own figure in the text, with the slider at its end.
    if (std::abs(zoom_.get_value() - zoom) > 0.0001) {
        showingZoom_ = true;
        zoom_.set_value(zoom);
        showingZoom_ = false;
    }
    refreshCaptureRows();
}

void SiteSettingsView::refreshCaptureRows() {
    auto tab = session_->isCurrent() ? window_.selectedTab() : nullptr;
    std::shared_ptr<PageMedia> page = tab ? tab->existingWebView() : nullptr;
    // A page that starts or stops using a device while the panel is open shows it at once.
    if (capturePage_.lock() != page) {
        // The old page's signal is cut before the new one is taken up, so one page at a time can
        // update the card. With no page, capturePage_ is emptied and nothing is followed.
        captureChange_.disconnect();
        capturePage_ = page;
        if (page) captureChange_ = page->captureChanged().connect([this] { update_.schedule(); });
    }
    using State = PageMedia::CaptureState;
    const std::pair<State, State> states{
        page ? page->captureState(PageMedia::CaptureDevice::camera) : State::none,
        page ? page->captureState(PageMedia::CaptureDevice::microphone) : State::none};
    // The rows are made again only when what they say changes.
    if (states == shownCapture_ && captureRevision_ == shownCaptureRevision_) return;
    // captureRevision_ starts at 0 and the shown one at -1, so the first call always gets here.
    // Later a finished button press raises the revision, 0 to 1 for example, which rebuilds the
    // rows even if both states read the same as before.
    shownCapture_ = states;
    shownCaptureRevision_ = captureRevision_;
    while (auto* child = captureRows_.get_first_child()) captureRows_.remove(*child);
    if (!page) return;
    for (auto device : {PageMedia::CaptureDevice::camera, PageMedia::CaptureDevice::microphone}) {
        auto row = captureRow(device, page->captureState(device));
        if (!row) continue;
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line->set_size_request(-1, 26);
        auto* text = Gtk::make_managed<Gtk::Label>(row->text);
        secondary(*text, "mirl-site-size12");
        text->set_hexpand(true);
        auto* button = Gtk::make_managed<Gtk::Button>(row->button);
        button->add_css_class("mirl-site-small-button");
        button->set_valign(Gtk::Align::CENTER);
        setAccessibleLabel(*button, row->button + " " +
                                        (device == PageMedia::CaptureDevice::camera ? "camera" : "microphone"));
        std::weak_ptr<PageMedia> weakPage = page;
        // next is copied out of row, which ends with this pass of the loop. The page is held
        // weakly so that a waiting button doesn't keep it alive.
        button->signal_clicked().connect([this, weakPage, device, next = row->next] {
            auto live = weakPage.lock();
            if (!live || !session_->isCurrent()) return;
            // The answer may come after the card is closed, which the guard covers. Raising the
            // revision forces new rows, so the button offers the step that follows from the state
            // the page now reports.
            live->setCaptureState(device, next, lifetime_.guard([](SiteSettingsView& self) {
                ++self.captureRevision_;
                self.update_.schedule();
            }));
        });
        line->append(*text);
        line->append(*button);
        captureRows_.append(*line);
    }
}

void SiteSettingsView::loadCookieCount() {
    // Guarded because the card can be closed before the count arrives. Until then cookieCount_
    // keeps its earlier value, empty on the first load, and siteCookieCountText() has to cope with
    // that.
    session_->loadCookieCount(lifetime_.guard([](SiteSettingsView& self, std::size_t count) {
        self.cookieCount_ = count;
        self.refresh();
    }));
}

void SiteSettingsView::requestClearing() { showConfirmation(Confirmation::clear); }

void SiteSettingsView::requestReset() { showConfirmation(Confirmation::reset); }

void SiteSettingsView::showConfirmation(Confirmation kind) {
    if (!session_->hasSiteSections()) return;
    confirmation_ = kind;
    const Profile* profile = session_->profile();
    if (kind == Confirmation::clear) {
        const std::string host = asciiLowercased(session_->host().value_or(""));
        // Names the whole site rather than the host: Shop.Example.co.uk becomes shop.example.co.uk
        // and then example.co.uk. A host that is itself a public suffix has no registrable domain,
        // and then the message falls back to the host.
        std::string site = registrableDomain(host, publicSuffixRules());
        confirmTitle_.set_text("clear website data?");
        confirmMessage_.set_text(siteClearDataMessage(site.empty() ? host : site, profile));
        confirmButton_.set_label("clear data");
    } else {
        confirmTitle_.set_text("reset website overrides?");
        confirmMessage_.set_text(siteResetMessage(profile));
        confirmButton_.set_label("reset overrides");
    }
    // The rows are locked so they can't be used under the question, while the footer stays usable.
    // The card has to be visible before its button can take the focus.
    scroll_.set_sensitive(false);
    confirmCard_.set_visible(true);
    confirmButton_.grab_focus();
}

bool SiteSettingsView::confirmationShown() const { return confirmation_ != Confirmation::none; }

void SiteSettingsView::cancelConfirmation() {
    confirmation_ = Confirmation::none;
    confirmCard_.set_visible(false);
    scroll_.set_sensitive(true);
}

void SiteSettingsView::confirm() {
    // Read before cancelConfirmation(), which sets confirmation_ back to none. A call with no
    // question open has the kind none and ends at the return below without doing anything.
    const auto kind = confirmation_;
    cancelConfirmation();
    if (kind == Confirmation::reset) {
        session_->resetOverrides();
        update_.schedule();
        return;
    }
    if (kind != Confirmation::clear || !session_->isCurrent()) return;
    // Set and shown before the session is asked, so that the callback, which sets it back to
    // false, comes last even if it runs at once.
    clearing_ = true;
    refresh();
    session_->clearWebsiteData(lifetime_.guard([](SiteSettingsView& self) {
        // Counted again before the button comes back.
        self.loadCookieCount();
        self.clearing_ = false;
        self.refresh();
    }));
}

}  // namespace mirl
