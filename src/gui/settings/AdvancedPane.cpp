/*
 * Builds a settings pane whose rows pair a function that reads the preferences with one that
 * writes them, grouped into performance, browsing time, menus and development. Refresh callbacks
 * handle what depends on more than one value: the power saver's display, the inspector menu and
 * the custom user agent. Two things reach past the preferences to the application: the developer
 * switch, applied to it at once, and the deletion of browsing time, which asks first. The battery
 * rows need a resource monitor, so they exist only when the window's application can provide one
 * and it reports an internal battery.
 */
#include "core/app/BrowserApplication.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/profiles/TarnveldPicker.h"
#include "gui/settings/SettingsPane.h"
#include "gui/sites/IconFont.h"

namespace mirl {

namespace {

// Performance and power, browsing time, menus and the developer tools.
class AdvancedPane : public SettingsPane {
public:
    AdvancedPane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        // Null when the window's application is of another kind. The pane still works then,
        // without battery rows and with a deletion button that does nothing.
        auto* application = dynamic_cast<BrowserApplication*>(&window.application);
        monitor_ = application ? &application->makeResourceMonitor() : nullptr;

        auto& performance = group("performance");
        using V = PerformanceIndicatorVisibility;
        // The stored enum travels through the picker as text: toString gives the selected value,
        // and the second function turns the chosen text back.
        addPicker(
            performance, "performance indicator", "performance-indicator",
            {{"whenActive", "when active"}, {"always", "always"}, {"never", "never"}},
            [](const auto& p) { return std::string(toString(p.effectivePerformanceIndicatorVisibility())); },
            [](auto& p, const std::string& value) {
                // Text other than "always" or "never" ends up as whenActive, so this must cover
                // the first choice by falling through.
                p.performanceIndicatorVisibility = value == "always"  ? V::always
                                                   : value == "never" ? V::never
                                                                      : V::whenActive;
            });
        // Checked once, while the pane is built. A battery reported later brings no rows until the
        // pane is made again.
        if (monitor_ && monitor_->hasInternalBattery.get()) {
            auto& saver = addSwitch(
                performance, "power saver", "power-saver",
                [](const auto& p) { return p.effectivePowerSaver(); },
                [](auto& p, bool on) { p.powerSaver = on; });
            // The values are the percentages as digits, with "0" for never; 20, for example,
            // becomes the value "20" with the title "20%".
            std::vector<Choice> thresholds{{"0", "never"}};
            for (const int percent : {10, 20, 30, 50})
                thresholds.push_back({std::to_string(percent), std::to_string(percent) + "%"});
            // std::stoll throws on text that is no number, so each choice's value must remain
            // numeric. The last function makes the displayed title from the stored threshold
            // itself.
            addPicker(
                performance, "enable on battery below", "", std::move(thresholds),
                [](const auto& p) { return std::to_string(p.effectivePowerSaverThreshold()); },
                [](auto& p, const std::string& value) { p.powerSaverThreshold = std::stoll(value); },
                [](const auto& p) { return powerSaverThresholdTitle(p.powerSaverThreshold); });
            auto& caption = performance.addCaption("");
            // The saver's state and the battery that may turn it on.
            refreshOn(monitor_->powerChanged);
            // The switch shows the state worked out from the preference, the monitor and the
            // battery trigger together, so it can differ from the stored preference. It is made
            // insensitive when that state says so, and the caption comes from the same result.
            onRefresh([this, &saver, &caption] {
                const auto display =
                    powerSaverDisplay(this->window().preferences(), monitor_->saverEnabled.get(),
                                      monitor_->batterySaverTriggered());
                saver.show(display.shownOn);
                saver.control().set_sensitive(!display.disabled);
                caption.set_text(display.caption);
            });
        }
        addSwitch(
            performance, "game mode", "game-mode", [](const auto& p) { return p.effectiveGameMode(); },
            [](auto& p, bool on) { p.gameMode = on; });
        performance.addCaption(
            "prioritizes foreground browsing and suspends background pages while mirl is active. uses more "
            "power.");
        performance.addCaption(
            "the power saver profile and temperature limits can still reduce frame rates. turn off the power "
            "saver "
            "profile in Settings for the best performance.");

        auto& time = group("browsing time");
        addSwitch(
            time, "save local browsing time", "browsing-time",
            [](const auto& p) { return p.effectiveTracksScreenTime(); },
            [](auto& p, bool on) { p.tracksScreenTime = on; });
        time.addCaption(
            "records focused-page and playing-media time by site, on this computer. private browsing is "
            "excluded.");
        // Opens the confirmation; nothing is deleted by the click itself.
        auto* remove = Gtk::make_managed<SettingsActionButton>(
            "delete browsing-time data…", [this, application] { confirmDeletion(application); }, true);
        time.add(*remove);

        auto& menus = group("menus");
        addSwitch(
            menus, "searchable context menus", "searchable-context-menus",
            [](const auto& p) { return p.effectiveSearchableContextMenus(); },
            [](auto& p, bool on) { p.searchableContextMenus = on; });
        addSwitch(
            menus, "capitalize menu labels", "capitalize-menus",
            [](const auto& p) { return p.effectiveCapitalizeMenus(); },
            [](auto& p, bool on) { p.capitalizeMenus = on; });

        auto& development = group("development");
        addSwitch(
            development, "allow JavaScript from D-Bus scripts", "applescript",
            [](const auto& p) { return p.effectiveAllowsScriptJavaScript(); },
            [](auto& p, bool on) { p.allowsScriptJavaScript = on; });
        auto& developer = addSwitch(
            development, "show developer menu and enable inspection", "developer",
            [](const auto& p) { return p.effectiveDeveloperMenu(); },
            [](auto& p, bool on) { p.developerMenu = on; });
        // Listens to the property rather than to a click, so a change of the switch made by code
        // is applied to the application too.
        developer.control().property_active().signal_changed().connect([this, &developer] {
            applyDeveloperExtras(this->window().application, developer.control().get_active());
        });
        auto& inspector = addPicker(
            development, "web inspector", "inspector-mode",
            {{"detached", "separate window"}, {"inline", "inline"}},
            [](const auto& p) {
                return std::string(p.effectiveInspectorMode() == InspectorMode::detached ? "detached"
                                                                                         : "inline");
            },
            [](auto& p, const std::string& value) {
                // The enumerator ends in an underscore because inline is a C++ keyword. Text other
                // than "detached" means inline.
                p.inspectorMode = value == "detached" ? InspectorMode::detached : InspectorMode::inline_;
            });
        // The inspector's mode has no use while the developer menu is off, so its menu is disabled
        // then; the stored mode is kept.
        onRefresh([this, &inspector] {
            const bool off = !this->window().preferences().effectiveDeveloperMenu();
            setSettingDisabled(inspector, off);
        });
        // The choices come from the list of modes, so a mode added there appears here without a
        // change.
        std::vector<Choice> identities;
        for (const auto mode : allUserAgentModes()) identities.push_back({toString(mode), title(mode)});
        addPicker(
            development, "default browser identity", "identity", std::move(identities),
            [](const auto& p) { return std::string(toString(p.effectiveUserAgentMode())); },
            [](auto& p, const std::string& value) {
                // A text that names no known mode falls back to automatic instead of leaving the
                // preference unset.
                p.userAgentMode = userAgentModeFromString(value).value_or(UserAgentMode::automatic);
            });
        // Writes the text alone, not the mode. Choosing another identity hides this row but does
        // not clear its text, which is there again when custom is chosen.
        auto* agent = Gtk::make_managed<SettingsTextRow>("", "custom user agent", [this](std::string text) {
            writePreference(this->window(), [&](BrowserPreferences& p) { p.customUserAgent = text; });
        });
        development.add(*agent);
        onRefresh([this, agent] {
            const auto preferences = this->window().preferences();
            agent->set_visible(preferences.effectiveUserAgentMode() == UserAgentMode::custom);
            agent->show(preferences.effectiveCustomUserAgent());
        });
        // Showing the count loads the icon font and builds its catalogue, once per run.
        development.addCaption(personalIconsCaption(
            IconFont::shared() ? std::optional<std::size_t>(personalIconCatalogue().size()) : std::nullopt));
    }

private:
    // The window is looked up at the click, because the pane has no root while it is being built.
    // Without a window to present on, or without an application, it returns and deletes nothing.
    void confirmDeletion(BrowserApplication* application) {
        auto* top = dynamic_cast<Gtk::Window*>(get_root());
        if (!top || !application) return;
        DestructiveAlert::AlertTexts texts;
        texts.message = "delete browsing-time data?";
        texts.informativeText =
            "This deletes recorded browsing time for every profile on this computer. It cannot be undone.";
        texts.buttons = {"delete browsing-time data", "cancel"};
        // Both numbers are positions in the buttons list above, so reordering the list means
        // changing them too.
        texts.destructiveButton = 0;
        texts.cancelButton = 1;
        // The callback captures the application and not the pane, so it does not depend on the
        // pane still existing when the answer comes.
        DestructiveAlert::presentAlert(top, texts, [application](int response) {
            // Deletion happens for this one response; whatever else the alert reports leaves the
            // data as it is.
            if (response == 1000) application->deleteBrowsingTime();
        });
    }

    // Null without a BrowserApplication; the refresh callback that uses it is registered only
    // after a check for that.
    ResourceMonitor* monitor_ = nullptr;
};

}  // namespace

// The one way in from outside: the class itself is local to this file, so callers get a plain
// widget that they own.
std::unique_ptr<Gtk::Widget> makeAdvancedPane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<AdvancedPane>(window, root);
}

}  // namespace mirl
