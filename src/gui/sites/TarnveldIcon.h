#pragma once

#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "core/icons/MirlIcon.h"

namespace mirl {

class UserDefaults;

// Loads the chrome controls' CSS into the default display, once.
void installIconStyles();
// Loads a stylesheet of the resources ("css/groups.css") into the default display once, over
// the chrome controls' CSS.
void installStyleSheet(const std::string& resource);
// The label that assistive technologies read, which is also how tests find a control.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);
void hideFromAccessibility(Gtk::Widget& widget);
// Gives a widget not yet in a window its tooltip. GTK asks the display where the pointer is
// whenever a shown widget gets one, two round trips to the X server that hundreds of code cards
// and chips would pay while an answer streams in; a hidden widget asks nothing.
void setTooltipBeforeShown(Gtk::Widget& widget, const std::string& text);
// Prepares a widget that only draws an icon: styles installed, hidden from accessibility, not a
// pointer target, and redrawn when "mirl.iconStyle" changes in `defaults`, or in the shared
// chrome settings' defaults when none are given.
void prepareIconView(Gtk::Widget& widget, UserDefaults* defaults);
// The defaults whose icon style a view follows: its own, else the shared chrome settings' (none
// while nothing is attached).
UserDefaults* iconStyleDefaults(UserDefaults* own);

// One icon of the set, (size + 2) points square and painted in the foreground colour: the font's
// glyph, mirl's own drawing of the few the font has no glyph for, or the symbolic icon of the
// desktop's theme in the "system" icon style or when neither can draw it. The disclosure chevrons of the font are turned a quarter clockwise. Hidden from
// accessibility: the control that holds it carries the label. It follows "mirl.iconStyle" of the
// defaults it is given, or of the shared chrome settings.
class TarnveldIcon : public Gtk::Widget {
public:
    TarnveldIcon(MirlIcon icon, double size, std::optional<double> weight = std::nullopt, bool filled = false,
                 UserDefaults* defaults = nullptr);

    MirlIcon icon() const { return icon_; }
    void setIcon(MirlIcon icon);
    // The font weight of the glyph; none for the size's own.
    void setWeight(std::optional<double> weight);
    // Whether mirl's own picture is shown, the font's glyph or its drawing (otherwise the
    // symbolic icon).
    bool showsGlyph() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool systemStyle() const;

    MirlIcon icon_;
    double size_;
    std::optional<double> weight_;
    bool filled_;
    UserDefaults* defaults_;
};

// The small cross of a dismiss or clear control, 18 points square. The font's cross fills about
// half its em, and the small sizes' light automatic weight leaves a faint dot of it: asked at 16
// in a regular weight it spans the 8–9 points such a cross has, in solid strokes.
TarnveldIcon* makeSmallCross();

// Any short glyph text (a profile's emoji, a picked icon) in the icon font as a template image,
// or as plain text in its own colours when the font lacks a character of it.
class EmojiIcon : public Gtk::Widget {
public:
    EmojiIcon(std::string glyph, double size);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string glyph_;
    double size_;
};

}  // namespace mirl
