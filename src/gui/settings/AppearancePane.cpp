/*
 * Builds a settings pane in which a light and a dark preview stand above the rows and act out the
 * option whose row the pointer is on. Hovering sets demonstration_, showPreviews hands it to both
 * previews with the current profile and preferences, and fadeIn brings the result in. Edits take
 * three paths: theme values go to the selected profile, switches to the preferences, and the icon
 * and theme menus to the user defaults. The refresh callbacks read all three back, and a listener
 * on the defaults triggers a refresh for the two keys shown here.
 */
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/settings.h>

#include "core/app/Appearance.h"
#include "core/base/Desktop.h"
#include "core/base/UserDefaults.h"
#include "core/profiles/ProfileThemeControls.h"
#include "core/profiles/ProfileTint.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/WindowContext.h"
#include "gui/profiles/ProfileThemeControlsView.h"
#include "gui/profiles/ProfileThemePreviewView.h"
#include "gui/settings/SettingsPane.h"
#include "gui/ui/MotionClock.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

namespace {

// Shared by the menu that writes the key and the listener that watches it, so the two cannot drift
// apart.
constexpr const char* iconStyleKey = "mirl.iconStyle";

// The profile's colour, the icons, the theme, the window's chrome and the page transitions.
class AppearancePane : public SettingsPane {
public:
    // The order of the calls is the order on screen. The strip is stored in strip_ before any row
    // can start a demonstration, which needs it for the fade.
    AppearancePane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& queue = window.application.environment().mainQueue;
        // The light and dark previews above the rows, playing the hovered row's option.
        auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        strip->set_name("appearance-previews");
        strip->set_homogeneous(true);
        // The strip takes no pointer events; it merely displays.
        strip->set_can_target(false);
        strip_ = strip;
        // The first preview made is the light one and the second the dark one, matching the index
        // used in showPreviews.
        for (auto& preview : previews_) {
            preview = Gtk::make_managed<ProfileThemePreviewView>(queue);
            preview->set_hexpand(true);
            strip->append(*preview);
        }
        append(*strip);
        onRefresh([this] { showPreviews(); });

        auto& color = group("");
        auto* privateColor =
            Gtk::make_managed<SettingsSwitchRow>("use profile color in private browsing", [this](bool on) {
                this->window().updateProfile(this->window().selectedProfileID.get(), [on](Profile& profile) {
                    // Personalization is optional and must exist before the flag can be set. An
                    // existing one is kept, along with its other values.
                    if (!profile.personalization) profile.personalization = Personalization{};
                    profile.personalization->privateUsesProfileColor = on;
                });
                // Changing the profile does not itself ask for a save here, so both edits of the
                // profile in this pane are followed by this call.
                this->window().scheduleSave();
            });
        color.add(*privateColor);
        auto& privateCaption = color.addCaption("appearance changes last until this private session ends.");
        ProfileThemeControlsView::Options options;
        // The pane has its own previews in the strip above, so the controls leave theirs out.
        options.showsPreviews = false;
        options.compact = true;
        options.previewHeight = 144;
        controls_ = Gtk::make_managed<ProfileThemeControlsView>(queue, options);
        // Read once for the controls, unlike in fadeIn and showPreviews, which ask the desktop
        // each time.
        controls_->setReduceMotion(window.application.environment().desktop.reduceMotion);
        controls_->changed.connect([this](const ThemeValues& edited) {
            const auto profileID = this->window().selectedProfileID.get();
            // Taken before the update, so that applyThemeEdit receives the values from before the
            // edit beside the edited ones and can tell what was changed.
            const auto shown = ProfileThemeControls::themeValues(this->window().selectedProfileRecord());
            this->window().updateProfile(profileID, [&](Profile& profile) {
                ProfileThemeControls::applyThemeEdit(profile, shown, edited);
            });
            this->window().scheduleSave();
        });
        color.add(*controls_, "profile-color");
        // All of this follows the selected profile, so switching profiles renames the header,
        // shows or hides the private rows and reloads the controls.
        onRefresh([this, &color, privateColor, &privateCaption] {
            const auto& profile = this->window().selectedProfileRecord();
            color.header().set_text(profile.name + " · profile color");
            color.header().set_visible(true);
            privateColor->set_visible(profile.privateMode);
            privateCaption.set_visible(profile.privateMode);
            // A profile without personalization shows the switch as off.
            privateColor->show(profile.personalization &&
                               profile.personalization->privateUsesProfileColor == true);
            controls_->setValues(ProfileThemeControls::themeValues(profile));
            controls_->setDark(windowDrawsDark(this->window()));
        });

        auto& chrome = group("window · all profiles");
        auto& defaults = window.application.environment().defaults;
        addDefaultsPicker(chrome, "icons", "icon-style", iconStyleKey, "mirl",
                          {{"mirl", "mirl icons"}, {"system", "system icons"}});
        addDefaultsPicker(chrome, "theme", "appearance", appearanceChoiceKey, "system",
                          {{"system", "system"}, {"light", "light"}, {"dark", "dark"}});
        // Catches changes made outside this pane as well, such as the same menu in another window.
        // Other keys are ignored, which spares a refresh for each unrelated default.
        defaultsChange_ = defaults.changed().connect([this](const std::string& key) {
            if (key == iconStyleKey || key == appearanceChoiceKey) refresh();
        });
        auto* titlebar = Gtk::make_managed<SettingsSwitchRow>(
            "sidebar-only titlebar", [this](bool on) { setSidebarOnlyChrome(this->window(), on); });
        chrome.add(*titlebar, "sidebar-only-chrome");
        demonstrates(*titlebar, AppearancePreviewOption::titlebar);
        chrome.addCaption(
            "hide the titlebar and toolbar. window controls appear as tinted dots in the sidebar and reveal "
            "their "
            "native buttons on hover.");
        auto& margins = addSwitch(
            chrome, "keep page margins when sidebar is hidden", "page-margins",
            [](const auto& p) { return p.effectiveInsetCollapsedPage(); },
            [](auto& p, bool on) { p.insetCollapsedPage = on; });
        // Page margins show only beside a sidebar-only titlebar: without one there is nothing to
        // demonstrate.
        demonstrates(margins, AppearancePreviewOption::pageMargins,
                     [this] { return this->window().preferences().effectiveSidebarOnlyChrome(); });
        // Turning the sidebar-only titlebar off disables the margins row, and its demonstration
        // must end with it rather than wait for the pointer to leave. setDemonstration updates the
        // previews directly instead of calling refresh, so this does not loop.
        onRefresh([this, titlebar, &margins] {
            const bool sidebarOnly = this->window().preferences().effectiveSidebarOnlyChrome();
            titlebar->show(sidebarOnly);
            margins.setDisabled(!sidebarOnly);
            if (!sidebarOnly && demonstration_ == AppearancePreviewOption::pageMargins) setDemonstration({});
        });

        auto& transitions = group("page transitions · all profiles");
        demonstrates(addSwitch(
                         transitions, "soften sidebar resizing", "resize-transition",
                         [](const auto& p) { return p.effectiveResizeTransition(); },
                         [](auto& p, bool on) { p.resizeTransition = on; }),
                     AppearancePreviewOption::sidebarSmoothing);
        transitions.addCaption(
            "stretch and blur the page while it redraws behind the sidebar animation. window resizing stays "
            "sharp.");
        demonstrates(addSwitch(
                         transitions, "tint wonderbar with profile color", "tint-wonderbar",
                         [](const auto& p) { return p.effectiveTintWonderbar(); },
                         [](auto& p, bool on) { p.tintWonderbar = on; }),
                     AppearancePreviewOption::wonderbarTint);
    }
    // Both callbacks use this pane, so they are cut before its members go.
    ~AppearancePane() override {
        defaultsChange_.disconnect();
        if (fadeTick_) strip_->remove_tick_callback(fadeTick_);
    }

    ProfileThemePreviewView& preview(bool dark) { return *previews_[dark ? 1 : 0]; }
    ProfileThemeControlsView& themeControls() { return *controls_; }
    const std::optional<AppearancePreviewOption>& demonstration() const { return demonstration_; }
    // An unchanged option returns at once, so a fade in progress is not restarted. Otherwise the
    // previews are updated before the fade begins, and the fade therefore reveals the new content.
    // Passing nullopt ends the demonstration.
    void setDemonstration(std::optional<AppearancePreviewOption> option) {
        if (option == demonstration_) return;
        demonstration_ = option;
        showPreviews();
        fadeIn();
    }
    // The strip's opacity now: below 1 while the previews fade in.
    double previewOpacity() const { return strip_->get_opacity(); }

private:
    // While the pointer rests on the row (and `enabled` allows), the previews play its option.
    void demonstrates(Gtk::Widget& row, AppearancePreviewOption option, std::function<bool()> enabled = {}) {
        auto motion = Gtk::EventControllerMotion::create();
        // The condition is asked at each entry and not when the row is set up, because the
        // preference behind it can change while the pane is open.
        motion->signal_enter().connect([this, option, enabled](double, double) {
            if (!enabled || enabled()) setDemonstration(option);
        });
        // Clears just this row's own option. If the pointer moves from row A to row B and B's
        // entry is handled first, A's late leave finds B's option and leaves it alone.
        motion->signal_leave().connect([this, option] {
            if (demonstration_ == option) setDemonstration({});
        });
        row.add_controller(motion);
    }

    // The new demonstration fades in over the previews; at once without motion.
    void fadeIn() {
        auto settings = Gtk::Settings::get_default();
        // Three things must hold: the strip is on screen, GTK's animations are enabled, and the
        // desktop does not ask for reduced motion. Missing GTK settings count as enabled.
        const bool animates = strip_->get_mapped() &&
                              (!settings || settings->property_gtk_enable_animations().get_value()) &&
                              !window().application.environment().desktop.reduceMotion;
        if (!animates) {
            // The animated value is settled along with the widget, because a tick callback left
            // from an earlier fade would otherwise write its old progress over the full opacity.
            fade_.set(1);
            strip_->set_opacity(1);
            return;
        }
        // A fade started during another begins again from 0, not from the opacity reached so far.
        fade_.set(0);
        fade_.animate(1, appearancePreviewFade(), motionTime(*strip_));
        strip_->set_opacity(0);
        // One callback serves successive fades: a running one reads fade_ on each frame and so
        // picks up the new animation by itself.
        if (!fadeTick_)
            fadeTick_ = strip_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                const double now = motionTime(*strip_);
                // Keeps a value outside the range of an opacity from reaching the widget; 1.03,
                // for example, is set as 1.
                strip_->set_opacity(std::clamp(fade_.value(now), 0.0, 1.0));
                if (fade_.animating(now)) return true;
                // Returning false removes the callback, so its id is cleared first. Otherwise the
                // destructor would try to remove an id that is gone, and the next fade would add
                // no callback.
                fadeTick_ = 0;
                return false;
            });
    }

    // Fills both previews from the same profile, preferences and demonstration, so they differ in
    // nothing but dark. It runs at each refresh and whenever the demonstration changes.
    void showPreviews() {
        const auto& profile = window().selectedProfileRecord();
        const auto preferences = window().preferences();
        const auto values = ProfileThemeControls::themeValues(profile);
        for (const bool dark : {false, true}) {
            ProfileThemePreviewView::Inputs inputs;
            inputs.height = 144;
            inputs.color = tintColor(profile);
            inputs.strength = values.strength;
            inputs.dark = dark;
            inputs.transparency = values.transparency;
            // Filled by position, so the order must match the fields: sidebar-only titlebar, page
            // margins, wonderbar tint, resize transition.
            inputs.settings = {preferences.effectiveSidebarOnlyChrome(),
                               preferences.effectiveInsetCollapsedPage(),
                               preferences.effectiveTintWonderbar(), preferences.effectiveResizeTransition()};
            inputs.demonstration = demonstration_;
            inputs.reduceMotion = window().application.environment().desktop.reduceMotion;
            previews_[dark ? 1 : 0]->update(inputs);
        }
    }

    // A menu over a user default rather than a preference: no session save.
    void addDefaultsPicker(SettingsGroup& group, const std::string& label, const std::string& anchor,
                           const std::string& key, const std::string& fallback, std::vector<Choice> choices) {
        std::vector<Picker::Choice> pickerChoices;
        for (const auto& choice : choices) pickerChoices.push_back({choice.value, choice.title});
        auto& defaults = window().application.environment().defaults;
        // Finds the choice for the stored value. An unset theme takes the fallback "system", while
        // a stored text such as "blue" that matches no choice gives the first entry. The list must
        // therefore not be empty. Everything but defaults is copied, because the refresh callback
        // below keeps this function after the method returns.
        auto current = [&defaults, key, fallback, choices] {
            const auto value = defaults.string(key).value_or(fallback);
            for (const auto& choice : choices)
                if (choice.value == value) return choice;
            return choices.front();
        };
        // Choosing writes the default and nothing more; the change signal then brings the refresh
        // that updates the selection.
        auto* picker = Gtk::make_managed<Picker>(
            label, std::move(pickerChoices), current().value, current().title,
            [&defaults, key](const std::string& value) { defaults.setString(key, value); });
        group.add(*picker, anchor);
        onRefresh([picker, current] { picker->setSelection(current().value, current().title); });
    }

    sigc::connection defaultsChange_;
    // Index 0 is light and 1 is dark. GTK manages the widgets, so these are plain pointers.
    std::array<ProfileThemePreviewView*, 2> previews_{};
    ProfileThemeControlsView* controls_ = nullptr;
    // The option being played, or nullopt while no row is demonstrating.
    std::optional<AppearancePreviewOption> demonstration_;
    Gtk::Box* strip_ = nullptr;
    // Rests at 1, fully visible, between fades.
    AnimatedValue fade_{1};
    // Zero means that no tick callback is installed; both fadeIn and the destructor rely on that.
    guint fadeTick_ = 0;
};

}  // namespace

// Returns the pane as a plain widget, so the accessors that AppearancePane adds are out of reach
// for callers outside this file.
std::unique_ptr<Gtk::Widget> makeAppearancePane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<AppearancePane>(window, root);
}

}  // namespace mirl
