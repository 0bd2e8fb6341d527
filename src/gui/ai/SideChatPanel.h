#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/textview.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/ai/ChatTurn.h"
#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "gui/ai/ChatGPTAnswerBody.h"

namespace mirl {

class BrowserTab;
class BrowserWindowState;
class ChatApprovalStack;
class ChatGPTConnectionView;
class ChatToolApprovalView;
class ClaudeConnectionView;
class PageReadApprovalView;
class SideChatAccess;
class SideChatState;

// One question and its answer in the side chat's transcript, with the answer's progress line
// while it runs.
class SideChatTurnRow : public Gtk::Box {
public:
    SideChatTurnRow(BrowserWindowState& window, std::function<void(const std::string&)> openLink);
    void update(const ChatTurn& turn);

    const Uuid& turnID() const { return turnID_; }
    Gtk::Label& question() { return question_; }
    ChatGPTAnswerBody& answer() { return answer_; }
    Gtk::Label& progress() { return progress_; }
    Gtk::Label& error() { return error_; }
    Gtk::Label& modelName() { return model_; }
    sigc::signal<bool(const std::string&)>& linkActivated() { return linkActivated_; }

private:
    Uuid turnID_;
    Gtk::Label question_;
    ChatGPTAnswerBody answer_;
    Gtk::Label progress_;
    Gtk::Box sources_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label error_;
    Gtk::Label model_;
    sigc::signal<bool(const std::string&)> linkActivated_;
};

// The side chat beside the page: the header, the transcript (a list over the turns that builds
// only the rows on screen), the consent and summary rows, the approval cards and the composer.
class SideChatPanel : public Gtk::Box {
public:
    SideChatPanel(BrowserWindowState& window, BrowserTab& tab);
    ~SideChatPanel() override;

    SideChatState& state() { return state_; }
    Gtk::Button& summarizeButton() { return summarize_; }
    Gtk::Button& newChatButton() { return newChat_; }
    Gtk::Button& closeButton() { return close_; }
    Gtk::Label& errorLabel() { return error_; }
    Gtk::ListView& transcript() { return list_; }
    const Gtk::Box& emptyState() const { return empty_; }
    Gtk::Box& consentRow() { return consent_; }
    Gtk::Button& allowSharingButton() { return allowSharing_; }
    Gtk::Button& reviewButton() { return review_; }
    Gtk::Box& summaryRow() { return summary_; }
    Gtk::Button& cancelSummaryButton() { return cancelSummary_; }
    Gtk::Popover& contextPreview() { return preview_; }
    Gtk::Label& contextPreviewText() { return previewText_; }
    Gtk::TextView& draftEditor() { return draft_; }
    Gtk::Button& pageChip() { return pageChip_; }
    Gtk::Button& sendButton() { return send_; }
    ChatToolApprovalView* toolApproval() const;
    PageReadApprovalView* pageReadApproval() const;
    // The row of a turn while it is built (on screen).
    SideChatTurnRow* row(const Uuid& turnID) const;

    // Return in the draft: sends the question when the chat may.
    void submitDraft();
    // The send button: stops a running answer or read, else sends.
    void sendOrStop();
    // Escape: stops what runs, else closes the chat. True when it did something.
    bool escape();
    // A link in an answer; true when the panel took it.
    bool openLink(const std::string& address);
    void focusComposer();

private:
    void refresh();
    void syncTurns();
    void syncDraft();

    BrowserWindowState& window_;
    BrowserTab& tab_;
    SideChatState& state_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label title_;
    Gtk::Button summarize_;
    Gtk::Button newChat_;
    Gtk::Button close_;
    Gtk::Label error_;
    Gtk::Box middle_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Box empty_{Gtk::Orientation::VERTICAL, 10};
    std::unique_ptr<ChatGPTConnectionView> chatGPTConnection_;
    std::unique_ptr<ClaudeConnectionView> claudeConnection_;
    Gtk::ScrolledWindow scroller_;
    Glib::RefPtr<Gtk::StringList> turnIDs_;
    Gtk::ListView list_;
    std::map<Uuid, SideChatTurnRow*> rows_;
    Gtk::Box composer_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box consent_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button allowSharing_;
    Gtk::Button review_;
    Gtk::Box summary_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label summaryText_;
    Gtk::Button cancelSummary_;
    Gtk::Popover preview_;
    Gtk::Label previewText_;
    std::unique_ptr<ChatApprovalStack> approvals_;
    Gtk::Box surface_{Gtk::Orientation::VERTICAL, 6};
    Gtk::TextView draft_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button pageChip_;
    Gtk::Button send_;
    bool writingDraft_ = false;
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
