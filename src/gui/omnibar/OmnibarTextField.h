#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/text.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <functional>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/omnibar/OmnibarPresentation.h"
#include "core/base/AnimatedValue.h"

namespace mirl {

class Clock;

// The single-line field of the address bar: Gtk::Text with Return, modified Return, the arrows,
// Escape and Tab read before the text sees them (but left to an input method while it
// composes), an undo history of its own that an outside change of the text empties, the
// host's completion drawn in grey after the caret and the left edge faded while the start of
// the text is scrolled out of view.
class OmnibarTextField : public Gtk::Widget {
public:
    struct Callbacks {
        // Return with the held keys; true when handled.
        std::function<bool(const OmnibarKeys&)> alternateSubmit;
        std::function<void()> submit;
        std::function<void(int step)> move;
        std::function<void()> cancel;
        std::function<void()> complete;
        // Every edit of the text.
        std::function<void(const std::string&)> changed;
        // The text presented after the caret (the completion or the preview), or none.
        std::function<void(const std::optional<std::string>&)> presentationChanged;
    };

    OmnibarTextField(const std::string& placeholder, double fontSize);
    ~OmnibarTextField() override;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // The field is in a window and has that window's keyboard focus: the key monitor asks it
    // before it types into the address bar.
    bool isFocused() const;
    // Sets the text from outside: the undo history starts afresh. Equal text is left alone, and
    // nothing changes while an input method composes.
    void setText(const std::string& text);
    std::string text() const;
    // What the host proposes: the typed text continued, and a short description of Return.
    void setSuggestion(std::optional<std::string> inlineCompletion, std::optional<std::string> actionPreview);
    // Takes the keyboard focus; the whole text selected, or the caret at the end.
    void focus(bool selectAll);
    void setFadesOverflow(bool fades) { fadesOverflow_ = fades; }
    // The clock the left-edge fade animates on, and the user's wish for less motion; without a
    // clock the fade comes and goes at once.
    void setMotion(const Clock& clock, std::function<bool()> reduceMotion);
    // How strongly the left edge fades now: 0 not at all, 1 fully.
    double overflowFadeStrength() const;
    // The left edge fades, or is on its way to.
    bool overflowFadeShown() const { return overflowFadeVisible_; }
    void setMonochromeSelection(bool monochrome);

    Gtk::Text& entry() { return text_; }
    bool composing() const { return composing_; }
    // What is drawn after the caret now (empty: nothing).
    const std::string& shownSuggestion() const { return shown_.shown; }
    // The caret's x in the field.
    double caretX() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool onKeyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void refreshSuggestion();
    void report(const std::optional<std::string>& value);
    bool caretAtEnd() const;
    bool scrolledFromStart() const;
    // Starts or ends the left-edge fade when its visibility changed.
    void followOverflowFade(bool visible);
    double now() const;
    // The y of the typed text's baseline in the field.
    double textBaseline() const;
    // A layout of the field's own context and attributes, as the field lays out its text.
    Glib::RefPtr<Pango::Layout> layoutLikeText(const std::string& content) const;

    Gtk::Text text_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Callbacks callbacks_;
    std::optional<std::string> inlineCompletion_;
    std::optional<std::string> actionPreview_;
    FieldSuggestion shown_;
    std::optional<std::string> reported_;
    unsigned reportRevision_ = 0;
    bool composing_ = false;
    bool settingText_ = false;
    // Asked for the focus before it was in a window: taken when it shows (the whole text
    // selected, or not).
    std::optional<bool> focusWhenShown_;
    bool fadesOverflow_ = true;
    double fontSize_;
    const Clock* clock_ = nullptr;
    std::function<bool()> reduceMotion_;
    AnimatedValue overflowFade_;
    bool overflowFadeVisible_ = false;
    guint fadeTick_ = 0;
    gulong preeditHandler_ = 0;
    Lifetime<OmnibarTextField> lifetime_{this};
};

}  // namespace mirl
