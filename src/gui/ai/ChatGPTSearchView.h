#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/ai/ChatModelChoice.h"
#include "core/ai/ChatTurn.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Uuid.h"
#include "gui/ai/ChatGPTAnswerBody.h"
#include "gui/ai/ChatGPTConnectionView.h"

namespace mirl {

class BrowserWindowState;
class ChatApprovalStack;
class ChatArchiveControls;
class ChatSession;
class ChatAnswerRow;
class ChatConnectionRecovery;
class ChatModelMenu;
class ChatToolApprovalView;
class PageReadApprovalView;

// The AI search page of a tab: the header, the conversation of the tab's chat (or the empty
// page before the first question) and the composer. It follows the session as it changes;
// a streamed answer changes only its own row.
class ChatGPTSearchView : public Gtk::Box {
public:
    ChatGPTSearchView(BrowserWindowState& window, ChatSession& session);
    ~ChatGPTSearchView() override;

    ChatSession& session() { return session_; }
    BrowserWindowState& window() { return window_; }
    ChatGPTConnectionView* chatGPTConnection() { return chatGPTConnection_.get(); }
    Gtk::TextView& draftEditor() { return draft_; }
    Gtk::Button& sendButton() { return send_; }
    Gtk::Button& newSearchButton() { return newSearch_; }
    const Gtk::Label& footer() const { return footer_; }
    // The footer's "manage usage" link, shown while a connected ChatGPT answers.
    Gtk::Label& usageLink() { return usage_; }
    ChatModelMenu& modelMenu() { return *modelMenu_; }
    // "saved chats" and "save to chats"; none without an archive.
    ChatArchiveControls* archiveControls() const { return archiveControls_.get(); }
    const Gtk::Box& emptyState() const { return empty_; }
    // The approval cards while the chat waits for the user.
    ChatToolApprovalView* toolApproval() const;
    PageReadApprovalView* pageReadApproval() const;
    const Gtk::Label& draftPlaceholder() const { return placeholder_; }
    // The row of a visible turn.
    ChatAnswerRow* row(const Uuid& turnID) const;
    // Does what a link inside the page does.
    void openLink(const std::string& address);
    // What Return in the draft does.
    void submitDraft();
    void sendOrStop();
    // Shows all of a turn's sources, or four again.
    void toggleSources(const Uuid& turnID);
    // Puts a turn's answer on the clipboard; its button says so for two seconds.
    void copyAnswer(const Uuid& turnID);

private:
    void refresh();
    void syncRows();
    void syncDraft();
    bool providerReady() const;
    ChatChoiceStore choiceStore();
    void syncModelMenu();

    BrowserWindowState& window_;
    ChatSession& session_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Label title_;
    std::unique_ptr<ChatArchiveControls> archiveControls_;
    Gtk::Button newSearch_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 32};
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label emptyTitle_;
    Gtk::Label providerLine_;
    Gtk::Box examples_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Box connection_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label connectionText_;
    Gtk::Button connect_;
    // The chat's ChatGPT connection, when the program has one.
    std::unique_ptr<ChatGPTConnectionView> chatGPTConnection_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 32};
    std::map<Uuid, std::unique_ptr<ChatAnswerRow>> rowByTurn_;
    std::set<Uuid> expandedSources_;
    Gtk::Box composer_{Gtk::Orientation::VERTICAL, 8};
    std::unique_ptr<ChatConnectionRecovery> recovery_;
    std::unique_ptr<ChatApprovalStack> approvals_;
    Gtk::Box field_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Overlay draftOverlay_;
    Gtk::TextView draft_;
    Gtk::Label placeholder_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label webChip_;
    std::unique_ptr<ChatModelMenu> modelMenu_;
    Gtk::Button send_;
    Gtk::Box footerRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label footer_;
    Gtk::Label usage_;
    std::optional<Uuid> copiedTurnID_;
    bool writingDraft_ = false;
    bool followsAnswer_ = true;
    sigc::connection changes_;
    sigc::connection claudeChanges_;
    Lifetime<ChatGPTSearchView> lifetime_{this};
};

// One question and its answer in the transcript.
class ChatAnswerRow : public Gtk::Box {
public:
    explicit ChatAnswerRow(ChatGPTSearchView& view);

    void update(const ChatTurn& turn, std::pair<std::size_t, std::size_t> version, bool canRetry,
                bool sourcesExpanded, bool copied);

    const Gtk::Label& question() const { return question_; }
    ChatGPTAnswerBody& answer() { return answer_; }
    const Gtk::Label& error() const { return error_; }
    const Gtk::Label& versionLabel() const { return versionLabel_; }
    Gtk::Button& previousVersion() { return previous_; }
    Gtk::Button& nextVersion() { return next_; }
    Gtk::Button& copyButton() { return copy_; }
    Gtk::Button& retryButton() { return retry_; }
    Gtk::Button& sourcesToggle() { return sourcesToggle_; }
    // The source cards shown, in order.
    std::vector<Gtk::Button*> sourceCards() const { return cards_; }

private:
    ChatGPTSearchView& view_;
    Uuid turnID_;
    Gtk::Label question_;
    Gtk::Box versions_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Button previous_;
    Gtk::Label versionLabel_;
    Gtk::Button next_;
    ChatGPTAnswerBody answer_;
    Gtk::Label error_;
    Gtk::Box sources_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label sourcesTitle_;
    Gtk::Button sourcesToggle_;
    Gtk::FlowBox grid_;
    std::vector<Gtk::Button*> cards_;
    std::vector<std::string> shownSources_;
    Gtk::Box actions_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button copy_;
    Gtk::Button retry_;
};

}  // namespace mirl
