#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/ai/ChatModelChoice.h"
#include "core/ai/ChatTurn.h"
#include "core/ai/SavedChat.h"
#include "core/ai/SideChatState.h"
#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "gui/ai/ChatAttachmentRow.h"
#include "gui/ai/ChatComposerSurface.h"
#include "gui/ai/ChatDraftEditor.h"
#include "gui/ai/ChatFileIntake.h"
#include "gui/ai/ChatGPTAnswerBody.h"
#include "gui/ai/ChatModelMenu.h"
#include "gui/ai/ChatSendButton.h"
#include "gui/ai/ChatTranscript.h"
#include "gui/ai/LiveAnswerProgress.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class ChatApprovalStack;
class ChatApprovalScroller;
class ChatConnectionRecovery;
class ChatGPTConnectionView;
class ChatToolApprovalView;
class ClaudeConnectionView;
class PageCaptureApprovalView;
class PageReadApprovalView;
class SavedChatHistory;
class TarnveldIcon;
class SideChatAccess;

// One question and its answer in the side chat's transcript: what went with the question, the
// answer, its status lines, its live progress, a failure with "retry", and the copy row. Until
// it comes near the visible part of the transcript it is an empty box of its estimated height;
// `build` makes what it shows.
class SideChatTurnRow : public ChatTranscriptRow {
public:
    struct Actions {
        std::function<void(const std::string&)> openLink;
        std::function<void(const ChatDocumentAttachment&)> showDocument;
        std::function<void(const TabChatCapture&)> showCapture;
        std::function<void(const TabChatContext&)> showContext;
        std::function<void(const Uuid&)> copy;
        std::function<void(const Uuid&)> retry;
    };
    SideChatTurnRow(BrowserWindowState& window, Actions actions);
    ~SideChatTurnRow() override;
    // `copied`: this turn's answer was just copied; `canRetry` as the session says.
    void update(const ChatTurn& turn, bool copied, bool canRetry);
    bool built() const override { return parts_ != nullptr; }
    void build() override;
    // The height it stands in with until it is built, for a transcript this wide.
    double estimatedHeight(double width) const;
    double heightBeforeLayout(double width) const override;

    const Uuid& turnID() const override { return turn_.id; }
    // What the row shows, once built.
    Gtk::Label& question();
    // The answer, once there is one.
    ChatGPTAnswerBody* answer();
    LiveAnswerProgress& progress();
    Gtk::Label& error();
    Gtk::Button& retryButton();
    Gtk::Box& answerActions();
    Gtk::Button& copyButton();
    Gtk::Label& modelName();
    Gtk::Box& attachments();
    sigc::signal<bool(const std::string&)>& linkActivated() { return linkActivated_; }

private:
    struct Parts;
    void fill();
    void fillAttachments();

    BrowserWindowState& window_;
    Actions callbacks_;
    ChatTurn turn_;
    bool copied_ = false;
    bool canRetry_ = false;
    std::optional<ChatTurn> shown_;
    bool copiedShown_ = false;
    bool canRetryShown_ = false;
    std::unique_ptr<Parts> parts_;
    sigc::signal<bool(const std::string&)> linkActivated_;
};

// The side chat beside the page: the header, the transcript (a list over the turns that builds
// only the rows on screen), the approval cards, the composer with its attachments and control
// row, and the status lines under it.
class SideChatPanel : public Gtk::Box {
public:
    SideChatPanel(BrowserWindowState& window, BrowserTab& tab);
    ~SideChatPanel() override;

    SideChatState& state() { return state_; }
    Gtk::Button& summarizeButton() { return summarize_; }
    Gtk::MenuButton& historyButton() { return history_; }
    Gtk::Button& newChatButton() { return newChat_; }
    Gtk::Button& closeButton() { return close_; }
    Gtk::Label& errorLabel() { return error_; }
    Gtk::ScrolledWindow& transcript() { return transcript_; }
    const Gtk::Box& emptyState() const { return empty_; }
    Gtk::Box& consentRow() { return consent_; }
    Gtk::Button& allowSharingButton() { return allowSharing_; }
    Gtk::Button& reviewButton() { return review_; }
    Gtk::Box& summaryRow() { return summary_; }
    Gtk::Button& cancelSummaryButton() { return cancelSummary_; }
    // The page-context card over the composer.
    Gtk::Popover& contextCard() { return card_; }
    Gtk::Box& contextCardContent() { return cardContent_; }
    // The preview of a cited page, a screenshot or a file.
    Gtk::Popover& preview() { return preview_; }
    ChatDraftEditor& draftEditor() { return draft_; }
    ChatComposerSurface& surface() { return surface_; }
    ChatAttachmentList& attachmentList() { return attachmentList_; }
    const std::vector<ChatAttachmentRow*>& attachmentRows() const { return attachmentRows_; }
    Gtk::MenuButton& contextMenuButton() { return addContext_; }
    ChatModelMenu& modelMenu() { return *modelMenu_; }
    ChatSendButton& sendButton() { return send_; }
    Gtk::Label& statusLine(const std::string& text);
    // The waiting approval cards, scrolling among themselves when they don't fit.
    Gtk::ScrolledWindow& approvals();
    ChatToolApprovalView* toolApproval() const;
    PageReadApprovalView* pageReadApproval() const;
    PageCaptureApprovalView* pageCaptureApproval() const;
    // The row of a turn once it is built (it came near the visible part of the transcript).
    SideChatTurnRow* row(const Uuid& turnID) const;
    // How many rows are built.
    std::size_t builtRows() const;

    // Return in the draft: sends the question when the chat may.
    void submitDraft();
    // The send button: stops a running answer or read, else sends.
    void sendOrStop();
    // Escape: stops what runs, else closes the chat. True when it did something.
    bool escape();
    // A link in an answer; true when the panel took it.
    bool openLink(const std::string& address);
    void focusComposer();
    // The add-context menu's commands.
    void chooseFiles();
    // The files the chooser answered with.
    void attachChosenFiles(const Glib::RefPtr<Gio::ListModel>& files);
    void attachFiles(std::vector<std::string> uris);
    bool dropFiles(std::vector<std::string> uris);
    // The header's saved chats.
    void openSavedChat(const SavedChat& chat);
    void confirmDeletion(const SavedChat& chat);
    void copyAnswer(const Uuid& turnID);
    const std::optional<Uuid>& copiedTurnID() const { return copiedTurnID_; }
    // The composer's "review": reads the page again and opens the card.
    void review();
    // The previews over the panel: a page a question carried, a screenshot, an attached file.
    void showContext(const TabChatContext& context);
    void showCapture(const TabChatCapture& capture);
    void showDocument(const ChatDocumentAttachment& document);

private:
    void refresh();
    void syncTurns();
    // Keeps the end of a running answer in view while the user stays near it.
    void followAnswer();
    double rowWidth() const;
    void syncAttachments();
    void syncContextMenu();
    void fillContextCard();
    void showPreview(Gtk::Widget& content, int padding, int width);
    void showHistory();
    SideChatState::FileLoad fileLoad();
    ChatChoiceStore choiceStore();
    bool current() const;

    BrowserWindowState& window_;
    BrowserTab& tab_;
    SideChatState& state_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label title_;
    Gtk::Button summarize_;
    Gtk::MenuButton history_;
    Gtk::Popover historyPopover_;
    std::unique_ptr<SavedChatHistory> historyList_;
    Gtk::Button newChat_;
    Gtk::Button close_;
    Gtk::Label error_;
    Gtk::Box middle_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 10};
    std::unique_ptr<ChatGPTConnectionView> chatGPTConnection_;
    std::unique_ptr<ClaudeConnectionView> claudeConnection_;
    Gtk::Label unavailable_;
    // The list follows a growing answer while the user stays within 80 points of its end.
    ChatTranscript transcript_{{0, 80}};
    std::optional<Uuid> copiedTurnID_;
    std::optional<Uuid> lastTurnID_;
    Gtk::Box composer_{Gtk::Orientation::VERTICAL, 10};
    std::unique_ptr<ChatConnectionRecovery> recovery_;
    std::unique_ptr<ChatApprovalStack> approvals_;
    std::unique_ptr<ChatApprovalScroller> approvalScroller_;
    ChatComposerSurface surface_;
    ChatAttachmentList attachmentList_;
    std::vector<ChatAttachmentRow*> attachmentRows_;
    std::string attachmentsShown_;
    ChatDraftEditor draft_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::MenuButton addContext_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::string contextMenuShown_;
    Gtk::ScrolledWindow modelSlot_;
    std::unique_ptr<ChatModelMenu> modelMenu_;
    ChatSendButton send_;
    bool draftFocused_ = false;
    std::unique_ptr<ChatFileIntake> fileIntake_;
    Gtk::Box summary_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label summaryText_;
    Gtk::Button cancelSummary_;
    Gtk::Box consent_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button allowSharing_;
    Gtk::Button review_;
    Gtk::Label earlier_;
    Gtk::Label composerError_;
    Gtk::Label readingFiles_;
    Gtk::Label readingPage_;
    Gtk::Label tooLong_;
    Gtk::Popover card_;
    Gtk::Box cardContent_{Gtk::Orientation::VERTICAL, 12};
    std::string cardShown_;
    Gtk::Popover preview_;
    ViewUpdate update_{[this] { refresh(); }};
    std::vector<sigc::connection> connections_;
    Lifetime<SideChatPanel> lifetime_{this};
};

// The side chat area of a window for its selected tab: the lock screen while a password guards
// the side chat and it is locked, else the panel.
class SideChatAccessPanel : public Gtk::Box {
public:
    SideChatAccessPanel(BrowserWindowState& window, BrowserTab& tab);
    ~SideChatAccessPanel() override;

    const BrowserTab& tab() const { return tab_; }
    SideChatPanel* panel() const { return panel_.get(); }
    const Gtk::Box& lockScreen() const { return lock_; }
    Gtk::Button& unlockButton() { return unlock_; }
    Gtk::Button& lockCloseButton() { return lockClose_; }
    Gtk::Label& lockError() { return lockError_; }

private:
    void refresh();

    BrowserWindowState& window_;
    BrowserTab& tab_;
    SideChatAccess& access_;
    Gtk::Box lock_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Button lockClose_;
    Gtk::Button unlock_;
    Gtk::Label lockError_;
    std::unique_ptr<SideChatPanel> panel_;
    ViewUpdate update_{[this] { refresh(); }};
    std::vector<sigc::connection> connections_;
};

// The 8-point strip before the side chat that resizes it: dragged, or Left and Right by 20.
class SideChatResizeHandle : public Gtk::Widget {
public:
    explicit SideChatResizeHandle(BrowserWindowState& window);

private:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

    BrowserWindowState& window_;
    std::optional<double> startWidth_;
};

}  // namespace mirl
