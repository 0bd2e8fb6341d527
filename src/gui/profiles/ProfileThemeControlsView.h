#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include <array>
#include <optional>

#include "core/profiles/ProfileThemeControls.h"
#include "core/profiles/ProfileThemePreview.h"

namespace mirl {

class MainQueue;
class ProfileColorPadView;
class ProfileThemePreviewView;
class TransparencyControl;

// The controls that give a profile its look: two previews (light and dark), the colour pad,
// the seven swatches, the hex field, reset, and the window transparency. They edit the host's
// values; the host decides when to store them.
class ProfileThemeControlsView : public Gtk::Box {
public:
    struct Options {
        bool showsPreviews = true;
        bool compact = false;
        double previewHeight = 186;
        AppearancePreviewSettings previewSettings{true, true, false, true};
        std::optional<AppearancePreviewOption> demonstration;
    };

    ProfileThemeControlsView(MainQueue& queue, Options options);
    ~ProfileThemeControlsView() override;

    void setValues(const ThemeValues& values);
    const ThemeValues& values() const { return values_; }
    // Draws the pad in the scheme of the window it sits in.
    void setDark(bool dark);
    void setReduceMotion(bool reduce);

    // Applies the hex field's text, as Return or leaving the field does.
    void commitHex();
    Gtk::Entry& hexField() { return hex_; }
    Gtk::Label& hexHint() { return invalid_; }
    Gtk::Button& swatch(std::size_t index) { return *swatches_.at(index); }
    Gtk::Button& resetButton() { return reset_; }
    ProfileColorPadView& pad() { return *pad_; }
    TransparencyControl& transparency() { return *transparency_; }
    ProfileThemePreviewView* preview(bool dark) { return previews_[dark ? 1 : 0]; }
    const Gtk::Label& intensityLabel() const { return intensity_; }

    // Every edit of the values.
    sigc::signal<void(const ThemeValues&)> changed;

private:
    void edit(const ThemeValues& values);
    void show();

    Options options_;
    ThemeValues values_;
    std::string shownHex_;
    bool reduceMotion_ = false;
    std::array<ProfileThemePreviewView*, 2> previews_{};
    Gtk::Label intensity_;
    ProfileColorPadView* pad_ = nullptr;
    std::array<Gtk::Button*, 7> swatches_{};
    Gtk::Entry hex_;
    Gtk::Button reset_{"reset"};
    Gtk::Label invalid_{"enter a six-digit hex color, such as 96B0E8"};
    TransparencyControl* transparency_ = nullptr;
};

}  // namespace mirl
