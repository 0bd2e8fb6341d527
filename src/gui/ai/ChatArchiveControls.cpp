/*
 * Saves the conversation on show to the archive and lists saved chats to open or delete. Opening
 * the popover builds the list, whose rows call back into open() and confirmDeletion(); closing it
 * drops the list. The session's archive ID ties the conversation to its saved copy: save() passes
 * it on, open() sets it and deleteChat() compares with it. Saving and deleting finish in callbacks
 * guarded by lifetime_, and both report failures through showFailure().
 */
#include "gui/ai/ChatArchiveControls.h"

#include "core/ai/ChatArchive.h"
#include "core/ai/ChatSession.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/ai/SavedChatHistory.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/WindowSheets.h"

namespace mirl {

ChatArchiveControls::ChatArchiveControls(WindowContext& window, ChatSession& session,
                                         ChatArchive& archive)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), window_(window), session_(session), archive_(archive) {
    history_.set_label("saved chats");
    history_.set_tooltip_text("saved chats");
    setAccessibleLabel(history_, "saved chats");
    history_.set_has_frame(false);
    history_.add_css_class("mirl-chat-control");
    history_.set_popover(popover_);
    popover_.signal_show().connect([this] { showHistory(); });
    popover_.signal_closed().connect([this] {
        popover_.unset_child();
        list_.reset();
    });
    append(history_);

    save_.set_label("save to chats");
    save_.set_tooltip_text("save to chats");
    setAccessibleLabel(save_, "save to chats");
    save_.add_css_class("flat");
    save_.add_css_class("mirl-chat-control");
    save_.signal_clicked().connect([this] { save(); });
    append(save_);
    update();
}

ChatArchiveControls::~ChatArchiveControls() {
    // list_ is declared after popover_, so it would be destroyed first, while still the popover's
    // child; it is detached before that.
    popover_.unset_child();
    list_.reset();
}

bool ChatArchiveControls::privateProfile() const { return window_.selectedProfileRecord().privateMode; }

void ChatArchiveControls::update() {
    const bool kept = !privateProfile();
    history_.set_visible(kept);
    save_.set_visible(kept && !session_.turns.get().empty());
}

void ChatArchiveControls::save() {
    // update() only hides the button, and this method is public, so the rule for private profiles
    // is checked again here.
    if (privateProfile()) return;
    archive_.save(session_.archiveID.get(), window_.selectedProfileID.get(), session_.turns.get(),
                  lifetime_.guard([](ChatArchiveControls& self, std::exception_ptr failure) {
                      if (self.showFailure(failure)) return;
                      self.window_.feedback.post(BrowserNotice::Kind::copied, "check", "saved to chats");
                      self.window_.scheduleSave();
                  }));
}

void ChatArchiveControls::showHistory() {
    // A list already up is kept; the closed handler resets list_, so the next opening builds one
    // for the profile selected then.
    if (list_) return;
    list_ = std::make_unique<SavedChatHistory>(
        archive_, window_.selectedProfileID.get(), session_.archiveID.get(),
        SavedChatHistory::Actions{[this](const SavedChat& chat) { open(chat); },
                                  [this](const SavedChat& chat) { confirmDeletion(chat); }});
    popover_.set_child(*list_);
}

void ChatArchiveControls::open(const SavedChat& chat) {
    // A chat of another profile, or a choice made while the session is searching, changes nothing
    // and leaves the popover open.
    if (chat.profileID != window_.selectedProfileID.get() || session_.searching.get()) return;
    session_.restore(chat.turns);
    // Saving again replaces this chat instead of keeping a copy.
    session_.archiveID = chat.id;
    popover_.popdown();
}

void confirmSavedChatDeletion(WindowContext& window, const SavedChat& chat,
                              std::function<void()> confirmed) {
    auto* coordinator = window.application.coordinator;
    // Without a coordinator nothing is asked and confirmed doesn't run, so the chat stays.
    if (!coordinator) return;
    DestructiveAlert::AlertTexts texts;
    texts.message = "delete saved chat?";
    texts.informativeText = "This deletes " + chat.title() + " from this computer. It cannot be undone.";
    texts.buttons = {"delete chat", "cancel"};
    // These index texts.buttons: 0 is "delete chat" and 1 is "cancel", so reordering the buttons
    // means changing both.
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    presentDestructiveAlert(*coordinator, window, std::move(texts),
                            [confirmed = std::move(confirmed)](int response) {
                                if (response == firstButtonResponse) confirmed();
                            });
}

void ChatArchiveControls::confirmDeletion(const SavedChat& chat) {
    popover_.popdown();
    // The callback holds its own copy of the chat and a weak reference to these controls, so an
    // answer given after they are gone deletes nothing.
    confirmSavedChatDeletion(window_, chat, [weak = lifetime_.weak(), chat] {
        if (auto* self = Lifetime<ChatArchiveControls>::get(weak)) self->deleteChat(chat);
    });
}

void ChatArchiveControls::deleteChat(const SavedChat& chat) {
    // The chat may be an element of the list the deletion replaces.
    const Uuid id = chat.id;
    // The application resets the side chats that showed it; this page resets its own chat.
    window_.application.deleteSavedChat(
        id, lifetime_.guard([id](ChatArchiveControls& self, std::exception_ptr failure) {
            if (self.showFailure(failure)) return;
            // The conversation on show no longer has a saved copy: its next save must not bring it back.
            if (self.session_.archiveID.get() == id) self.session_.startNewChat();
            self.window_.scheduleSave();
        }));
}

// The message can be read from an exception_ptr only by rethrowing it. Null means success and
// leaves an earlier window error in place; callers go on only when this returns false.
bool ChatArchiveControls::showFailure(std::exception_ptr failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        window_.error = std::optional<std::string>(e.what());
    }
    return true;
}

}  // namespace mirl
