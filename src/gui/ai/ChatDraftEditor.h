#pragma once

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatComposerRules.h"
#include "core/base/Lifetime.h"

namespace mirl {

// The question field of every chat composer: plain text of 13 points, one line high when empty,
// growing to five lines and scrolling beyond; Return sends, Shift+Return breaks the line, and
// files pasted or dropped on it go to the host as file addresses. A pasted picture becomes a
// private file of its own ("pasted image.png"), kept while the field lives. The host gives its values
// with the setters whenever they change and hears the text and the focus through its closures.
class ChatDraftEditor : public Gtk::Overlay {
public:
    using AcceptFiles = std::function<void(std::vector<std::string> uris)>;

    ChatDraftEditor();
    ~ChatDraftEditor() override;

    // The draft: replaced only when it differs, so the caret stays while the user types.
    void setText(const std::string& text);
    std::string text() const;
    // The grey hint while the draft is empty, also the field's accessible label.
    void setPlaceholder(const std::string& placeholder);
    // A disabled field edits nothing and takes neither files nor focus requests.
    void setEnabled(bool enabled);
    // Without it the field takes no files.
    void setAcceptFiles(AcceptFiles accept);
    void setSubmit(std::function<void()> submit);
    // Told on every edit, with the whole text.
    void setTextChanged(std::function<void(const std::string&)> changed);
    // Told when the field gains or loses the keyboard focus.
    void setFocusChanged(std::function<void(bool)> changed);
    // The host's "focus the field": taken once the field is in a window, if still enabled.
    void requestFocus();

    Gtk::TextView& textView() { return text_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    const Gtk::Label& placeholderLabel() const { return placeholder_; }
    bool scrolls() const { return height_.scrolls; }
    double editorHeight() const { return height_.height; }
    bool composing() const { return composing_; }
    bool enabled() const { return enabled_; }
    // Hands the files to the host as a paste or a drop does (for a list read elsewhere).
    void takeFiles(std::vector<std::string> uris);

private:
    bool keyPressed(guint keyval, Gdk::ModifierType state);
    void textEdited();
    void updateHeight();
    double lineHeight();
    static void pasting(GtkTextView* view, gpointer self);
    void pastePicture(GdkClipboard* clipboard, const std::vector<std::string>& offered);
    void keepPastedPicture(const std::string& mimeType, std::optional<std::string> bytes);
    static void preeditChanged(GtkTextView* view, const char* preedit, gpointer self);
    static gboolean dropped(GtkDropTarget* target, const GValue* value, double x, double y, gpointer self);
    static gboolean dropAccepted(GtkDropTarget* target, GdkDrop* drop, gpointer self);
    bool takesFiles() const { return enabled_ && accept_ != nullptr; }

    Gtk::ScrolledWindow scroller_;
    Gtk::TextView text_;
    Gtk::Label placeholder_;
    AcceptFiles accept_;
    std::function<void()> submit_;
    std::function<void(const std::string&)> textChanged_;
    std::function<void(bool)> focusChanged_;
    bool enabled_ = true;
    bool composing_ = false;
    bool settingText_ = false;
    bool focusWanted_ = false;
    ChatDraftHeight height_;
    double measuredWidth_ = -1;
    GtkDropTarget* drop_ = nullptr;
    std::filesystem::path pastedFolder_;
    int pastes_ = 0;
    sigc::connection bufferChanged_;
    sigc::connection adjustmentChanged_;
    sigc::connection keyPressed_;
    sigc::connection focusEntered_;
    sigc::connection focusLeft_;
    Lifetime<ChatDraftEditor> lifetime_{this};
};

}  // namespace mirl
