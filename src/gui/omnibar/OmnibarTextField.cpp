/*
 * Puts one Gtk::Text inside a widget that reads its keys first, draws a suggestion after the caret
 * and fades the left edge of scrolled text. Edits, caret and selection moves, composition and new
 * proposals from the host all lead to refreshSuggestion, which works out what may be shown, asks
 * for a redraw and hands the value to report. The report reaches the host on a later turn, while
 * snapshot_vfunc draws from shown_. The left-edge fade is also driven from drawing: a snapshot
 * notices that the text is scrolled, and a tick callback then asks for frames until the fade
 * rests.
 */
#include "gui/omnibar/OmnibarTextField.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <map>
#include <utility>

#include "core/base/Clock.h"
#include "core/omnibar/OmnibarMotion.h"

#include "gui/ui/RenderNodeParts.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

// Both fades are drawn as this many strips, each with its own clip and opacity, so a higher number
// looks smoother and costs more for each frame.
constexpr int fadeSlices = 10;

// Pango measures in 1/1024 of a pixel: 1536 units are 1.5 pixels.
double pangoUnits(int value) { return static_cast<double>(value) / PANGO_SCALE; }

// Counts characters as GTK positions do, not bytes: "é" takes two bytes and counts as one.
gsize codePointCount(const std::string& text) { return static_cast<gsize>(g_utf8_strlen(text.c_str(), -1)); }

}  // namespace

OmnibarTextField::OmnibarTextField(const std::string& placeholder, double fontSize) : fontSize_(fontSize) {
    set_name("omnibar-field");
    add_css_class("omnibar-field");
    // The text is parented by hand, not through a container, so the destructor has to unparent it.
    text_.set_parent(*this);
    text_.set_placeholder_text(placeholder);
    text_.set_hexpand(true);
    // The requested width does not follow the typed text, so a long address leaves the layout
    // around the field alone.
    text_.set_propagate_text_width(false);
    gtk_text_set_enable_emoji_completion(text_.gobj(), FALSE);
    // Addresses and searches are no prose: input methods are asked not to correct them.
    gtk_text_set_input_hints(text_.gobj(), GTK_INPUT_HINT_NO_SPELLCHECK);
    gtk_accessible_update_property(GTK_ACCESSIBLE(text_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   placeholder.c_str(), -1);
    // An absolute size is in pixels, not points: 13 becomes 13312 Pango units. layoutLikeText
    // reads the same attributes back, which keeps the completion at the size of the typed text.
    auto attributes = Pango::AttrList();
    auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(fontSize * PANGO_SCALE));
    attributes.insert(size);
    text_.set_attributes(attributes);

    keys_ = Gtk::EventControllerKey::create();
    // In the capture phase onKeyPressed runs before the text's own handling of the key, and
    // returning true there keeps the key from the text.
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(sigc::mem_fun(*this, &OmnibarTextField::onKeyPressed), false);
    text_.add_controller(keys_);

    // The suggestion on hand belongs to the text before the edit, so "none" is reported before the
    // host hears of the change. If the host answers at once through setSuggestion, that newer
    // report replaces the "none" and is the only one delivered.
    text_.signal_changed().connect([this] {
        if (settingText_) return;
        refreshSuggestion();
        report(std::nullopt);
        if (callbacks_.changed) callbacks_.changed(text());
    });
    text_.signal_map().connect([this] {
        // The wish is cleared as it is read, so a later hide and show does not take the focus
        // again.
        if (auto selectAll = std::exchange(focusWhenShown_, std::nullopt)) focus(*selectAll);
    });
    // A suggestion needs the caret at the end with nothing selected. The caret and the other end
    // of the selection can each change alone, so both are watched.
    text_.property_cursor_position().signal_changed().connect([this] { refreshSuggestion(); });
    text_.property_selection_bound().signal_changed().connect([this] { refreshSuggestion(); });
    // This plain GObject connection holds a bare pointer to the field, so its id is kept for the
    // destructor to disconnect. An empty or null preedit means that composing has ended.
    preeditHandler_ = g_signal_connect(text_.gobj(), "preedit-changed",
                                       G_CALLBACK(+[](GtkText*, const char* preedit, gpointer self) {
                                           auto* field = static_cast<OmnibarTextField*>(self);
                                           field->composing_ = preedit && *preedit;
                                           field->refreshSuggestion();
                                       }),
                                       this);
}

OmnibarTextField::~OmnibarTextField() {
    // Ending the lifetime first makes a report still waiting in the main loop find no field and do
    // nothing.
    lifetime_.end();
    if (fadeTick_) remove_tick_callback(fadeTick_);
    if (preeditHandler_) g_signal_handler_disconnect(text_.gobj(), preeditHandler_);
    text_.unparent();
}

bool OmnibarTextField::isFocused() const {
    // Asks the window for its focus widget, so the answer is about this window's keys even while
    // another window is active. A field outside a window has no root and gives false.
    auto* root = text_.get_root();
    return root && gtk_root_get_focus(const_cast<GtkRoot*>(root->gobj())) == GTK_WIDGET(text_.gobj());
}

std::string OmnibarTextField::text() const { return text_.get_text(); }

void OmnibarTextField::setText(const std::string& value) {
    // Equal text returns early to keep the undo history and the caret where they are; during
    // composition a replacement would pull the text from under the input method.
    if (composing_ || value == text()) return;
    // Keeps the changed handler quiet while the host's own text goes in, so the host is not told
    // of it as if the user had typed.
    settingText_ = true;
    // Turning undo off and on again empties the history: an outside change is no edit.
    gtk_editable_set_enable_undo(GTK_EDITABLE(text_.gobj()), FALSE);
    text_.set_text(value);
    gtk_editable_set_enable_undo(GTK_EDITABLE(text_.gobj()), TRUE);
    // -1 puts the caret at the end, the one place where a suggestion can follow it.
    text_.set_position(-1);
    settingText_ = false;
    refreshSuggestion();
}

void OmnibarTextField::setSuggestion(std::optional<std::string> inlineCompletion,
                                     std::optional<std::string> actionPreview) {
    inlineCompletion_ = std::move(inlineCompletion);
    actionPreview_ = std::move(actionPreview);
    refreshSuggestion();
}

void OmnibarTextField::focus(bool selectAll) {
    // Only a field in a window can hold the window's keys.
    if (!text_.get_root()) {
        focusWhenShown_ = selectAll;
        return;
    }
    // Taking the focus now replaces an older request that was still waiting for the field to be
    // shown.
    focusWhenShown_.reset();
    // A plain grab may select the whole text by the desktop's setting; this one leaves the
    // selection to the lines below.
    text_.grab_focus_without_selecting();
    if (selectAll)
        text_.select_region(0, -1);
    else
        text_.set_position(-1);
    refreshSuggestion();
}

void OmnibarTextField::setMonochromeSelection(bool monochrome) {
    if (monochrome)
        add_css_class("monochrome-selection");
    else
        remove_css_class("monochrome-selection");
}

// Decides both whether a suggestion may show and whether Tab may accept it. For "café" the last
// position is 4 although the string has 5 bytes, so a comparison with the byte size would fail.
bool OmnibarTextField::caretAtEnd() const {
    int start = 0, end = 0;
    const bool selected = text_.get_selection_bounds(start, end);
    // Positions in the field count code points, not user-perceived characters.
    const int length = static_cast<int>(codePointCount(text()));
    return !selected && text_.get_position() == length;
}

// The extents are in the text's own coordinates and are translated to the field's. With scrolled
// text the result can lie below zero or beyond the width, which the drawing code checks.
double OmnibarTextField::caretX() const {
    graphene_rect_t strong, weak;
    auto* gtext = const_cast<GtkText*>(text_.gobj());
    gtk_text_compute_cursor_extents(gtext, static_cast<gsize>(text_.get_position()), &strong, &weak);
    double x = 0, y = 0;
    const_cast<Gtk::Text&>(text_).translate_coordinates(const_cast<OmnibarTextField&>(*this), strong.origin.x, 0, x,
                                                         y);
    return x;
}

Glib::RefPtr<Pango::Layout> OmnibarTextField::layoutLikeText(const std::string& content) const {
    auto layout = const_cast<Gtk::Text&>(text_).create_pango_layout(content);
    auto attributes = const_cast<Gtk::Text&>(text_).get_attributes();
    layout->set_attributes(attributes);
    return layout;
}

double OmnibarTextField::textBaseline() const {
    // The field keeps its layout to itself. A copy with the same context, text and attributes
    // lays out the same line; the caret, which the field does report, tells where that line is.
    const std::string content = text();
    auto copy = layoutLikeText(content);
    Pango::Rectangle strongPosition, weakPosition;
    // Pango takes a byte index here, while GTK takes a count of code points for the same place two
    // lines on. Swapping them goes wrong as soon as the text holds a non-ASCII letter.
    copy->get_cursor_pos(static_cast<int>(content.size()), strongPosition, weakPosition);
    graphene_rect_t strong, weak;
    gtk_text_compute_cursor_extents(const_cast<GtkText*>(text_.gobj()), codePointCount(content), &strong, &weak);
    // The caret's y in the field less its y in the copy gives the top of the line. With a caret at
    // 6, the copy's caret at 0 and its baseline at 14, the text's baseline lies at 20.
    const double baseline = strong.origin.y - pangoUnits(strongPosition.get_y()) + pangoUnits(copy->get_baseline());
    double x = 0, y = 0;
    const_cast<Gtk::Text&>(text_).translate_coordinates(const_cast<OmnibarTextField&>(*this), 0, baseline, x, y);
    return y;
}

bool OmnibarTextField::scrolledFromStart() const {
    graphene_rect_t strong, weak;
    auto* gtext = const_cast<GtkText*>(text_.gobj());
    gtk_text_compute_cursor_extents(gtext, 0, &strong, &weak);
    // The position before the first character moves left of zero as the text scrolls. The half
    // pixel of slack keeps rounding, such as -0.3, from starting the fade.
    return strong.origin.x < -0.5;
}

void OmnibarTextField::setMotion(const Clock& clock, std::function<bool()> reduceMotion) {
    // Only the address is kept, so the clock must outlive the field.
    clock_ = &clock;
    reduceMotion_ = std::move(reduceMotion);
}

double OmnibarTextField::now() const {
    return clock_ ? std::chrono::duration<double>(clock_->monotonic()).count() : 0;
}

double OmnibarTextField::overflowFadeStrength() const { return overflowFade_.value(now()); }

// Called from each snapshot, so it returns at once unless the visibility flipped.
void OmnibarTextField::followOverflowFade(bool visible) {
    if (visible == overflowFadeVisible_) return;
    overflowFadeVisible_ = visible;
    // Without a clock, now() stays at 0 and no animation could progress, so that case is treated
    // as a wish for less motion.
    const bool reduce = !clock_ || (reduceMotion_ && reduceMotion_());
    overflowFade_.animate(visible ? 1 : 0, OmnibarMotion::overflowFadeCurve(visible, reduce), now());
    // One tick callback serves all fades: a fade that turns round halfway goes on with the
    // callback already running.
    if (fadeTick_ || !overflowFade_.animating(now())) return;
    fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        // The redraw is asked for before the check, so the resting value gets a frame of its own
        // too.
        queue_draw();
        if (overflowFade_.animating(now())) return true;
        // Returning false removes the callback, so its id is cleared to keep the destructor from
        // removing it again.
        fadeTick_ = 0;
        return false;
    });
}

void OmnibarTextField::refreshSuggestion() {
    // Without the focus this stays empty, which takes a shown suggestion away.
    FieldSuggestion next;
    if (text_.has_focus())
        next = fieldSuggestion(text(), composing_, caretAtEnd(), inlineCompletion_, actionPreview_);
    report(next.reported);
    // Has to compare before shown_ is overwritten on the next line.
    if (next.shown != shown_.shown) queue_draw();
    shown_ = std::move(next);
}

void OmnibarTextField::report(const std::optional<std::string>& value) {
    if (value == reported_) return;
    reported_ = value;
    // Three changes in one burst might carry the numbers 5, 6 and 7. When their calls run the
    // counter stands at 7, so just the last one gets through.
    const unsigned revision = ++reportRevision_;
    // A burst of changes delivers only its last value, on a later turn of the main loop.
    beforeNextFrame([this, alive = lifetime_.weak(), revision, value] {
        // The lifetime is tested first, since reportRevision_ can be read only while the field
        // exists.
        if (!Lifetime<OmnibarTextField>::get(alive) || revision != reportRevision_) return;
        if (callbacks_.presentationChanged) callbacks_.presentationChanged(value);
    });
}

bool OmnibarTextField::onKeyPressed(guint keyval, guint, Gdk::ModifierType state) {
    // While composing, Return, the arrows and Escape belong to the input method's candidates.
    if (composing_) return false;
    // Tests single modifiers, so Caps Lock in the state changes nothing.
    const auto has = [state](Gdk::ModifierType flag) { return (state & flag) == flag; };
    const bool shift = has(Gdk::ModifierType::SHIFT_MASK);
    const bool ctrl = has(Gdk::ModifierType::CONTROL_MASK);
    const bool alt = has(Gdk::ModifierType::ALT_MASK);
    const bool super = has(Gdk::ModifierType::SUPER_MASK);
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: {
            const auto keys = omnibarKeys(shift, ctrl, alt, super);
            // The host may claim Return with its held keys first; a false answer falls back to the
            // plain submit. Return is consumed either way.
            if (callbacks_.alternateSubmit && callbacks_.alternateSubmit(keys)) return true;
            if (callbacks_.submit) callbacks_.submit();
            return true;
        }
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            if (callbacks_.move) callbacks_.move(1);
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            if (callbacks_.move) callbacks_.move(-1);
            return true;
        case GDK_KEY_Escape:
            if (callbacks_.cancel) callbacks_.cancel();
            return true;
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab: {
            // Left to GTK, so that Shift+Tab, for example, still moves the focus.
            if (shift || ctrl || alt) return false;
            if (!caretAtEnd()) return false;
            // The completion goes in as an ordinary edit: settingText_ is off, so the changed
            // handler runs and the host sees the longer text. Without anything to insert, the host
            // is asked to complete instead.
            if (auto insertion = tabInsertion(text(), inlineCompletion_)) {
                int position = text_.get_position();
                text_.insert_text(*insertion, -1, position);
                text_.set_position(-1);
                return true;
            }
            if (callbacks_.complete) callbacks_.complete();
            return true;
        }
        default:
            return false;
    }
}

void OmnibarTextField::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
    text_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // Lets the host make the field narrower than the text asks for; the natural width stays as
    // measured.
    if (orientation == Gtk::Orientation::HORIZONTAL) minimum = 0;
}

void OmnibarTextField::size_allocate_vfunc(int width, int height, int baseline) {
    text_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void OmnibarTextField::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const float width = static_cast<float>(get_width());
    const float height = static_cast<float>(get_height());
    // Draws through a vertical strip of the field. Pops undo pushes in reverse order, and the
    // second pop must have the same condition as the opacity push, or the snapshot's stack is left
    // unbalanced.
    auto clipped = [&](float from, float to, double opacity, const std::function<void()>& draw) {
        graphene_rect_t area = GRAPHENE_RECT_INIT(from, 0, std::max(to - from, 0.0f), height);
        if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);
        gtk_snapshot_push_clip(snapshot, &area);
        draw();
        gtk_snapshot_pop(snapshot);
        if (opacity < 1) gtk_snapshot_pop(snapshot);
    };
    auto drawField = [&] { snapshot_child(text_, snapshotRef); };
    // The left edge fades while the start of the text is scrolled out of view during editing:
    // GTK 4.8 has no masks, so the text is drawn again in thin slices of rising opacity.
    followOverflowFade(text_.has_focus() && overflowFadeVisible(fadesOverflow_, scrolledFromStart() ? 1 : 0, width));
    // Read after the fade was started or turned. On the way out it is still above zero, so the
    // strips are drawn until the fade has rested.
    const double strength = overflowFade_.value(now());
    if (strength > 0) {
        // The field is drawn once, and each slice takes only its part of that: a group of its
        // pieces under an opacity is drawn by GL in a pass of its own.
        GtkSnapshot* own = gtk_snapshot_new();
        gtk_widget_snapshot_child(gobj(), GTK_WIDGET(text_.gobj()), own);
        // Frees the private snapshot and gives its node, or null when the text drew nothing.
        GskRenderNode* field = gtk_snapshot_free_to_node(own);
        // overflowFadeStop gives a share of the width: a stop of 0.06 in a field 400 wide would
        // make a fade of 24 pixels in strips of 2.4.
        const float fade = static_cast<float>(width * overflowFadeStop(width));
        const float slice = fade / fadeSlices;
        for (int i = 0; i < fadeSlices; ++i) {
            // The extra half pixel overlaps the next strip, so no hairline gap shows where an edge
            // falls between pixels.
            const float from = i * slice, to = (i + 1) * slice + 0.5f;
            graphene_rect_t area = GRAPHENE_RECT_INIT(from, 0, std::max(to - from, 0.0f), height);
            GskRenderNode* part = renderNodePartWithin(field, area);
            if (!part) continue;
            // The opacity is taken at the middle of the strip, at 0.05 of the fade for the first
            // and 0.95 for the last.
            clipped(from, to, OmnibarMotion::overflowFadeOpacity((i + 0.5) / fadeSlices, strength),
                    [&] { gtk_snapshot_append_node(snapshot, part); });
            gsk_render_node_unref(part);
        }
        if (field) {
            clipped(fade, width, 1, [&] { gtk_snapshot_append_node(snapshot, field); });
            gsk_render_node_unref(field);
        }
    } else {
        drawField();
    }

    if (shown_.shown.empty()) return;
    const double startX = caretX();
    // A caret scrolled out of the field leaves no place for the completion.
    if (startX < 0 || startX >= width) return;
    // The completion continues the typed line: same font, same baseline, starting at the caret.
    auto layout = layoutLikeText(shown_.shown);
    int layoutWidth = 0, layoutHeight = 0;
    layout->get_pixel_size(layoutWidth, layoutHeight);
    // For opaque text the completion ends up with an alpha of 0.55 * 0.7 = 0.385.
    Gdk::RGBA color = get_style_context()->get_color();
    // The secondary text colour (0.55 of the text's), at 0.7.
    color.set_alpha(color.get_alpha() * 0.55 * 0.7);
    // The layout is placed by its top, so its own baseline is taken off: a text baseline at 20 and
    // a layout baseline at 14 give a y of 6.
    const float y = static_cast<float>(textBaseline() - pangoUnits(layout->get_baseline()));
    auto fadeStart = trailingFadeStart(width, startX, layoutWidth);
    // The fade start is a share of the width too: 0.9 of 400 keeps the completion solid up to 360,
    // and ten strips of 4 pixels fade the rest.
    const float solidEnd = fadeStart ? static_cast<float>(*fadeStart * width) : width;
    // Draws the whole completion each time; the clip around it picks the part that appears.
    auto drawText = [&] {
        gtk_snapshot_save(snapshot);
        graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(startX), y);
        gtk_snapshot_translate(snapshot, &origin);
        gtk_snapshot_append_layout(snapshot, layout->gobj(), color.gobj());
        gtk_snapshot_restore(snapshot);
    };
    clipped(static_cast<float>(startX), solidEnd, 1, drawText);
    if (fadeStart) {
        const float slice = (width - solidEnd) / fadeSlices;
        for (int i = 0; i < fadeSlices; ++i)
            clipped(solidEnd + i * slice, solidEnd + (i + 1) * slice + 0.5f, 1 - (i + 0.5) / fadeSlices, drawText);
    }
}

}  // namespace mirl
