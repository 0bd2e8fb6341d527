#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/ChatGPTAnswerDisplay.h"
#include "core/ai/ChatTurn.h"
#include "core/base/Lifetime.h"
#include "core/sites/FaviconProvider.h"
#include "gui/ai/ChatGPTInlineAnswer.h"
#include "gui/sites/WebsiteIcon.h"

namespace mirl {

class WindowContext;
class ChatGPTCodeSnippet;

// The answer of one chat turn, block by block: headings, paragraphs and list items (with their
// markers) as rich text with citation chips, fenced code as cards. Consecutive text blocks share
// one text view, up to `blocksPerText` of them. While the answer streams, what it shows catches
// up every 0.1 s and stops before half-written markup; a row keeps its view while it grows. The
// rows stand in stacks of `rowsPerStack`, so that a row added or grown at the end touches its own
// stack and not the hundreds of rows of a long answer before it. The favicons of the cited sites
// come from the window's profile.
class ChatGPTAnswerBody : public Gtk::Box {
public:
    // Enough to make few views of a long answer, few enough that a view out of sight is not drawn
    // and one that grows stays cheap to lay out.
    static constexpr std::size_t blocksPerText = 16;
    static constexpr std::size_t rowsPerStack = 16;

    ChatGPTAnswerBody(WindowContext& window, bool compact, ChatGPTInlineAnswer::Open open);
    ~ChatGPTAnswerBody() override;

    void setTurn(const ChatTurn& turn);
    // The shown text, a line per block, chips read as their labels.
    Glib::ustring text() const;
    const std::string& displayedText() const { return display_.displayedText(); }
    // The text views, each showing a run of text blocks.
    std::vector<ChatGPTInlineAnswer*> inlineAnswers() const;
    std::vector<ChatGPTCodeSnippet*> codeSnippets() const;
    // The list markers shown, in order.
    std::vector<std::string> markers() const;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Stack;
    struct Row {
        bool code = false;
        std::unique_ptr<Gtk::Widget> widget;
        ChatGPTInlineAnswer* inlineView = nullptr;
        ChatGPTCodeSnippet* snippet = nullptr;
        // What the row shows, and of which favicons: a row whose blocks and icons are the same
        // is left alone.
        std::vector<ChatGPTAnswerContent::Block> blocks;
        std::uint64_t iconsRevision = 0;
        bool built = false;
    };

    void layoutBlocks();
    // Puts a row at its place: the `index`th of the answer, after `previous`.
    void place(Gtk::Widget& row, std::size_t index, Gtk::Widget* previous);
    // Draws the children of a box that are in sight of the scrolled view.
    void snapshotInSight(Gtk::Widget& box, const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    void watchScrolling();
    void loadIcons();
    std::optional<Uuid> iconProfileID() const;
    std::string iconTaskKey() const;

    WindowContext& window_;
    bool compact_;
    ChatGPTInlineAnswer::Open open_;
    ChatTurn turn_;
    bool synced_ = false;
    // Whether the rows were last laid out for a streaming answer.
    std::optional<bool> laidOutStreaming_;
    ChatGPTAnswerDisplay display_;
    // The shown text grows at its end while the answer streams: its blocks are read on from
    // where the last reading left off.
    ChatGPTAnswerContent::BlockReader blockReader_;
    // The stacks first: the rows leave them as they go.
    std::vector<std::unique_ptr<Stack>> stacks_;
    // Rows keyed by their first block's start.
    std::vector<std::pair<std::int64_t, Row>> rows_;
    ChatGPTInlineAnswer::Icons icons_;
    std::uint64_t iconsRevision_ = 0;
    std::optional<std::string> iconKey_;
    std::vector<IconRequest> iconRequests_;
    // The scrolled view the answer shows in, whose scrolling brings other rows into sight.
    GtkWidget* scroller_ = nullptr;
    std::vector<sigc::connection> scrolling_;
    Lifetime<ChatGPTAnswerBody> lifetime_{this};
};

// The favicon of a source address, 14 points, a globe until it has loaded or when there is none.
class ChatGPTSourceIcon : public WebsiteIcon {
public:
    ChatGPTSourceIcon(WindowContext& window, FaviconProvider& favicons, const Url& url);
};

}  // namespace mirl
