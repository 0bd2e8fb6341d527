/*
 * Builds the general settings pane, where most rows are bound to browser preferences by one
 * function that reads the value to show and another that writes the choice. Refresh callbacks
 * handle what depends on other values: disabling the sleep delay, showing the custom day count and
 * pruning cached downloads when the retention changes. Update rows bypass the preferences and talk
 * to the shared update manager. The pane also owns the start page sheet, which is destroyed from
 * the idle loop after it closes.
 */
#include <gtkmm/spinbutton.h>
#include <sigc++/adaptors/track_obj.h>

#include "core/base/Clock.h"
#include "core/downloads/DownloadManager.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/windows/WindowContext.h"
#include "gui/settings/SettingsPane.h"
#include "gui/start/StartPageSheet.h"
#include "platform/DefaultBrowser.h"

namespace mirl {

namespace {

// Tabs and launch, the start page, updates, the download cache and the everyday switches.
class GeneralPane : public SettingsPane {
public:
    GeneralPane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& tabs = group("tabs & startup");
        addSwitch(
            tabs, "add new tabs at the top", "new-tabs-at-top",
            [](const auto& p) { return p.effectiveNewTabsAtTop(); },
            [](auto& p, bool on) { p.newTabsAtTop = on; });
        // Each choice pairs a stored value with its title. The last function gives the text for
        // the current value, which here is the value itself because both are spelled alike.
        addPicker(
            tabs, "pinned tabs", "pinned-layout", {{"grid", "grid"}, {"list", "list"}},
            [](const auto& p) { return p.effectivePinnedLayout(); },
            [](auto& p, const std::string& value) { p.pinnedLayout = value; },
            [](const auto& p) { return p.effectivePinnedLayout(); });
        addSwitch(
            tabs, "restore windows and tabs on launch", "restore",
            [](const auto& p) { return p.effectiveRestoreSession(); },
            [](auto& p, bool on) { p.restoreSession = on; });
        addSwitch(
            tabs, "sleep idle tabs", "sleep-tabs", [](const auto& p) { return p.effectiveSleepIdleTabs(); },
            [](auto& p, bool on) { p.sleepIdleTabs = on; });
        // Picker values are strings, so minutes are turned into decimal text here and parsed back
        // on selection: 30 travels as "30". Every value in this list comes from a number, so the
        // parse cannot fail on one of them.
        std::vector<Choice> sleepChoices;
        for (const auto minutes : tabSleepChoices())
            sleepChoices.push_back({std::to_string(minutes), tabSleepTitle(minutes)});
        auto& sleepAfter = addPicker(
            tabs, "sleep after", "", std::move(sleepChoices),
            [](const auto& p) { return std::to_string(p.effectiveTabSleepMinutes()); },
            [](auto& p, const std::string& value) { p.tabSleepMinutes = std::stoll(value); },
            [](const auto& p) { return tabSleepTitle(p.effectiveTabSleepMinutes()); });
        // The delay has no use while idle tabs do not sleep, so its row follows the switch above.
        // The callback keeps a reference to the row, which must outlive it.
        onRefresh([this, &sleepAfter] {
            const bool off = !this->window().preferences().effectiveSleepIdleTabs();
            setSettingDisabled(sleepAfter, off);
        });
        auto* url = Gtk::make_managed<SettingsTextRow>("custom new tab URL", "", [this](std::string text) {
            writePreference(this->window(), [&](BrowserPreferences& p) { p.customNewTabURL = text; });
        });
        tabs.add(*url, "custom-new-tab");
        // Fills the field from the preferences again, so it also follows a change made elsewhere.
        onRefresh([this, url] { url->show(this->window().preferences().effectiveCustomNewTabURL()); });
        tabs.addCaption("leave empty to use mirl’s start page");
        addSwitch(
            tabs, "group links into browsing trails", "link-groups",
            [](const auto& p) { return p.effectiveLinkTabGroups(); },
            [](auto& p, bool on) { p.linkTabGroups = on; });
        tabs.addCaption(
            "sleeping reloads a page when you return. forms, media, frames, private tabs and active "
            "downloads stay "
            "awake.");

        auto& start = group("start page · this profile");
        auto* customize =
            Gtk::make_managed<SettingsButtonRow>("customize start page…", [this] { showStartPageSheet(); });
        start.add(*customize, "start-page");
        start.addCaption(
            "use edit on the start page to add, arrange and resize widgets, or choose a background.");

        auto& updates = group("updates");
        addUpdateRows(updates);

        auto& downloads = group("downloads");
        addPicker(
            downloads, "remove cached transfers after", "download-cache",
            {{"1", "1 day"}, {"7", "7 days"}, {"30", "30 days"}, {"0", "never"}, {"custom", "custom…"}},
            [](const auto& p) {
                const auto days = p.effectiveDownloadCacheDays();
                // The presets appear under their own number, such as "7". Any other day count has
                // no entry of its own and selects "custom".
                return isDownloadCachePreset(days) ? std::to_string(days) : std::string("custom");
            },
            [](auto& p, const std::string& value) {
                // "custom" is tested first because std::stoll throws on text that is not a number.
                // It hands the stored days to downloadCacheCustomChoice, while "30" is simply
                // stored as 30.
                p.downloadCacheDays =
                    value == "custom" ? downloadCacheCustomChoice(p.downloadCacheDays) : std::stoll(value);
            },
            [](const auto& p) { return downloadCacheTitle(p.effectiveDownloadCacheDays()); });
        auto* custom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* customLabel = Gtk::make_managed<Gtk::Label>("days to keep cached transfers");
        customLabel->set_xalign(0);
        customLabel->set_hexpand(true);
        // Starts at 14 and takes whole days from 0 to 100000, in steps of 1 or pages of 7.
        auto* days = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(14, 0, 100000, 1, 7), 1, 0);
        days->set_size_request(70, -1);
        days->set_numeric(true);
        setHelpText(*days, "days");
        custom->append(*customLabel);
        custom->append(*days);
        downloads.add(*custom);
        // This also fires when a refresh sets the value. With 20 stored, the refresh sets 20, the
        // comparison finds no difference and nothing is written, which ends the loop. A hidden day
        // count is ignored, so it cannot overwrite a preset.
        days->signal_value_changed().connect([this, days] {
            const auto stored = this->window().preferences().downloadCacheDays;
            const auto typed = clampedCacheDays(static_cast<std::int64_t>(days->get_value()));
            if (!downloadCacheShowsCustomDays(stored) || typed == stored) return;
            writePreference(this->window(), [&](BrowserPreferences& p) { p.downloadCacheDays = typed; });
        });
        // Seeded with the current retention, so the first refresh does not prune anything unless
        // the value has changed by then.
        retention_ = this->window().preferences().effectiveDownloadCacheDays();
        onRefresh([this, custom, days] {
            const auto& preferences = this->window().preferences();
            custom->set_visible(downloadCacheShowsCustomDays(preferences.downloadCacheDays));
            // The field is filled only while it shows. The fallback of 14 matches the number it
            // was created with.
            if (custom->get_visible())
                days->set_value(static_cast<double>(preferences.downloadCacheDays.value_or(14)));
            // A shorter retention takes effect at once.
            const auto retention = preferences.effectiveDownloadCacheDays();
            if (retention == retention_) return;
            // Recorded before pruning, so a refresh caused by the pruning finds the value
            // unchanged and does not prune again. Going from 30 to 7 therefore makes one call with
            // 7.
            retention_ = retention;
            if (auto* manager = this->window().application.downloadManager())
                manager->pruneExpiredTransfers(retention,
                                               this->window().application.environment().clock.now());
        });
        downloads.addCaption(
            "only unfinished cached transfers are removed. saved files stay in their chosen folder.");

        auto& everyday = group("everyday browsing");
        auto* welcome = Gtk::make_managed<SettingsButtonRow>(
            "show welcome to mirl…", [this] { this->window().application.onboardingVisible = true; });
        everyday.add(*welcome);
        addSwitch(
            everyday, "warn before closing tabs in other profiles", "other-profile-close-warning",
            [](const auto& p) { return p.effectiveWarnBeforeClosingOtherProfiles(); },
            [](auto& p, bool on) { p.warnBeforeClosingOtherProfiles = on; });
        addSwitch(
            everyday, "warn before quitting", "quit-warning",
            [](const auto& p) { return p.effectiveWarnBeforeQuitting(); },
            [](auto& p, bool on) { p.warnBeforeQuitting = on; });
        addSwitch(
            everyday, "show link preview on hover", "link-preview",
            [](const auto& p) { return p.effectiveShowLinkPreview(); },
            [](auto& p, bool on) { p.showLinkPreview = on; });
        auto* defaultBrowser = Gtk::make_managed<SettingsButtonRow>("make mirl the default browser…", [this] {
            try {
                makeDefaultBrowser();
            } catch (const std::exception& error) {
                // A failure is reported through the window's error instead of leaving the click
                // handler as an exception. The text is copied, since what() is valid only as long
                // as the exception.
                this->window().error = std::string(error.what());
            }
        });
        everyday.add(*defaultBrowser, "default-browser");
    }

    // The pending idle callback captures this pane, so it is cancelled before the sheet is
    // destroyed here.
    ~GeneralPane() override {
        sheetGone_.disconnect();
        startPageSheet_.reset();
    }

    // The start page of the window's profile in edit mode, over the settings.
    void showStartPageSheet() {
        // One sheet at a time: a further request brings the existing one forward.
        if (startPageSheet_) return startPageSheet_->present();
        startPageSheet_ = std::make_unique<StartPageSheet>(window(), dynamic_cast<Gtk::Window*>(get_root()));
        // Resetting the sheet directly would destroy it, together with this very callback, while
        // its close is still running. The idle callback returns false to run just once, and its
        // connection is kept so the destructor can cancel it.
        startPageSheet_->closed = [this] {
            // The sheet goes after its close has run.
            sheetGone_ = Glib::signal_idle().connect(
                [this] {
                    startPageSheet_.reset();
                    return false;
                },
                viewUpdatePriority);
        };
        startPageSheet_->present();
    }
    // Borrowed from the pane, and null while there is no sheet.
    StartPageSheet* startPageSheet() const { return startPageSheet_.get(); }

private:
    // The program's update manager drives both toggles and the button; the toggles follow each
    // other through it. Without an update feed the rows say that packages bring new versions.
    void addUpdateRows(SettingsGroup& updates) {
        // May be null. The rows are built all the same, so their handlers test the pointer and the
        // caption falls back to the text about packages.
        auto* manager = SoftwareUpdateManager::shared();
        auto* checks =
            Gtk::make_managed<SettingsSwitchRow>("check for updates automatically", [manager](bool on) {
                if (manager) manager->setAutomaticallyChecksForUpdates(on);
            });
        auto* installs = Gtk::make_managed<SettingsSwitchRow>(
            "download and install updates automatically", [manager](bool on) {
                if (manager) manager->setAutomaticallyInstallsUpdates(on);
            });
        updates.add(*checks, "automatic-update-checks");
        updates.add(*installs, "automatic-updates");
        bool feed = manager && manager->supportsUpdateChecks;
        updates.addCaption(
            feed ? "checks every six hours. available updates appear at the bottom of the window."
                 : "updates come with the system’s packages.");
        auto* checkNow = Gtk::make_managed<SettingsButtonRow>("check for updates now", [manager] {
            if (manager) manager->checkForUpdates();
        });
        updates.add(*checkNow);
        // Returns before the code below, which uses the manager without a test. The controls stay
        // visible but disabled.
        if (!manager) {
            checks->setDisabled(true);
            installs->setDisabled(true);
            checkNow->button().set_sensitive(false);
            return;
        }
        // Reads both toggles and the button's state together, because changing one toggle may move
        // the other.
        auto show = [manager, checks, installs, checkNow] {
            checks->show(manager->automaticallyChecksForUpdates().get());
            installs->show(manager->automaticallyInstallsUpdates().get());
            checkNow->button().set_sensitive(manager->canCheckForUpdates.get());
        };
        // The signal reports only later changes, so the first state is shown by hand.
        show();
        // The function captures plain widget pointers that sigc cannot see. Tracking the first
        // switch drops the connection when that widget is destroyed, since the shared manager can
        // outlive the pane.
        manager->objectWillChange.connect(sigc::track_obj(show, *checks));
    }

    // The retention last acted on, in days. The constructor replaces the 7 before it registers the
    // callback that compares against it.
    std::int64_t retention_ = 7;
    std::unique_ptr<StartPageSheet> startPageSheet_;
    sigc::connection sheetGone_;
};

}  // namespace

// Returns the pane as a plain widget, the only way to make one from outside.
std::unique_ptr<Gtk::Widget> makeGeneralPane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<GeneralPane>(window, root);
}

}  // namespace mirl
