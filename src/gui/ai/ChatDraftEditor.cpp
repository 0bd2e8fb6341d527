#include "gui/ai/ChatDraftEditor.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>

#include <algorithm>
#include <memory>

#include "core/ai/ChatAttachments.h"
#include "core/base/GLibHandle.h"
#include "gui/sites/TarnveldIcon.h"
#include "platform/AsyncCall.h"
#include "platform/StreamRead.h"

namespace mirl {

namespace {

std::vector<std::string> fileUris(GSList* files) {
    std::vector<std::string> uris;
    for (GSList* item = files; item; item = item->next) {
        // A file of a remote mount keeps its own scheme; the attachment reader refuses it.
        GCharHandle uri(g_file_get_uri(G_FILE(item->data)));
        if (uri.get()) uris.emplace_back(uri.get());
    }
    return uris;
}

// Every type the clipboard can give, a picture held in this program as the types it would be
// written as.
std::vector<std::string> offeredTypes(GdkClipboard* clipboard) {
    GdkContentFormats* all = gdk_content_formats_union_serialize_mime_types(
        gdk_content_formats_ref(gdk_clipboard_get_formats(clipboard)));
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(all, &count);
    std::vector<std::string> out(types, types + count);
    gdk_content_formats_unref(all);
    return out;
}

}  // namespace

ChatDraftEditor::ChatDraftEditor() {
    add_css_class("mirl-chat-draft");
    text_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    text_.set_accepts_tab(false);
    text_.set_left_margin(static_cast<int>(chatDraftHorizontalInset));
    text_.set_right_margin(static_cast<int>(chatDraftHorizontalInset));
    text_.set_top_margin(static_cast<int>(chatDraftVerticalInset));
    text_.set_bottom_margin(static_cast<int>(chatDraftVerticalInset));
    text_.set_hexpand(true);
    scroller_.set_child(text_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
    scroller_.set_has_frame(false);
    scroller_.set_overlay_scrolling(true);
    scroller_.set_kinetic_scrolling(false);
    scroller_.set_hexpand(true);
    set_child(scroller_);

    placeholder_.add_css_class("mirl-chat-draft-placeholder");
    placeholder_.set_halign(Gtk::Align::START);
    placeholder_.set_valign(Gtk::Align::START);
    placeholder_.set_margin_start(static_cast<int>(chatDraftHorizontalInset));
    placeholder_.set_margin_top(static_cast<int>(chatDraftVerticalInset));
    placeholder_.set_can_target(false);
    placeholder_.set_ellipsize(Pango::EllipsizeMode::END);
    hideFromAccessibility(placeholder_);
    add_overlay(placeholder_);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keyPressed_ = keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); }, false);
    text_.add_controller(keys);

    auto focus = Gtk::EventControllerFocus::create();
    focusEntered_ = focus->signal_enter().connect([this] {
        if (focusChanged_) focusChanged_(true);
    });
    focusLeft_ = focus->signal_leave().connect([this] {
        if (focusChanged_) focusChanged_(false);
    });
    text_.add_controller(focus);

    g_signal_connect(text_.gobj(), "paste-clipboard", G_CALLBACK(pasting), this);
    g_signal_connect(text_.gobj(), "preedit-changed", G_CALLBACK(preeditChanged), this);

    // Before the field's own drop handling, which would insert a file list as text.
    drop_ = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop_), GTK_PHASE_CAPTURE);
    g_signal_connect(drop_, "accept", G_CALLBACK(dropAccepted), this);
    g_signal_connect(drop_, "drop", G_CALLBACK(dropped), this);
    gtk_widget_add_controller(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER(drop_));

    bufferChanged_ = text_.get_buffer()->signal_changed().connect([this] { textEdited(); });
    // A new width rewraps the text: the height follows.
    adjustmentChanged_ = scroller_.get_hadjustment()->signal_changed().connect([this] { updateHeight(); });
    signal_map().connect([this] {
        updateHeight();
        if (focusWanted_) requestFocus();
    });
    updateHeight();
}

ChatDraftEditor::~ChatDraftEditor() {
    lifetime_.end();
    // The field may outlive the editor (its window holds the focused widget) and lose the focus
    // as its window goes: its controllers must not call back into this editor then.
    keyPressed_.disconnect();
    focusEntered_.disconnect();
    focusLeft_.disconnect();
    bufferChanged_.disconnect();
    adjustmentChanged_.disconnect();
    g_signal_handlers_disconnect_by_data(text_.gobj(), this);
    g_signal_handlers_disconnect_by_data(drop_, this);
    // The pasted pictures were the field's own; a host still reading one gets a missing file.
    std::error_code ignored;
    if (!pastedFolder_.empty()) std::filesystem::remove_all(pastedFolder_, ignored);
}

void ChatDraftEditor::setText(const std::string& text) {
    if (this->text() == text) return;
    settingText_ = true;
    text_.get_buffer()->set_text(text);
    settingText_ = false;
    placeholder_.set_visible(text.empty());
    updateHeight();
}

std::string ChatDraftEditor::text() const {
    return const_cast<Gtk::TextView&>(text_).get_buffer()->get_text();
}

void ChatDraftEditor::setPlaceholder(const std::string& placeholder) {
    placeholder_.set_text(placeholder);
    setAccessibleLabel(text_, placeholder);
}

void ChatDraftEditor::setEnabled(bool enabled) {
    enabled_ = enabled;
    text_.set_editable(enabled);
    // The caret is hidden by the style, not by turning the view's cursor off: a view that stops
    // being editable while another widget has the focus has its caret's blink still pending, and
    // GTK 4.8 aborts when that blink comes to a view whose cursor is off.
    if (enabled)
        remove_css_class("disabled");
    else
        add_css_class("disabled");
}

void ChatDraftEditor::setAcceptFiles(AcceptFiles accept) { accept_ = std::move(accept); }
void ChatDraftEditor::setSubmit(std::function<void()> submit) { submit_ = std::move(submit); }
void ChatDraftEditor::setTextChanged(std::function<void(const std::string&)> changed) {
    textChanged_ = std::move(changed);
}
void ChatDraftEditor::setFocusChanged(std::function<void(bool)> changed) {
    focusChanged_ = std::move(changed);
}

void ChatDraftEditor::requestFocus() {
    focusWanted_ = true;
    if (!enabled_ || !get_mapped()) return;
    focusWanted_ = false;
    if (!text_.has_focus()) text_.grab_focus();
}

void ChatDraftEditor::takeFiles(std::vector<std::string> uris) {
    if (takesFiles()) accept_(std::move(uris));
}

bool ChatDraftEditor::keyPressed(guint keyval, Gdk::ModifierType state) {
    ChatDraftKey key;
    key.returnOrEnter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
    key.shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    key.control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    key.alt = (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK;
    key.super =
        (state & (Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::META_MASK)) != Gdk::ModifierType(0);
    key.composing = composing_;
    key.canSubmit = submit_ != nullptr;
    switch (chatDraftKeyAction(key)) {
        case ChatDraftKeyAction::submit:
            submit_();
            return true;
        case ChatDraftKeyAction::lineBreak: {
            auto buffer = text_.get_buffer();
            buffer->erase_selection(true, text_.get_editable());
            buffer->insert_interactive_at_cursor("\n", text_.get_editable());
            text_.scroll_to(buffer->get_insert());
            return true;
        }
        case ChatDraftKeyAction::ignored:
            return true;
        case ChatDraftKeyAction::standard:
            return false;
    }
    return false;
}

void ChatDraftEditor::textEdited() {
    const auto now = text();
    placeholder_.set_visible(now.empty());
    updateHeight();
    if (!settingText_ && textChanged_) textChanged_(now);
}

double ChatDraftEditor::lineHeight() {
    // The editor's font is the system font at 13 points, as the stylesheet sets it for the text.
    auto layout = text_.create_pango_layout("X");
    auto font = text_.get_pango_context()->get_font_description();
    font.set_absolute_size(13 * PANGO_SCALE);
    layout->set_font_description(font);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return height > 0 ? height : 16;
}

void ChatDraftEditor::updateHeight() {
    int width = scroller_.get_width();
    if (width <= 0) width = 300;
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    text_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    const double contentBottom = std::max(0, natural - 2 * static_cast<int>(chatDraftVerticalInset));
    auto next = chatDraftHeight(lineHeight(), contentBottom);
    measuredWidth_ = width;
    if (next.height == height_.height && next.scrolls == height_.scrolls) return;
    height_ = next;
    const int height = static_cast<int>(next.height);
    // The order keeps the minimum at or below the maximum at every step.
    if (height > scroller_.get_max_content_height()) {
        scroller_.set_max_content_height(height);
        scroller_.set_min_content_height(height);
    } else {
        scroller_.set_min_content_height(height);
        scroller_.set_max_content_height(height);
    }
    // A field that doesn't scroll takes its text view's height, which is 0 until the view has
    // laid its text out: the field's own height holds it open from the first frame.
    scroller_.set_size_request(-1, height);
    // While the text fits the field doesn't scroll, so the wheel scrolls what is around it.
    scroller_.set_policy(Gtk::PolicyType::NEVER,
                         next.scrolls ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::NEVER);
    if (!next.scrolls) scroller_.get_vadjustment()->set_value(0);
}

void ChatDraftEditor::pasting(GtkTextView* view, gpointer data) {
    auto* self = static_cast<ChatDraftEditor*>(data);
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view));
    const auto offered = offeredTypes(clipboard);
    const auto kind = chatPasteKind(
        gdk_content_formats_contain_gtype(gdk_clipboard_get_formats(clipboard), GDK_TYPE_FILE_LIST), offered);
    if (kind == ChatPasteKind::text) return;
    // Files are never pasted as their names, even when the clipboard also offers text.
    g_signal_stop_emission_by_name(view, "paste-clipboard");
    if (!self->takesFiles()) return;
    if (kind == ChatPasteKind::picture) return self->pastePicture(clipboard, offered);
    auto* weak = new std::weak_ptr<ChatDraftEditor*>(self->lifetime_.weak());
    gdk_clipboard_read_value_async(
        clipboard, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<ChatDraftEditor*>> weak(
                static_cast<std::weak_ptr<ChatDraftEditor*>*>(data));
            GError* error = nullptr;
            const GValue* value = gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, &error);
            std::vector<std::string> uris;
            // A clipboard that offered files but gave none still hands an empty list.
            if (value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
                uris = fileUris(static_cast<GSList*>(g_value_get_boxed(value)));
            g_clear_error(&error);
            if (auto* editor = Lifetime<ChatDraftEditor>::get(*weak)) editor->takeFiles(std::move(uris));
        },
        weak);
}

void ChatDraftEditor::pastePicture(GdkClipboard* clipboard, const std::vector<std::string>& offered) {
    std::vector<const char*> wanted;
    for (const auto& type : chatPastedPictureTypes())
        if (std::find(offered.begin(), offered.end(), type.mimeType) != offered.end())
            wanted.push_back(type.mimeType);
    wanted.push_back(nullptr);
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            gdk_clipboard_read_async(clipboard, wanted.data(), G_PRIORITY_DEFAULT, nullptr, ready, data);
        },
        [](ChatDraftEditor& self, GObject* source, GAsyncResult* result) {
            const char* mimeType = nullptr;
            auto stream = GObjectRef<GInputStream>::adopt(
                gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, &mimeType, nullptr));
            const std::string type = mimeType ? mimeType : "";
            if (!stream) return self.keepPastedPicture(type, std::nullopt);
            // One byte past the limit is enough for the reader to refuse it as too large.
            readStream(std::move(stream), chatAttachmentFileLimit,
                       [weak = self.lifetime_.weak(), type](std::optional<std::string> bytes) {
                           if (auto* editor = Lifetime<ChatDraftEditor>::get(weak))
                               editor->keepPastedPicture(type, std::move(bytes));
                       });
        });
}

void ChatDraftEditor::keepPastedPicture(const std::string& mimeType, std::optional<std::string> bytes) {
    // What can't be had still reaches the host, which says the paste held nothing readable.
    if (!bytes || bytes->empty()) return takeFiles({});
    if (pastedFolder_.empty()) {
        GCharHandle made(g_dir_make_tmp("mirl-pasted-XXXXXX", nullptr));
        if (!made) return takeFiles({});
        pastedFolder_ = made.get();
    }
    // A folder for each paste, so every picture keeps its plain name.
    auto folder = pastedFolder_ / std::to_string(++pastes_);
    std::error_code failed;
    std::filesystem::create_directory(folder, failed);
    if (failed) return takeFiles({});
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failed);
    auto path = folder / chatPastedPictureName(mimeType);
    auto file = GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    auto contents =
        std::make_shared<GLibHandle<GBytes, g_bytes_unref>>(g_bytes_new(bytes->data(), bytes->size()));
    startAsyncCall(
        lifetime_,
        [&](GAsyncReadyCallback ready, gpointer data) {
            g_file_replace_contents_bytes_async(file.get(), contents->get(), nullptr, FALSE,
                                                G_FILE_CREATE_PRIVATE, nullptr, ready, data);
        },
        [file, contents](ChatDraftEditor& self, GObject*, GAsyncResult* result) {
            if (!g_file_replace_contents_finish(file.get(), result, nullptr, nullptr))
                return self.takeFiles({});
            GCharHandle uri(g_file_get_uri(file.get()));
            self.takeFiles({uri.get()});
        });
}

void ChatDraftEditor::preeditChanged(GtkTextView*, const char* preedit, gpointer data) {
    static_cast<ChatDraftEditor*>(data)->composing_ = preedit && *preedit;
}

gboolean ChatDraftEditor::dropAccepted(GtkDropTarget*, GdkDrop* drop, gpointer data) {
    auto* self = static_cast<ChatDraftEditor*>(data);
    return self->takesFiles() &&
           gdk_content_formats_contain_gtype(gdk_drop_get_formats(drop), GDK_TYPE_FILE_LIST);
}

gboolean ChatDraftEditor::dropped(GtkDropTarget*, const GValue* value, double, double, gpointer data) {
    auto* self = static_cast<ChatDraftEditor*>(data);
    if (!self->takesFiles()) return FALSE;
    std::vector<std::string> uris;
    if (value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        uris = fileUris(static_cast<GSList*>(g_value_get_boxed(value)));
    self->takeFiles(std::move(uris));
    return TRUE;
}

}  // namespace mirl
