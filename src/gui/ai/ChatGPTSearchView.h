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
#include "gui/ai/ChatTranscript.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class WindowContext;
class ChatApprovalStack;
class ChatArchiveControls;
class ChatComposerSurface;
class ChatDraftEditor;
class ChatSendButton;
class ChatSession;
class ChatAnswerRow;
class ChatConnectionRecovery;
class ChatHeightSpring;
class ChatModelMenu;
class ChatRowTransition;
class ChatToolApprovalView;
class ClaudeConnectionView;
class PageReadApprovalView;

// The AI search page of a tab: the header, the conversation of the tab's chat (or the empty
// page before the first question) and the composer. It follows the session as it changes;
// a streamed answer changes only its own row, and a row is built only when it comes near the
// visible part of the transcript, so a long chat shows at once.
class ChatGPTSearchView : public Gtk::Box {
public:
    // Links that open in the browser open through `actions`.
    ChatGPTSearchView(WindowContext& window, ChatSession& session, WindowActions actions);
    ~ChatGPTSearchView() override;

    ChatSession& session() { return session_; }
    WindowContext& window() { return window_; }
    ChatGPTConnectionView* chatGPTConnection() { return chatGPTConnection_.get(); }
    // The connection panel that the header's account button opens over the transcript.
    ChatGPTConnectionView* connectionPanel() { return connectionPanel_.get(); }
    ClaudeConnectionView* claudeConnection() { return claudeConnection_.get(); }
    ChatDraftEditor& draftEditor() { return *draft_; }
    Gtk::Button& sendButton();
    Gtk::Button& newSearchButton() { return newSearch_; }
    Gtk::Button& accountButton() { return accountButton_; }
    const Gtk::Label& footer() const { return footer_; }
    // The footer's "manage usage" link, shown while a connected ChatGPT answers.
    Gtk::Label& usageLink() { return usage_; }
    ChatModelMenu& modelMenu() { return *modelMenu_; }
    ChatComposerSurface& composerSurface() { return *surface_; }
    Gtk::ScrolledWindow& transcript() { return transcript_; }
    // "saved chats" and "save to chats"; none without an archive.
    ChatArchiveControls* archiveControls() const { return archiveControls_.get(); }
    const Gtk::Box& emptyState() const { return empty_; }
    // The approval cards while the chat waits for the user.
    ChatToolApprovalView* toolApproval() const;
    PageReadApprovalView* pageReadApproval() const;
    // The row of a visible turn: built once it came near the visible part of the transcript.
    ChatAnswerRow* row(const Uuid& turnID) const;
    // Does what a link inside the page does.
    void openLink(const std::string& address);
    // What Return in the draft does.
    void submitDraft();
    void sendOrStop();
    bool canSend() const;
    // Shows all of a turn's sources, or four again.
    void toggleSources(const Uuid& turnID);
    // Puts a turn's answer on the clipboard; its button says so for two seconds.
    void copyAnswer(const Uuid& turnID);
    // Question editing: one question at a time.
    void beginEditing(const Uuid& turnID);
    void cancelEditing();
    void submitEditedQuestion(const Uuid& turnID);
    void showVersion(const Uuid& turnID, int offset);
    const std::optional<Uuid>& editingTurnID() const { return editingTurnID_; }
    const std::string& editedQuery() const { return editedQuery_; }
    void setEditedQuery(std::string text);
    // Whether the composer's field has the keyboard focus, as the page knows it.
    bool focused() const { return focused_; }
    // Whether the transcript keeps the end of a streaming answer in view.
    bool followsAnswer() const { return transcript_.followsAnswer(); }
    // How wide a row of the transcript is, or will be before it is laid out.
    double rowWidth() const;
    // Whether the scroll to a new turn still runs.
    bool scrolling() const { return transcript_.scrolling(); }
    // Whether the transcript is still to build rows that came near the view, or to hold a row
    // in place after rows above it grew.
    bool buildingRows() const { return transcript_.buildQueued(); }

private:
    // The content column: at most 760 wide, centred, 32 clear at the sides; the composer keeps
    // to the same column.
    static constexpr int columnWidth = 760;
    static constexpr int columnPadding = 32;

    void refresh();
    void syncRows();
    void watchLayout(bool watch);
    void followInLayout();
    void syncDraft();
    void focusComposer();
    bool providerReady() const;
    ChatChoiceStore choiceStore();
    void syncModelMenu();
    void syncConnection();

    WindowContext& window_;
    WindowActions actions_;
    ChatSession& session_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Label title_;
    Gtk::Button accountButton_;
    std::unique_ptr<ChatArchiveControls> archiveControls_;
    Gtk::Button newSearch_;
    Gtk::Overlay transcriptOverlay_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 32};
    std::unique_ptr<ChatGPTConnectionView> connectionPanel_;
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 20};
    Gtk::Label emptyTitle_;
    Gtk::Label providerLine_;
    Gtk::Box examples_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Box connection_{Gtk::Orientation::VERTICAL, 12};
    // The connection form is at most 460 wide inside the card's padding of 20, centred; its
    // note on one line would otherwise stretch it across the page.
    WidthClamp connectionClamp_{connection_, 460 + 2 * 20, 0};
    Gtk::Label connectionText_;
    Gtk::Button connect_;
    // The chat's ChatGPT connection, when the program has one.
    std::unique_ptr<ChatGPTConnectionView> chatGPTConnection_;
    std::unique_ptr<ClaudeConnectionView> claudeConnection_;
    Gtk::Label unavailable_;
    WidthClamp contentClamp_{content_, columnWidth, columnPadding};
    ChatTranscript transcript_;
    std::set<Uuid> expandedSources_;
    Gtk::Box composer_{Gtk::Orientation::VERTICAL, 8};
    std::unique_ptr<ChatConnectionRecovery> recovery_;
    std::unique_ptr<ChatComposerSurface> surface_;
    std::unique_ptr<ChatApprovalStack> approvals_;
    std::unique_ptr<ChatDraftEditor> draft_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Box webChip_{Gtk::Orientation::HORIZONTAL, 5};
    std::unique_ptr<ChatModelMenu> modelMenu_;
    std::unique_ptr<ChatSendButton> send_;
    Gtk::Box footerRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label footer_;
    Gtk::Label usage_;
    WidthClamp composerClamp_{composer_, columnWidth, columnPadding};
    std::optional<Uuid> copiedTurnID_;
    std::optional<Uuid> editingTurnID_;
    std::string editedQuery_;
    bool focused_ = false;
    bool connectionVisible_ = false;
    bool wasConnected_ = false;
    // The last turn and its answer as last shown: a new last turn is scrolled to, a growing
    // answer followed.
    std::optional<Uuid> lastTurnID_;
    std::string lastAnswer_;
    bool followEnd_ = false;
    // The transcript's end moved while it was followed: the view goes there before the frame is
    // drawn, from the frame clock's layout phase, which lays the view out again at once.
    bool followPending_ = false;
    gulong followLayout_ = 0;
    Glib::RefPtr<Gdk::FrameClock> followClock_;
    sigc::connection changes_;
    sigc::connection claudeChanges_;
    sigc::connection accountChanges_;
    Lifetime<ChatGPTSearchView> lifetime_{this};
};

// One question and its answer in the transcript. Until it comes near the visible part of the
// transcript it is an empty box of its estimated height; `build` makes what it shows.
class ChatAnswerRow : public ChatTranscriptRow {
public:
    struct State {
        std::pair<std::size_t, std::size_t> version{0, 1};
        bool first = false;
        bool canRetry = false;
        bool canEdit = false;
        bool sourcesExpanded = false;
        bool copied = false;
        bool editing = false;
        bool answering = false;
        bool searching = false;
        bool operator==(const State&) const = default;
    };

    explicit ChatAnswerRow(ChatGPTSearchView& view);
    ~ChatAnswerRow() override;

    void update(const ChatTurn& turn, const State& state);
    bool built() const override { return parts_ != nullptr; }
    void build() override;
    // The height it stands in with until it is built, for a transcript this wide.
    double estimatedHeight(double width) const;
    // What it measures for a transcript this wide.
    double measuredHeight(double width) const;
    double heightBeforeLayout(double width) const override;
    const Uuid& turnID() const override { return turn_.id; }

    // What the row shows, once built.
    const Gtk::Label& question() const;
    Gtk::Button& editButton();
    // The question editor while the question is edited.
    Gtk::TextView* editor() const;
    Gtk::Button& cancelEditButton();
    Gtk::Button& submitEditButton();
    const Gtk::Label& providerLine() const;
    const Gtk::Label& progress() const;
    const Gtk::Label& sourceNote() const;
    ChatGPTAnswerBody& answer();
    const Gtk::Label& error() const;
    const Gtk::Box& errorBox() const;
    const Gtk::Label& versionLabel() const;
    Gtk::Button& previousVersion();
    Gtk::Button& nextVersion();
    Gtk::Button& copyButton();
    const Gtk::Label& copyLabel() const;
    Gtk::Button& retryButton();
    const Gtk::Label& usageLink() const;
    Gtk::Button& searchEngineButton();
    Gtk::Button& sourcesToggle();
    // The source cards shown, in order.
    std::vector<Gtk::Button*> sourceCards() const;
    // How the answer text comes in, and the height of the sources' grid.
    ChatRowTransition& answerTransition();
    ChatHeightSpring& sourcesSpring();

private:
    struct Parts;
    void apply();
    void applyEditing();

    ChatGPTSearchView& view_;
    ChatTurn turn_;
    State state_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirl
