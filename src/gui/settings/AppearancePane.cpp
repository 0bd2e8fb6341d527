#include "core/app/Appearance.h"
#include "core/base/UserDefaults.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

namespace {

constexpr const char* iconStyleKey = "mirl.iconStyle";

// The profile's colour, the icons, the theme, the window's chrome and the page transitions.
class AppearancePane : public SettingsPane {
public:
    AppearancePane(BrowserWindowState& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& color = group("");
        onRefresh([this, &color] {
            color.header().set_text(this->window().selectedProfileRecord().name + " · profile color");
            color.header().set_visible(true);
        });
        auto* edit = Gtk::make_managed<SettingsButtonRow>(
            "edit profile color…", [this] { openProfileEditor(this->window().selectedProfileID.get()); });
        color.add(*edit, "profile-color");
        color.addCaption("the color tints the sidebar, the toolbar and the start page of this profile.");

        auto& chrome = group("window · all profiles");
        auto& defaults = window.application.environment().defaults;
        addDefaultsPicker(chrome, "icons", "icon-style", iconStyleKey, "mirl",
                          {{"mirl", "mirl icons"}, {"system", "system icons"}});
        addDefaultsPicker(chrome, "theme", "appearance", appearanceChoiceKey, "system",
                          {{"system", "system"}, {"light", "light"}, {"dark", "dark"}});
        defaultsChange_ = defaults.changed().connect([this](const std::string& key) {
            if (key == iconStyleKey || key == appearanceChoiceKey) refresh();
        });
        auto* titlebar = Gtk::make_managed<SettingsSwitchRow>(
            "sidebar-only titlebar", [this](bool on) { setSidebarOnlyChrome(this->window(), on); });
        chrome.add(*titlebar, "sidebar-only-chrome");
        chrome.addCaption(
            "hide the titlebar and toolbar. window controls appear as tinted dots in the sidebar and reveal "
            "their "
            "native buttons on hover.");
        auto& margins = addSwitch(
            chrome, "keep page margins when sidebar is hidden", "page-margins",
            [](const auto& p) { return p.effectiveInsetCollapsedPage(); },
            [](auto& p, bool on) { p.insetCollapsedPage = on; });
        onRefresh([this, titlebar, &margins] {
            const bool sidebarOnly = this->window().preferences().effectiveSidebarOnlyChrome();
            titlebar->show(sidebarOnly);
            margins.setDisabled(!sidebarOnly);
        });

        auto& transitions = group("page transitions · all profiles");
        addSwitch(
            transitions, "soften sidebar resizing", "resize-transition",
            [](const auto& p) { return p.effectiveResizeTransition(); },
            [](auto& p, bool on) { p.resizeTransition = on; });
        transitions.addCaption(
            "stretch and blur the page while it redraws behind the sidebar animation. window resizing stays "
            "sharp.");
        addSwitch(
            transitions, "tint wonderbar with profile color", "tint-wonderbar",
            [](const auto& p) { return p.effectiveTintWonderbar(); },
            [](auto& p, bool on) { p.tintWonderbar = on; });
    }
    ~AppearancePane() override { defaultsChange_.disconnect(); }

private:
    // A menu over a user default rather than a preference: no session save.
    void addDefaultsPicker(SettingsGroup& group, const std::string& label, const std::string& anchor,
                           const std::string& key, const std::string& fallback, std::vector<Choice> choices) {
        std::vector<Picker::Choice> pickerChoices;
        for (const auto& choice : choices) pickerChoices.push_back({choice.value, choice.title});
        auto& defaults = window().application.environment().defaults;
        auto current = [&defaults, key, fallback, choices] {
            const auto value = defaults.string(key).value_or(fallback);
            for (const auto& choice : choices)
                if (choice.value == value) return choice;
            return choices.front();
        };
        auto* picker = Gtk::make_managed<Picker>(
            label, std::move(pickerChoices), current().value, current().title,
            [&defaults, key](const std::string& value) { defaults.setString(key, value); });
        group.add(*picker, anchor);
        onRefresh([picker, current] { picker->setSelection(current().value, current().title); });
    }

    sigc::connection defaultsChange_;
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeAppearancePane(BrowserWindowState& window, SettingsRoot& root) {
    return std::make_unique<AppearancePane>(window, root);
}

}  // namespace mirl
