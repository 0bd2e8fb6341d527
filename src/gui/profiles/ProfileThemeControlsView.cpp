/*
 * Keeps a set of theme controls in step with one set of values, values_. An edit from the pad, a
 * swatch, reset, the transparency control or the hex field makes a changed copy and hands it to
 * edit(), which stores it, updates the controls through show() and then emits changed. Values from
 * the host come in through setValues(), which shows them without a signal. show() copies values_
 * back into the controls and on to the previews.
 */
#include "gui/profiles/ProfileThemeControlsView.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/separator.h>
#include <gtkmm/snapshot.h>

#include "core/app/Appearance.h"
#include "core/profiles/ProfileTint.h"
#include "gui/profiles/ProfileColorPadView.h"
#include "gui/profiles/ProfileThemePreviewView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/TransparencyControl.h"

namespace mirl {

namespace Controls = ProfileThemeControls;

namespace swatches {

// A swatch: a 20-point circle of a preset colour, padded 4, with a ring while it is chosen.
class SwatchDot : public Gtk::Widget {
public:
    // Keeps the index, not the colour: snapshot_vfunc asks presetColor() at each draw, so a colour
    // that changes later needs a redraw and no new widget. The dot takes no pointer events, which
    // leaves the clicks to the button around it.
    explicit SwatchDot(std::int64_t index) : index_(index) {
        set_size_request(28, 28);
        set_can_target(false);
    }
    void setChosen(bool chosen) {
        if (chosen_ == chosen) return;
        chosen_ = chosen;
        queue_draw();
    }
    // Redraws even when the choice is the same, since the colour behind the index may have
    // changed; setChosen() alone would skip that.
    void refresh() { queue_draw(); }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const float cx = static_cast<float>(get_width()) / 2, cy = static_cast<float>(get_height()) / 2;
        const auto color = presetColor(index_);
        circle(snapshot->gobj(), cx, cy, 20,
               {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue), 1});
        if (!chosen_) return;
        const Gdk::RGBA ink = get_style_context()->get_color();
        GskRoundedRect ring;
        // A 26-point outline with a 1-point border drawn inside it puts the ring between 12 and 13
        // points from the centre: 2 points clear of the circle's radius of 10, and 1 point inside
        // the 28-point widget.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(cx - 13, cy - 13, 26, 26);
        gsk_rounded_rect_init_from_rect(&ring, &bounds, 13);
        const GdkRGBA edge{ink.get_red(), ink.get_green(), ink.get_blue(), 0.65f};
        const float widths[] = {1, 1, 1, 1};
        const GdkRGBA colors[] = {edge, edge, edge, edge};
        gtk_snapshot_append_border(snapshot->gobj(), &ring, widths, colors);
    }

private:
    static void circle(GtkSnapshot* snapshot, float cx, float cy, float diameter, const GdkRGBA& color) {
        GskRoundedRect shape;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(cx - diameter / 2, cy - diameter / 2, diameter, diameter);
        gsk_rounded_rect_init_from_rect(&shape, &bounds, diameter / 2);
        gtk_snapshot_push_rounded_clip(snapshot, &shape);
        gtk_snapshot_append_color(snapshot, &color, &bounds);
        gtk_snapshot_pop(snapshot);
    }

    std::int64_t index_;
    bool chosen_ = false;
};

}  // namespace swatches

using swatches::SwatchDot;

ProfileThemeControlsView::ProfileThemeControlsView(MainQueue& queue, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, options.compact ? 10 : 18), options_(options) {
    // The swatches and the hex field take their look from the profiles' sheet, wherever they sit.
    installStyleSheet("css/profiles.css");
    add_css_class("mirl-theme-controls");
    set_margin_top(4);
    set_margin_bottom(4);
    if (options_.showsPreviews) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        row->set_homogeneous(true);
        for (bool dark : {false, true}) {
            auto* preview = Gtk::make_managed<ProfileThemePreviewView>(queue);
            // Slot 0 is light and slot 1 dark, the order preview() and show() rely on. Without
            // showsPreviews both slots stay null.
            previews_[dark ? 1 : 0] = preview;
            row->append(*preview);
        }
        append(*row);
    }

    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, options_.compact ? 10 : 12);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    auto* title = Gtk::make_managed<Gtk::Label>("profile color");
    title->add_css_class("heading");
    title->set_xalign(0);
    title->set_hexpand(true);
    header->append(*title);
    intensity_.add_css_class("monospace");
    intensity_.add_css_class("dim-label");
    header->append(intensity_);
    section->append(*header);

    pad_ = Gtk::make_managed<ProfileColorPadView>();
    pad_->set_size_request(-1, options_.compact ? 130 : 208);
    pad_->set_hexpand(true);
    pad_->changed.connect([this](const ProfileColorPad::Values& pad) {
        // Starts from the current values so that fields the pad doesn't handle, such as
        // transparency, are carried over.
        ThemeValues next = values_;
        next.customTint = pad.selection;
        next.strength = pad.strength;
        edit(next);
    });
    section->append(*pad_);

    auto* swatchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // swatches_ has seven slots and show() dereferences each of them, so names needs exactly seven
    // entries, in the order of the preset indexes.
    for (std::size_t i = 0; i < Controls::names.size(); ++i) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_has_frame(false);
        button->add_css_class("mirl-swatch");
        button->set_child(*Gtk::make_managed<SwatchDot>(static_cast<std::int64_t>(i)));
        button->set_tooltip_text(Controls::names[i]);
        setAccessibleLabel(*button, Controls::names[i]);
        button->signal_clicked().connect(
            [this, i] { edit(Controls::selectPreset(values_, static_cast<std::int64_t>(i))); });
        swatches_[i] = button;
        swatches->append(*button);
    }
    swatchRow->append(*swatches);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    space->set_size_request(4, -1);
    swatchRow->append(*space);
    auto* hexBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    hexBox->add_css_class("mirl-hex-box");
    hexBox->set_valign(Gtk::Align::CENTER);
    auto* hash = Gtk::make_managed<Gtk::Label>("#");
    hash->add_css_class("dim-label");
    hexBox->append(*hash);
    hex_.set_placeholder_text("hex");
    hex_.set_has_frame(false);
    hex_.set_width_chars(7);
    hex_.set_max_width_chars(7);
    hex_.set_size_request(64, -1);
    hex_.add_css_class("monospace");
    setAccessibleLabel(hex_, "hex color");
    hex_.signal_activate().connect([this] { commitHex(); });
    auto focus = Gtk::EventControllerFocus::create();
    // Leaving the field commits even when nothing was typed or Return has just committed; edit()
    // emits only when the values differ from those held.
    focus->signal_leave().connect([this] { commitHex(); });
    hex_.add_controller(focus);
    hexBox->append(hex_);
    swatchRow->append(*hexBox);
    reset_.set_has_frame(false);
    reset_.add_css_class("dim-label");
    reset_.signal_clicked().connect([this] { edit(Controls::reset(values_)); });
    swatchRow->append(reset_);
    section->append(*swatchRow);

    invalid_.add_css_class("caption");
    invalid_.add_css_class("mirl-error-text");
    invalid_.set_xalign(0);
    invalid_.set_visible(false);
    section->append(invalid_);
    auto* hint = Gtk::make_managed<Gtk::Label>("drag left or right for color, up or down for intensity");
    hint->add_css_class("caption");
    hint->add_css_class("dim-label");
    hint->set_xalign(0);
    section->append(*hint);
    append(*section);
    append(*Gtk::make_managed<Gtk::Separator>());

    transparency_ = Gtk::make_managed<TransparencyControl>(88);
    transparency_->changed.connect([this](double value) {
        ThemeValues next = values_;
        next.transparency = value;
        edit(next);
    });
    append(*transparency_);

    // The accent swatch and the hex text follow the desktop's accent colour.
    MirlAppearance::shared().accentRevision.changed().connect(sigc::mem_fun(*this, &ProfileThemeControlsView::show));
    // Comes after the controls are built, because show() dereferences pad_, the swatches and
    // transparency_ without a check.
    show();
}

ProfileThemeControlsView::~ProfileThemeControlsView() = default;

// Doesn't emit changed, so a host can call it from its own handler of that signal without starting
// a loop.
void ProfileThemeControlsView::setValues(const ThemeValues& values) {
    values_ = values;
    show();
}

// The previews are left out: each keeps one fixed scheme, which show() gives it.
void ProfileThemeControlsView::setDark(bool dark) {
    pad_->setDark(dark);
    transparency_->track().setDark(dark);
}

void ProfileThemeControlsView::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    show();
}

// Equal values still go through show(), which brings the controls back to what values_ says, but
// nothing is emitted. For a real change, values_ and the controls are updated before the signal,
// so a handler that reads values() finds the new ones.
void ProfileThemeControlsView::edit(const ThemeValues& values) {
    if (values == values_) {
        show();
        return;
    }
    values_ = values;
    show();
    changed.emit(values_);
}

// An invalid code leaves the typed text and values_ as they are and shows the hint. A valid one
// hides the hint, puts the returned form of the code in the field if it differs from what was
// typed, and goes on to edit().
void ProfileThemeControlsView::commitHex() {
    auto commit = Controls::commitHex(values_, hex_.get_text());
    invalid_.set_visible(commit.invalid);
    if (commit.invalid) return;
    if (hex_.get_text().raw() != commit.hex) hex_.set_text(commit.hex);
    edit(commit.values);
}

void ProfileThemeControlsView::show() {
    intensity_.set_text(Controls::intensityText(values_.strength));
    const RgbaColor color = Controls::currentColor(values_);
    pad_->show({values_.customTint, values_.strength}, presetColor(values_.tint));
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        const bool chosen = Controls::swatchSelected(values_, static_cast<std::int64_t>(i));
        if (auto* dot = dynamic_cast<SwatchDot*>(swatches_[i]->get_child())) {
            dot->setChosen(chosen);
            dot->refresh();
        }
        gtk_accessible_update_state(GTK_ACCESSIBLE(swatches_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                    chosen ? TRUE : FALSE, -1);
    }
    // The field shows the colour whenever it changes, dropping a half-typed code.
    const auto hex = Controls::currentHex(values_);
    // Compares with the text last written here, not with the field's own. While the colour stays
    // the same, a half-typed "96B" therefore survives a show() caused by a change of transparency;
    // a new colour replaces it and hides the hint.
    if (hex != shownHex_) {
        shownHex_ = hex;
        hex_.set_text(hex);
        invalid_.set_visible(false);
    }
    // The tolerance keeps show() from writing back a value the control already holds, such as the
    // one it has just reported during a drag.
    if (std::abs(transparency_->value() - values_.transparency) > 1e-9) transparency_->setValue(values_.transparency);
    for (bool dark : {false, true}) {
        auto* preview = previews_[dark ? 1 : 0];
        if (!preview) continue;
        // Both previews get the same inputs apart from dark. update() ignores inputs equal to its
        // last ones, so handing over the full set at each show() costs little.
        ProfileThemePreviewView::Inputs inputs;
        inputs.height = options_.previewHeight;
        inputs.color = color;
        inputs.strength = values_.strength;
        inputs.dark = dark;
        inputs.transparency = values_.transparency;
        inputs.settings = options_.previewSettings;
        inputs.demonstration = options_.demonstration;
        inputs.reduceMotion = reduceMotion_;
        preview->update(inputs);
    }
}

}  // namespace mirl
