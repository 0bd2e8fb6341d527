/*
 * Builds the settings pane for websites: the selected profile's saved decisions as a searchable
 * list of rows that open, the external application links, and the interaction switches shared by
 * all profiles. The search text and the set of open rows live in SettingsRoot; the controls change
 * them there, and the pane's listener answers with a refresh that brings the widgets in line.
 * showRows rebuilds the rows when the list of origins changes and otherwise refreshes those it
 * has. A row reads and writes its decisions through its own SavedWebsiteSettings, and asks before
 * it resets or clears anything. Where showing a stored value could look like a user's edit, a
 * showing_ flag tells the two apart.
 */
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/scale.h>
#include <gtkmm/separator.h>

#include <cmath>

#include "core/base/Lifetime.h"
#include "core/base/SiteOriginKey.h"
#include "core/privacy/SiteSettingsRules.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/settings/SavedWebsiteSettings.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/settings/SettingsSearchResult.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/privacy/SiteControls.h"
#include "gui/search/ExternalAppLinkSitePicker.h"
#include "gui/search/ExternalAppLinksSection.h"
#include "gui/settings/SettingsControls.h"
#include "gui/settings/SettingsPane.h"
#include "gui/sites/WebsiteIcon.h"

namespace mirl {

namespace {

// One saved website: its icon, address and what differs from the defaults, and, open, every
// decision of the window's profile for it with its two destructive actions.
class SavedWebsiteSettingsRow : public Gtk::Box {
public:
    // Builds all the controls at once, even for a closed row; refresh then hides or shows them.
    // Each control gets a function that reads its value and one that writes it, so no copy of the
    // settings is kept in the row.
    SavedWebsiteSettingsRow(WindowContext& window, SettingsRoot& root, std::string origin)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 4),
          window_(window),
          root_(root),
          origin_(std::move(origin)),
          site_(window, origin_) {
        // The settings view finds widgets by name, so the origin serves as this row's anchor.
        set_name(origin_);
        add_css_class("mirl-saved-website");
        set_margin_start(16);
        set_margin_end(16);
        set_margin_top(4);
        set_margin_bottom(4);
        auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        if (auto* favicons = window_.application.siteIcons()) {
            auto* icon = Gtk::make_managed<WebsiteIcon>(*favicons, window_, 16, WebsiteIconPlace::listRow);
            icon->setAddress(Url::parse(origin_));
            icon->set_valign(Gtk::Align::CENTER);
            face->append(*icon);
        }
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        title_.set_text(siteKeyDisplayForm(origin_));
        title_.set_xalign(0);
        title_.add_css_class("mirl-saved-website-title");
        summary_.set_xalign(0);
        summary_.add_css_class("mirl-settings-caption");
        line->append(title_);
        line->append(summary_);
        face->append(*line);
        disclosure_.set_child(*face);
        disclosure_.add_css_class("flat");
        disclosure_.add_css_class("mirl-saved-website-line");
        setHelpText(disclosure_, siteKeyDisplayForm(origin_));
        // The click changes the root's state and nothing here. The pane hears of the change and
        // refreshes the rows, which then show or hide their controls.
        disclosure_.signal_clicked().connect(
            [this] { root_.setWebsiteExpanded(origin_, !root_.state().expandedWebsites.contains(origin_)); });
        append(disclosure_);

        controls_.set_orientation(Gtk::Orientation::VERTICAL);
        controls_.set_spacing(4);
        controls_.set_margin_top(10);
        header("privacy");
        // Kept in a member, as are the password and pointer capture rows, because refresh also has
        // to set whether it can be used.
        blocker_ = addToggle(
            "block ads and trackers", [this] { return site_.blocksContent(); },
            [this](bool on) { site_.setBlocksContent(on); });
        passwords_ = addToggle(
            "offer to save passwords",
            [this] { return shownSiteSettings(site_.siteSettings()).savePasswords; },
            [this](bool on) { site_.write([on](SiteSettings& s) { s.savePasswords = on; }); });
        divider();
        header("permissions");
        addToggle(
            "allow downloads", [this] { return shownSiteSettings(site_.siteSettings()).downloads; },
            [this](bool on) { site_.write([on](SiteSettings& s) { s.downloads = on; }); });
        appLinks_ = Gtk::make_managed<ExternalAppLinkSitePicker>(
            [this] { return site_.siteSettings().externalAppLinks; },
            [this](std::optional<ExternalAppLinkPolicy> policy) {
                site_.write([policy](SiteSettings& s) { s.externalAppLinks = policy; });
            });
        controls_.append(*appLinks_);
        // The edit holds `v` by reference, which is valid only during this callback, so the
        // pickers count on write applying the edit before it returns.
        addPicker(
            "camera", [this] { return site_.siteSettings().camera; },
            [this](const std::string& v) { site_.write([&](SiteSettings& s) { s.camera = v; }); });
        addPicker(
            "microphone", [this] { return site_.siteSettings().microphone; },
            [this](const std::string& v) { site_.write([&](SiteSettings& s) { s.microphone = v; }); });
        addPicker(
            "location", [this] { return shownSiteSettings(site_.siteSettings()).location; },
            [this](const std::string& v) { site_.write([&](SiteSettings& s) { s.location = v; }); });
        addPicker(
            "notifications", [this] { return shownSiteSettings(site_.siteSettings()).notifications; },
            [this](const std::string& v) { site_.write([&](SiteSettings& s) { s.notifications = v; }); });
        pointerCapture_ = addPicker(
            "pointer capture", [this] { return shownSiteSettings(site_.siteSettings()).pointerLock; },
            [this](const std::string& v) { site_.write([&](SiteSettings& s) { s.pointerLock = v; }); });
        addToggle(
            "automatic pop-ups", [this] { return shownSiteSettings(site_.siteSettings()).automaticPopups; },
            [this](bool on) { site_.write([on](SiteSettings& s) { s.automaticPopups = on; }); });
        divider();
        header("page preferences");
        auto* zoomLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* zoomTitle = Gtk::make_managed<Gtk::Label>("zoom");
        zoomTitle->set_xalign(0);
        zoomTitle->set_hexpand(true);
        zoomValue_.add_css_class("mirl-settings-caption");
        zoomValue_.add_css_class("numeric");
        auto* reset = Gtk::make_managed<Gtk::Button>("reset");
        reset->add_css_class("flat");
        setHelpText(*reset, "reset zoom");
        // Writes the default of 1.0 to the settings and does not touch the slider, which takes its
        // value from refresh.
        reset->signal_clicked().connect([this] { site_.write([](SiteSettings& s) { s.zoom = 1.0; }); });
        zoomLine->append(*zoomTitle);
        zoomLine->append(zoomValue_);
        zoomLine->append(*reset);
        controls_.append(*zoomLine);
        // The slider runs from 50% to 300% in steps of ten points.
        zoom_.set_range(0.5, 3.0);
        zoom_.set_increments(0.1, 0.1);
        zoom_.set_round_digits(1);
        zoom_.set_draw_value(false);
        setHelpText(zoom_, "website zoom");
        zoom_.signal_value_changed().connect([this] {
            // refresh moves the slider too, and that must not count as a choice: a stored zoom of
            // 1.25 would be written back as 1.3 just by being shown.
            if (showing_) return;
            // Rounded to a tenth so that a drag stores a clean step: 1.2345 becomes 12.345, then
            // 12, then 1.2.
            const double value = std::round(zoom_.get_value() * 10) / 10;
            site_.write([value](SiteSettings& s) { s.zoom = value; });
        });
        controls_.append(zoom_);
        addToggle(
            "javascript", [this] { return site_.siteSettings().javascript; },
            [this](bool on) { site_.write([on](SiteSettings& s) { s.javascript = on; }); });
        // The engine's autoplay policy is public here: the row is always usable.
        addToggle(
            "autoplay", [this] { return site_.siteSettings().autoplay; },
            [this](bool on) { site_.write([on](SiteSettings& s) { s.autoplay = on; }); });
        auto* identity = Gtk::make_managed<SiteControlPicker>(
            "browser identity",
            std::vector<SiteControlPicker::Choice>{{toString(UserAgentMode::desktop), "desktop Safari"},
                                                   {toString(UserAgentMode::automatic), "automatic"}},
            [this] { return std::string(toString(site_.siteSettings().userAgent)); },
            [this](const std::string& raw) {
                // A name that matches no mode is ignored and the stored identity stays.
                if (auto mode = userAgentModeFromString(raw))
                    site_.write([&](SiteSettings& s) { s.userAgent = *mode; });
            });
        // Made without addPicker, since its choices are its own, so it has to be added by hand to
        // the pickers that refresh walks.
        pickers_.push_back(identity);
        controls_.append(*identity);
        auto* hint = Gtk::make_managed<Gtk::Label>("reload to apply javascript, autoplay and pop-up changes");
        hint->set_xalign(0);
        hint->add_css_class("mirl-settings-caption");
        controls_.append(*hint);
        controls_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
        auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* forget = Gtk::make_managed<Gtk::Button>("reset website overrides…");
        forget->add_css_class("destructive-action");
        setHelpText(*forget, "reset website overrides for " + siteKeyDisplayForm(origin_));
        forget->signal_clicked().connect([this] { ask(false); });
        actions->append(*forget);
        auto* space = Gtk::make_managed<Gtk::Box>();
        space->set_hexpand(true);
        actions->append(*space);
        clear_ = Gtk::make_managed<SettingsActionButton>(
            "clear website data…", [this] { ask(true); }, true);
        setHelpText(clear_->button(), "clear website data for " + siteKeyDisplayForm(origin_));
        actions->append(*clear_);
        controls_.append(*actions);
        append(controls_);
        // Comes last because refresh uses the pointers to the controls made above without checking
        // them.
        refresh();
    }
    ~SavedWebsiteSettingsRow() override {
        // The guarded callbacks are ended before the alert is dismissed, so an answer caused by
        // the dismissal cannot reach a row that is being destroyed.
        lifetime_.end();
        if (alert_) alert_->dismiss();
    }

    const std::string& origin() const { return origin_; }
    Gtk::Box& controls() { return controls_; }
    DestructiveAlert* confirmation() { return alert_; }
    bool clearing() const { return clearing_; }

    // Brings the whole row in line with the stored decisions and the shared preferences. It runs
    // at the end of construction, on each pass of showRows, and when a clear starts and ends.
    void refresh() {
        const auto& profile = window_.selectedProfileRecord();
        // The selected profile may have no decisions for this origin, for example when a clear
        // ends after the window moved to another profile. The row then keeps what it last showed.
        if (!profile.siteSettings || !profile.siteSettings->contains(origin_)) return;
        const auto settings = site_.siteSettings();
        const auto summary = savedWebsiteSummary(settings);
        summary_.set_text(summary);
        summary_.set_visible(!summary.empty());
        // Whether the row is open is kept in the root, so a row that is rebuilt comes back open.
        controls_.set_visible(root_.state().expandedWebsites.contains(origin_));
        for (auto* toggle : toggles_) toggle->refresh();
        for (auto* picker : pickers_) picker->refresh();
        appLinks_->refresh();
        // These three rows depend on a switch outside the website: with the blocker, password
        // saving or pointer capture off in general, the website's own choice is still shown but
        // cannot be changed. A pointer capture preference that was never set counts as allowed.
        blocker_->set_sensitive(site_.blockerEnabled());
        const auto& preferences = window_.application.preferences();
        passwords_->set_sensitive(preferences.savePasswords);
        pointerCapture_->set_sensitive(preferences.allowsPointerCapture.value_or(true));
        // set_value emits the same signal as a drag, so the flag has to surround it.
        showing_ = true;
        zoom_.set_value(settings.zoom);
        showing_ = false;
        zoomValue_.set_text(std::to_string(zoomPercent(settings.zoom)) + "%");
        // Busy tells that this row is clearing; disabled tells that the selected profile is among
        // the application's busy ones, whichever row or window caused it.
        clear_->setBusy(clearing_);
        clear_->setDisabled(window_.application.busyProfileIDs->count(window_.selectedProfileID.get()) > 0);
    }

private:
    void header(const std::string& title) {
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_xalign(0);
        label->add_css_class("mirl-saved-website-header");
        controls_.append(*label);
    }
    void divider() {
        auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
        line->set_margin_top(8);
        line->set_margin_bottom(8);
        controls_.append(*line);
    }
    // The row belongs to controls_ as a managed child; the pointers in toggles_ and the returned
    // one are for refreshing it and live as long as controls_ keeps it.
    SiteControlToggle* addToggle(const std::string& label, std::function<bool()> read,
                                 std::function<void(bool)> write) {
        auto* row = Gtk::make_managed<SiteControlToggle>(label, std::move(read), std::move(write));
        toggles_.push_back(row);
        controls_.append(*row);
        return row;
    }
    SiteControlPicker* addPicker(const std::string& label, std::function<std::string()> read,
                                 std::function<void(const std::string&)> write) {
        auto* row = Gtk::make_managed<SiteControlPicker>(label, std::move(read), std::move(write));
        pickers_.push_back(row);
        controls_.append(*row);
        return row;
    }
    // Asks before clearing or resetting, for the profile the window shows now.
    void ask(bool clearing) {
        // One question at a time: a second click while an alert is open does nothing.
        if (alert_) return;
        // Remembered now because the window can move to another profile before the answer comes,
        // while the question names this one.
        actionProfileID_ = window_.selectedProfileID.get();
        const std::string name = window_.selectedProfileRecord().name;
        DestructiveAlert::AlertTexts texts{
            clearing ? "clear website data?" : "reset website overrides?",
            clearing
                ? savedWebsiteClearMessage(name)
                : "This restores default permissions and page preferences for this website in " + name + ".",
            {clearing ? "clear data" : "reset overrides", "cancel"},
            0,
            1,
            std::nullopt};
        alert_ = DestructiveAlert::presentAlert(
            dynamic_cast<Gtk::Window*>(get_root()), texts,
            lifetime_.guard([clearing](SavedWebsiteSettingsRow& self, int response) {
                // Forgotten before anything else, so the row can ask again and its destructor does
                // not dismiss an alert that has been answered.
                self.alert_ = nullptr;
                // Any response other than 1000 leaves the website as it is.
                if (response != 1000) return;
                // The two actions treat a change of profile differently. Clearing is handed the
                // remembered profile and goes ahead for it. Resetting takes no profile, so it runs
                // only if the window still shows the one the question named.
                if (clearing)
                    self.clearWebsiteData();
                else if (self.actionProfileID_ == self.window_.selectedProfileID.get())
                    self.site_.resetOverrides();
            }));
    }
    void clearWebsiteData() {
        // Needs the profile remembered by ask, and lets one clear run at a time for this row.
        if (!actionProfileID_ || clearing_) return;
        // Set before the clear is started, so the button shows it at once, and a completion that
        // came immediately would still be the last to change the flag.
        clearing_ = true;
        refresh();
        // The clear may end after the row has been removed from the list, so its completion goes
        // through the guard.
        site_.clearWebsiteData(*actionProfileID_, lifetime_.guard([](SavedWebsiteSettingsRow& self) {
            self.clearing_ = false;
            self.refresh();
        }));
    }

    WindowContext& window_;
    SettingsRoot& root_;
    // Must stay declared before site_, which is constructed from this member after the
    // constructor's parameter has been moved from.
    std::string origin_;
    SavedWebsiteSettings site_;
    Gtk::Button disclosure_;
    Gtk::Label title_, summary_, zoomValue_;
    Gtk::Box controls_;
    std::vector<SiteControlToggle*> toggles_;
    std::vector<SiteControlPicker*> pickers_;
    SiteControlToggle* blocker_ = nullptr;
    SiteControlToggle* passwords_ = nullptr;
    SiteControlPicker* pointerCapture_ = nullptr;
    ExternalAppLinkSitePicker* appLinks_ = nullptr;
    SettingsActionButton* clear_ = nullptr;
    Gtk::Scale zoom_;
    // True while refresh sets the slider, so that its signal is not taken for a user's change.
    bool showing_ = false;
    bool clearing_ = false;
    // The profile of the last question asked. It is not cleared after the answer; the next
    // question replaces it.
    std::optional<Uuid> actionProfileID_;
    // Set while an alert waits for its answer, null otherwise.
    DestructiveAlert* alert_ = nullptr;
    Lifetime<SavedWebsiteSettingsRow> lifetime_{this};
};

// The current profile's saved website decisions, the applications links open, and the
// website interactions every profile shares.
class WebsitesPane : public SettingsPane {
public:
    WebsitesPane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        // The title is left empty because it carries the profile's name, which each refresh fills
        // in.
        auto& saved = group("");
        saved.set_name("websites");
        auto* filter = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        filter->add_css_class("mirl-settings-search");
        filter_.set_placeholder_text("search saved websites");
        filter_.set_hexpand(true);
        filter_.set_has_frame(false);
        filter_.set_name("website-search");
        setHelpText(filter_, "search saved websites");
        clear_.set_icon_name("window-close-symbolic");
        clear_.add_css_class("flat");
        setHelpText(clear_, "clear website search");
        // Clears the text in the root rather than in the field; the refresh that follows empties
        // the field and hides this button.
        clear_.signal_clicked().connect([this] { this->root().setWebsiteSearch(""); });
        filter->append(filter_);
        filter->append(clear_);
        saved.add(*filter);
        filter_.signal_changed().connect([this] {
            // Text that showRows puts in the field came from the root and is not sent back to it.
            if (!showing_) this->root().setWebsiteSearch(filter_.get_text());
        });
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [this](guint key, guint, Gdk::ModifierType) {
                // Escape is taken only while there is text to clear. The first press empties the
                // search, and the next one goes on to whatever else handles the key.
                if (key != GDK_KEY_Escape || filter_.get_text().empty()) return false;
                this->root().setWebsiteSearch("");
                return true;
            },
            false);
        filter_.add_controller(keys);
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this] {
            // When the state already says the field is focused, the focus came from there or has
            // been reported, and telling the root again would be needless.
            if (!this->root().state().websiteSearchFocused) this->root().focusWebsiteSearch();
        });
        filter_.add_controller(focus);
        empty_.set_xalign(0);
        settingsCaption(empty_);
        saved.add(empty_);
        rows_.set_orientation(Gtk::Orientation::VERTICAL);
        rows_.set_spacing(2);
        saved.add(rows_);
        saved.addCaption("the system’s permissions remain authoritative for camera and microphone access.");
        // The profile can be renamed or switched while the pane is open, so both the title and the
        // rows are read anew each time.
        onRefresh([this, &saved] {
            const auto& profile = this->window().selectedProfileRecord();
            saved.header().set_text(profile.name + " · saved website decisions");
            saved.header().set_visible(true);
            showRows();
        });

        // A section of its own with its own heading, so it is appended to the pane directly and
        // not to a group.
        appLinks_ = Gtk::make_managed<ExternalAppLinksSection>(window);
        appLinks_->set_name("external-app-links");
        append(*appLinks_);

        auto& interaction = group("website interaction · all profiles");
        addSwitch(
            interaction, "ask before downloading from a new site", "download-permissions",
            [](const auto& p) { return p.effectiveAsksBeforeDownloading(); },
            [](auto& p, bool on) { p.asksBeforeDownloading = on; });
        interaction.addCaption(
            "a site you allow once can download again without asking. private windows always ask.");
        addSwitch(
            interaction, "website notifications", "web-notifications",
            [](const auto& p) { return p.effectiveWebNotifications(); },
            [](auto& p, bool on) { p.webNotifications = on; });
        interaction.addCaption("websites still ask before their first notification.");
        // Unset means allowed, the same reading the website rows use when they decide whether
        // their pointer capture picker can be used.
        addSwitch(
            interaction, "allow websites to capture the pointer", "pointerCapture",
            [](const auto& p) { return p.allowsPointerCapture.value_or(true); },
            [](auto& p, bool on) { p.allowsPointerCapture = on; });
        interaction.addCaption("games and viewers can hide the pointer; press Escape to get it back.");
        // Only the pane's own state: the heading's passing under the titlebar is told while the
        // page is laid out, when the rows must not change.
        rootChange_ = root.changed().connect([this](const SettingsRootState& before) {
            // The changed signal hands over the state as it was, so it is compared with the root's
            // present one, and a change elsewhere in the settings costs no refresh here.
            const auto& state = this->root().state();
            if (state.websiteSearch != before.websiteSearch ||
                state.expandedWebsites != before.expandedWebsites)
                refresh();
        });
    }
    // The root belongs to the settings view and outlives the pane, which is replaced at each
    // change of section. Left connected, the listener would call into a destroyed pane.
    ~WebsitesPane() override { rootChange_.disconnect(); }

    ExternalAppLinksSection& appLinks() { return *appLinks_; }

private:
    // Puts the search text, the hint and the rows in line with the root's state and the selected
    // profile. This one pass serves typing, opening a row and a change of profile alike.
    void showRows() {
        const auto& state = root().state();
        showing_ = true;
        // Set only when it differs, because replacing the text while the user types would disturb
        // the cursor.
        if (std::string(filter_.get_text()) != state.websiteSearch) filter_.set_text(state.websiteSearch);
        showing_ = false;
        clear_.set_visible(!state.websiteSearch.empty());
        const auto& saved = window().selectedProfileRecord().siteSettings;
        const auto keys = filteredSavedWebsites(saved, state.websiteSearch);
        // Two reasons for an empty list get two texts: nothing saved yet explains how to begin,
        // and a search without a match says so. With rows to show, the label is hidden and its old
        // text does not matter.
        if (!saved || saved->empty())
            empty_.set_text(
                "use the lock beside an address to set permissions, zoom, javascript and browser identity.");
        else if (keys.empty())
            empty_.set_text("no saved websites found");
        empty_.set_visible(!saved || saved->empty() || keys.empty());
        // Rows are kept while the list of origins is the same, since replacing one would dismiss
        // its open alert and lose its running clear. If a search narrows two websites to one, the
        // lists differ, so both rows go and one new row is made.
        if (keys != shownKeys_) {
            shownKeys_ = keys;
            while (auto* child = rows_.get_first_child()) rows_.remove(*child);
            for (const auto& key : keys)
                rows_.append(*Gtk::make_managed<SavedWebsiteSettingsRow>(window(), root(), key));
        }
        rows_.set_visible(!keys.empty());
        // rows_ holds nothing but SavedWebsiteSettingsRow, which the cast relies on. Kept rows
        // need this pass as well: two profiles can have the same origins with different decisions.
        for (auto* child = rows_.get_first_child(); child; child = child->get_next_sibling())
            static_cast<SavedWebsiteSettingsRow*>(child)->refresh();
    }

    Gtk::Entry filter_;
    Gtk::Button clear_;
    Gtk::Label empty_;
    Gtk::Box rows_;
    // The origins the rows were built for. It starts unequal to an empty list, so the first pass
    // counts as a change even when nothing is saved.
    std::vector<std::string> shownKeys_{"-"};
    ExternalAppLinksSection* appLinks_ = nullptr;
    sigc::connection rootChange_;
    // True while showRows writes the search field, which keeps its changed signal from setting the
    // root's search again.
    bool showing_ = false;
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeWebsitesPane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<WebsitesPane>(window, root);
}

}  // namespace mirl
