#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/base/Lifetime.h"

namespace mirl {

class ChatSession;

// The three answers of every approval card: "allow", "always allow for this chat" and
// "don’t allow", in one row when they fit, else "allow" and "don’t allow" above the third.
class ChatApprovalActions : public Gtk::Widget {
public:
    explicit ChatApprovalActions(std::function<void(PageReadDecision)> decide);
    ~ChatApprovalActions() override;

    Gtk::Button& button(PageReadDecision decision);
    // Whether the last layout put the three in one row.
    bool oneRow() const { return oneRow_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Widths {
        int allow, allowAll, deny, height;
    };
    Widths widths() const;
    bool fits(int width) const;

    Gtk::Button allow_;
    Gtk::Button allowAll_;
    Gtk::Button deny_;
    bool oneRow_ = true;
};

// The card that asks whether a model may search the web or read a site.
class ChatToolApprovalView : public Gtk::Box {
public:
    ChatToolApprovalView(const ChatToolRequest& request, std::function<void(PageReadDecision)> decide);

    const Uuid& requestID() const { return requestID_; }
    ChatApprovalActions& actions() { return actions_; }

private:
    Uuid requestID_;
    Gtk::Label title_;
    Gtk::Label value_;
    Gtk::Label note_;
    ChatApprovalActions actions_;
};

// The card that asks whether the program may read the pages its own search found.
class PageReadApprovalView : public Gtk::Box {
public:
    PageReadApprovalView(const PageReadRequest& request, std::function<void(PageReadDecision)> decide);

    const Uuid& requestID() const { return requestID_; }
    ChatApprovalActions& actions() { return actions_; }

    const Gtk::ScrolledWindow& sourceList() const { return sourceList_; }

private:
    Uuid requestID_;
    Gtk::Label title_;
    Gtk::ScrolledWindow sourceList_;
    Gtk::Box sources_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label note_;
    ChatApprovalActions actions_;
};

// The card that asks whether a screenshot of the tab may go to the model: the model's reason,
// a thumbnail that opens the screenshot, and what allowing means.
class PageCaptureApprovalView : public Gtk::Box {
public:
    PageCaptureApprovalView(const PageCaptureRequest& request, std::function<void(PageReadDecision)> decide);
    ~PageCaptureApprovalView() override;

    const Uuid& requestID() const { return requestID_; }
    ChatApprovalActions& actions() { return actions_; }
    // The thumbnail; none when the screenshot's data is no picture.
    Gtk::Button* thumbnail() { return thumbnail_.get_child() ? &thumbnail_ : nullptr; }
    Gtk::Popover& preview() { return preview_; }

private:
    Uuid requestID_;
    Gtk::Label title_;
    Gtk::Label reason_;
    Gtk::Button thumbnail_;
    Gtk::Popover preview_;
    Gtk::Label note_;
    ChatApprovalActions actions_;
};

// The cards a chat waits on while the user decides: the tool card, the page-read card and the
// screenshot card in that order, each shown exactly while its request is pending.
class ChatApprovalStack : public Gtk::Widget {
public:
    ChatApprovalStack(ChatSession& session, int spacing);
    ~ChatApprovalStack() override;

    // Follows the session's pending requests.
    void sync();
    ChatToolApprovalView* toolApproval() const { return toolApproval_.get(); }
    PageReadApprovalView* pageReadApproval() const { return pageReadApproval_.get(); }
    PageCaptureApprovalView* pageCaptureApproval() const { return pageCaptureApproval_.get(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    template <class Card, class Request>
    void follow(std::unique_ptr<Card>& card, const std::optional<Request>& request,
                std::function<void(PageReadDecision, const Uuid&)> decide, Gtk::Widget* before);
    void retire(std::unique_ptr<Gtk::Widget> card);

    ChatSession& session_;
    int spacing_;
    std::unique_ptr<ChatToolApprovalView> toolApproval_;
    std::unique_ptr<PageReadApprovalView> pageReadApproval_;
    std::unique_ptr<PageCaptureApprovalView> pageCaptureApproval_;
    std::vector<std::unique_ptr<Gtk::Widget>> retired_;
    bool focusLeft_ = false;
    Lifetime<ChatApprovalStack> lifetime_{this};
};

// The stack of approval cards in a column of limited height: the cards keep their whole
// height, wrapped to the column's width, while it fits and scroll among themselves past it. It
// asks for no height of its own beyond a little, so the column gives it only what is left.
class ChatApprovalScroller : public Gtk::Widget {
public:
    explicit ChatApprovalScroller(ChatApprovalStack& stack);
    ~ChatApprovalScroller() override;

    Gtk::ScrolledWindow& scroller() { return scroller_; }
    // Shows itself exactly while the stack has cards.
    void sync();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    ChatApprovalStack& stack_;
    Gtk::ScrolledWindow scroller_;
};

}  // namespace mirl
