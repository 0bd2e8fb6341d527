#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/scale.h>
#include <gtkmm/separator.h>

#include <cmath>

#include "core/base/SiteOriginKey.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/settings/SettingsSearchResult.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/search/ExternalAppLinksSection.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

namespace {

// One saved website: its address and what differs from the defaults, and, open, its decisions.
class SavedWebsiteSettingsRow : public Gtk::Box {
public:
    SavedWebsiteSettingsRow(BrowserWindowState& window, SettingsRoot& root, std::string origin)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 4), window_(window), root_(root), origin_(std::move(origin)) {
        set_name(origin_);
        add_css_class("mirl-saved-website");
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        title_.set_text(siteKeyDisplayForm(origin_));
        title_.set_xalign(0);
        title_.add_css_class("mirl-saved-website-title");
        summary_.set_xalign(0);
        summary_.add_css_class("mirl-settings-caption");
        line->append(title_);
        line->append(summary_);
        disclosure_.set_child(*line);
        disclosure_.add_css_class("flat");
        disclosure_.add_css_class("mirl-saved-website-line");
        setHelpText(disclosure_, siteKeyDisplayForm(origin_));
        disclosure_.signal_clicked().connect(
            [this] { root_.setWebsiteExpanded(origin_, !root_.state().expandedWebsites.contains(origin_)); });
        append(disclosure_);

        controls_.set_orientation(Gtk::Orientation::VERTICAL);
        controls_.set_spacing(4);
        controls_.set_margin_top(6);
        downloads_ = addToggle("allow downloads", [](SiteSettings& s, bool on) { s.downloads = on; });
        javascript_ = addToggle("javascript", [](SiteSettings& s, bool on) { s.javascript = on; });
        auto* zoomLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* zoomTitle = Gtk::make_managed<Gtk::Label>("zoom");
        zoomTitle->set_xalign(0);
        zoomTitle->set_hexpand(true);
        zoomValue_.add_css_class("mirl-settings-caption");
        auto* reset = Gtk::make_managed<Gtk::Button>("reset");
        reset->add_css_class("flat");
        setHelpText(*reset, "reset zoom");
        reset->signal_clicked().connect([this] { edit([](SiteSettings& s) { s.zoom = 1.0; }); });
        zoomLine->append(*zoomTitle);
        zoomLine->append(zoomValue_);
        zoomLine->append(*reset);
        controls_.append(*zoomLine);
        zoom_.set_range(0.5, 3.0);
        zoom_.set_increments(0.1, 0.1);
        zoom_.set_round_digits(1);
        zoom_.set_draw_value(false);
        setHelpText(zoom_, "website zoom");
        zoom_.signal_value_changed().connect([this] {
            if (showing_) return;
            const double value = std::round(zoom_.get_value() * 10) / 10;
            edit([value](SiteSettings& s) { s.zoom = value; });
        });
        controls_.append(zoom_);
        auto* forget = Gtk::make_managed<Gtk::Button>("forget this website’s decisions");
        forget->add_css_class("flat");
        forget->set_halign(Gtk::Align::START);
        setHelpText(*forget, "forget " + siteKeyDisplayForm(origin_));
        forget->signal_clicked().connect([this] { resetOverrides(); });
        controls_.append(*forget);
        append(controls_);
        refresh();
    }

    const std::string& origin() const { return origin_; }
    Gtk::Box& controls() { return controls_; }

    void refresh() {
        const auto& profile = window_.selectedProfileRecord();
        if (!profile.siteSettings || !profile.siteSettings->contains(origin_)) return;
        const auto& settings = profile.siteSettings->at(origin_);
        const auto summary = savedWebsiteSummary(settings);
        summary_.set_text(summary);
        summary_.set_visible(!summary.empty());
        controls_.set_visible(root_.state().expandedWebsites.contains(origin_));
        downloads_->show(settings.downloads.value_or(true));
        javascript_->show(settings.javascript);
        showing_ = true;
        zoom_.set_value(settings.zoom);
        showing_ = false;
        zoomValue_.set_text(std::to_string(static_cast<long long>(std::round(settings.zoom * 100))) + "%");
    }

private:
    SettingsSwitchRow* addToggle(const std::string& label, std::function<void(SiteSettings&, bool)> set) {
        auto* row = Gtk::make_managed<SettingsSwitchRow>(
            label, [this, set](bool on) { edit([&](SiteSettings& s) { set(s, on); }); });
        controls_.append(*row);
        return row;
    }
    void edit(const std::function<void(SiteSettings&)>& change) {
        const auto profileID = window_.selectedProfileID.get();
        window_.updateProfile(profileID, [&](Profile& profile) {
            if (!profile.siteSettings) profile.siteSettings.emplace();
            change((*profile.siteSettings)[origin_]);
        });
        window_.scheduleSave();
        refreshLiveTabs(profileID);
    }
    void resetOverrides() {
        const auto profileID = window_.selectedProfileID.get();
        window_.updateProfile(profileID, [&](Profile& profile) {
            if (profile.siteSettings) profile.siteSettings->erase(origin_);
        });
        window_.scheduleSave();
        refreshLiveTabs(profileID);
    }
    // Open pages of the site follow each change at once.
    void refreshLiveTabs(const Uuid& profileID) {
        auto* runtime = window_.application.runtime(profileID);
        if (!runtime) return;
        for (const auto& entry : runtime->tabs()) {
            const auto& url = entry.second->url.get();
            if (url && siteOriginKey(*url) == origin_) entry.second->applySiteSettings(*url);
        }
    }

    BrowserWindowState& window_;
    SettingsRoot& root_;
    std::string origin_;
    Gtk::Button disclosure_;
    Gtk::Label title_, summary_, zoomValue_;
    Gtk::Box controls_;
    SettingsSwitchRow* downloads_ = nullptr;
    SettingsSwitchRow* javascript_ = nullptr;
    Gtk::Scale zoom_;
    bool showing_ = false;
};

// The current profile's saved website decisions, the applications links open, and the
// website interactions every profile shares.
class WebsitesPane : public SettingsPane {
public:
    WebsitesPane(BrowserWindowState& window, SettingsRoot& root) : SettingsPane(window, root) {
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
        clear_.signal_clicked().connect([this] { this->root().setWebsiteSearch(""); });
        filter->append(filter_);
        filter->append(clear_);
        saved.add(*filter);
        filter_.signal_changed().connect([this] {
            if (!showing_) this->root().setWebsiteSearch(filter_.get_text());
        });
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [this](guint key, guint, Gdk::ModifierType) {
                if (key != GDK_KEY_Escape || filter_.get_text().empty()) return false;
                this->root().setWebsiteSearch("");
                return true;
            },
            false);
        filter_.add_controller(keys);
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this] {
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
        onRefresh([this, &saved] {
            const auto& profile = this->window().selectedProfileRecord();
            saved.header().set_text(profile.name + " · saved website decisions");
            saved.header().set_visible(true);
            showRows();
        });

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
        addSwitch(
            interaction, "allow websites to capture the pointer", "pointerCapture",
            [](const auto& p) { return p.allowsPointerCapture.value_or(true); },
            [](auto& p, bool on) { p.allowsPointerCapture = on; });
        interaction.addCaption("games and viewers can hide the pointer; press Escape to get it back.");
        rootChange_ = root.changed().connect([this](const SettingsRootState&) { refresh(); });
    }
    ~WebsitesPane() override { rootChange_.disconnect(); }

    ExternalAppLinksSection& appLinks() { return *appLinks_; }

private:
    void showRows() {
        const auto& state = root().state();
        showing_ = true;
        if (std::string(filter_.get_text()) != state.websiteSearch) filter_.set_text(state.websiteSearch);
        showing_ = false;
        clear_.set_visible(!state.websiteSearch.empty());
        const auto& saved = window().selectedProfileRecord().siteSettings;
        const auto keys = filteredSavedWebsites(saved, state.websiteSearch);
        if (!saved || saved->empty())
            empty_.set_text(
                "use the lock beside an address to set permissions, zoom, javascript and browser identity.");
        else if (keys.empty())
            empty_.set_text("no saved websites found");
        empty_.set_visible(!saved || saved->empty() || keys.empty());
        if (keys != shownKeys_) {
            shownKeys_ = keys;
            while (auto* child = rows_.get_first_child()) rows_.remove(*child);
            for (const auto& key : keys)
                rows_.append(*Gtk::make_managed<SavedWebsiteSettingsRow>(window(), root(), key));
        }
        rows_.set_visible(!keys.empty());
        for (auto* child = rows_.get_first_child(); child; child = child->get_next_sibling())
            static_cast<SavedWebsiteSettingsRow*>(child)->refresh();
    }

    Gtk::Entry filter_;
    Gtk::Button clear_;
    Gtk::Label empty_;
    Gtk::Box rows_;
    std::vector<std::string> shownKeys_{"-"};
    ExternalAppLinksSection* appLinks_ = nullptr;
    sigc::connection rootChange_;
    bool showing_ = false;
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeWebsitesPane(BrowserWindowState& window, SettingsRoot& root) {
    return std::make_unique<WebsitesPane>(window, root);
}

}  // namespace mirl
