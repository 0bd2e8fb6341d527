#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/onboarding/OnboardingFlow.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class OnboardingAppearanceSheet;
class PopUpButton;
class ProfileImportView;
class ProfileThemeControlsView;
class ProfileThemePreviewView;
class SettingsSwitchRow;
class TarnveldPicker;
class WindowControls;

// The first-run walk-through over the whole first window: the mark and the step indicator, the
// step's title and content, and the footer with "back" and the primary button. Steps change
// with a short rise and fade (a fade alone with reduced motion). It keeps no state of its own:
// the flow holds the step and the typed name, the window's model everything else.
class OnboardingView : public Gtk::Box {
public:
    explicit OnboardingView(BrowserWindowState& window);
    ~OnboardingView() override;

    OnboardingFlow& flow() { return flow_; }
    Gtk::Button& primaryButton() { return primary_; }
    Gtk::Button& backButton() { return back_; }
    Gtk::Widget& indicator() { return indicator_; }
    // The step's content now shown; its widgets are found by their accessible labels.
    Gtk::Widget* stepColumn() { return column_; }
    Gtk::Entry* nameField() { return nameField_; }
    const Gtk::Label* nameProblem() const { return nameProblem_; }
    // The last step's pickers; none on the other steps.
    PopUpButton* enginePicker() { return engine_; }
    PopUpButton* providerPicker() { return provider_; }
    OnboardingAppearanceSheet* appearanceSheet() { return sheet_.get(); }
    // The import sheet while "import from another browser…" has it open.
    ProfileImportView* importSheet() { return importSheet_.get(); }
    // The step column's place in its rise: 0 at rest.
    double stepOffset() const;
    bool updatePending() const { return viewUpdate_.pending(); }

    void advance();
    void goBack();

private:
    void update();
    void buildStep();
    Gtk::Widget* buildProfileStep();
    Gtk::Widget* buildImportStep();
    Gtk::Widget* buildSearchStep();
    void refreshStep();
    void animateStep();
    bool dark() const;

    BrowserWindowState& window_;
    OnboardingFlow flow_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label mark_;
    Gtk::Box indicator_{Gtk::Orientation::HORIZONTAL, 6};
    std::array<Gtk::Box, onboardingStepCount> capsules_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box stepArea_{Gtk::Orientation::VERTICAL};
    Gtk::Widget* column_ = nullptr;
    Gtk::Widget* columnHolder_ = nullptr;
    int shownStep_ = -1;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button back_{"back"};
    Gtk::Box footerGap_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button primary_;
    std::unique_ptr<WindowControls> controls_;

    // Step 0.
    Gtk::Entry* nameField_ = nullptr;
    Gtk::Label* nameProblem_ = nullptr;
    TarnveldPicker* picker_ = nullptr;
    // Step 2.
    PopUpButton* engine_ = nullptr;
    Gtk::Entry* template_ = nullptr;
    Gtk::Label* templateWarning_ = nullptr;
    std::vector<std::pair<SettingsSwitchRow*, std::function<bool()>>> switches_;
    Gtk::Box* providerRow_ = nullptr;
    PopUpButton* provider_ = nullptr;
    Gtk::Label* explanation_ = nullptr;

    std::unique_ptr<OnboardingAppearanceSheet> sheet_;
    std::unique_ptr<ProfileImportView> importSheet_;
    AnimatedValue rise_{1};
    guint tick_ = 0;
    bool prepared_ = false;
    Uuid shownProfile_;
    ViewUpdate viewUpdate_{[this] { update(); }};
    std::vector<sigc::connection> observers_;
};

// The appearance sheet of the profile step: the profile's theme, a miniature of the window in
// it (light or dark by its own picker), the windows' appearance and two chrome switches. Every
// control writes at once; "done" (Return) closes it.
class OnboardingAppearanceSheet : public Gtk::Window {
public:
    OnboardingAppearanceSheet(Gtk::Window* parent, BrowserWindowState& window, OnboardingFlow& flow);
    ~OnboardingAppearanceSheet() override;

    void refresh();
    ProfileThemePreviewView& preview() { return *preview_; }
    ProfileThemeControlsView& themeControls() { return *controls_; }
    Gtk::Button& doneButton() { return done_; }

private:
    BrowserWindowState& window_;
    OnboardingFlow& flow_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Button done_{"done"};
    ProfileThemeControlsView* controls_ = nullptr;
    ProfileThemePreviewView* preview_ = nullptr;
    std::array<Gtk::ToggleButton*, 2> previewScheme_{};
    std::array<Gtk::ToggleButton*, 3> appearance_{};
    SettingsSwitchRow* titlebar_ = nullptr;
    SettingsSwitchRow* wonderbar_ = nullptr;
    bool refreshing_ = false;
    std::vector<sigc::connection> observers_;
};

// Lays the onboarding over the first window while the application asks for it, and takes it
// away when it ends.
class OnboardingPresenter {
public:
    // `place` puts the view over the window's content, or takes it away (none).
    OnboardingPresenter(BrowserWindowState& window, std::function<void(Gtk::Widget*)> place);
    ~OnboardingPresenter();
    OnboardingPresenter(const OnboardingPresenter&) = delete;
    OnboardingPresenter& operator=(const OnboardingPresenter&) = delete;

    OnboardingView* view() { return view_.get(); }

private:
    void follow();

    BrowserWindowState& window_;
    std::function<void(Gtk::Widget*)> place_;
    std::unique_ptr<OnboardingView> view_;
    ViewUpdate viewUpdate_{[this] { follow(); }};
    std::vector<sigc::connection> observers_;
};

}  // namespace mirl
