#include "gui/ai/ChatGPTAnswerBody.h"

#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/ChatGPTAnswerLayout.h"
#include "core/base/SiteOriginKey.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/ai/ChatGPTCodeSnippet.h"

namespace mirl {

namespace {
namespace Layout = ChatGPTAnswerLayout;
using Kind = ChatGPTAnswerContent::Block::Kind;
}  // namespace

class ChatGPTAnswerBody::Stack : public Gtk::Box {
public:
    explicit Stack(ChatGPTAnswerBody& body)
        : Gtk::Box(Gtk::Orientation::VERTICAL, static_cast<int>(Layout::blockSpacing)), body_(body) {}

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        body_.snapshotInSight(*this, snapshot);
    }

private:
    ChatGPTAnswerBody& body_;
};

ChatGPTAnswerBody::ChatGPTAnswerBody(WindowContext& window, bool compact, ChatGPTInlineAnswer::Open open)
    : Gtk::Box(Gtk::Orientation::VERTICAL, static_cast<int>(Layout::blockSpacing)),
      window_(window),
      compact_(compact),
      open_(std::move(open)),
      display_(
          window.application.environment().mainQueue,
          [this]() -> const std::string& { return turn_.text; }, [this] { layoutBlocks(); }) {
    add_css_class("mirl-answer-body");
    if (compact_) add_css_class("compact");
    set_hexpand(true);
    signal_unmap().connect([this] {
        display_.disappear();
        for (auto& connection : scrolling_) connection.disconnect();
        scrolling_.clear();
        scroller_ = nullptr;
    });
    signal_map().connect([this] {
        watchScrolling();
        if (synced_) display_.sync(turn_.complete, turn_.error.has_value());
    });
}

ChatGPTAnswerBody::~ChatGPTAnswerBody() {
    for (auto& connection : scrolling_) connection.disconnect();
    for (auto& request : iconRequests_) request.cancel();
}

void ChatGPTAnswerBody::watchScrolling() {
    for (auto& connection : scrolling_) connection.disconnect();
    scrolling_.clear();
    scroller_ = gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_SCROLLED_WINDOW);
    if (!scroller_) return;
    auto* scrolled = Glib::wrap(GTK_SCROLLED_WINDOW(scroller_));
    // Scrolling only moves the answer: the rows that come into sight are drawn by drawing its
    // stacks again.
    auto redraw = [this] {
        queue_draw();
        for (const auto& stack : stacks_) stack->queue_draw();
    };
    for (const auto& adjustment : {scrolled->get_vadjustment(), scrolled->get_hadjustment()}) {
        if (!adjustment) continue;
        scrolling_.push_back(adjustment->signal_value_changed().connect(redraw));
        scrolling_.push_back(adjustment->signal_changed().connect(redraw));
    }
}

void ChatGPTAnswerBody::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshotInSight(*this, snapshot);
}

void ChatGPTAnswerBody::snapshotInSight(Gtk::Widget& box, const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // A long answer has hundreds of rows and a renderer that draws every node it is given: only
    // the rows in sight of the scrolled view are drawn.
    graphene_rect_t sight;
    const bool clipped = scroller_ && gtk_widget_compute_bounds(scroller_, GTK_WIDGET(box.gobj()), &sight);
    for (Gtk::Widget* child = box.get_first_child(); child; child = child->get_next_sibling()) {
        if (clipped) {
            const Gtk::Allocation box = child->get_allocation();
            if (box.get_y() + box.get_height() < sight.origin.y ||
                box.get_y() > sight.origin.y + sight.size.height)
                continue;
        }
        gtk_widget_snapshot_child(GTK_WIDGET(box.gobj()), GTK_WIDGET(child->gobj()), snapshot->gobj());
    }
}

void ChatGPTAnswerBody::place(Gtk::Widget& row, std::size_t index, Gtk::Widget* previous) {
    const std::size_t at = index / rowsPerStack;
    while (stacks_.size() <= at) {
        stacks_.push_back(std::make_unique<Stack>(*this));
        append(*stacks_.back());
    }
    Stack& stack = *stacks_[at];
    if (index % rowsPerStack == 0) previous = nullptr;
    // Every row of a long answer is placed at every update: asked of the toolkit directly, not
    // through wrappers looked up for each.
    GtkWidget* widget = row.gobj();
    if (gtk_widget_get_parent(widget) == stack.Gtk::Widget::gobj()) {
        // Moving a row that stands where it should would lay its stack out again.
        if (gtk_widget_get_prev_sibling(widget) != (previous ? previous->gobj() : nullptr)) {
            if (previous)
                stack.reorder_child_after(row, *previous);
            else
                stack.reorder_child_at_start(row);
        }
        return;
    }
    if (auto* parent = dynamic_cast<Gtk::Box*>(row.get_parent())) parent->remove(row);
    if (previous)
        stack.insert_child_after(row, *previous);
    else
        stack.insert_child_at_start(row);
}

void ChatGPTAnswerBody::setTurn(const ChatTurn& turn) {
    const bool changed =
        !synced_ || turn.text != turn_.text || turn.complete != turn_.complete || turn.error != turn_.error;
    const bool citationsChanged = turn.citations != turn_.citations;
    turn_ = turn;
    synced_ = true;
    if (changed) display_.sync(turn_.complete, turn_.error.has_value());
    // An answer that finishes with the text it shows already reads its blocks as finished.
    const bool streaming = !turn_.complete && !turn_.error;
    if (laidOutStreaming_ && *laidOutStreaming_ != streaming) layoutBlocks();
    if (iconTaskKey() != iconKey_)
        loadIcons();
    else if (citationsChanged)
        layoutBlocks();
}

std::optional<Uuid> ChatGPTAnswerBody::iconProfileID() const {
    const Profile& profile = window_.selectedProfileRecord();
    return profile.privateMode ? std::optional<Uuid>(profile.id) : std::nullopt;
}

std::string ChatGPTAnswerBody::iconTaskKey() const {
    auto profile = iconProfileID();
    return Layout::faviconTaskKey(profile ? profile->toString() : "normal", turn_.citations);
}

void ChatGPTAnswerBody::loadIcons() {
    iconKey_ = iconTaskKey();
    for (auto& request : iconRequests_) request.cancel();
    iconRequests_.clear();
    const bool hadIcons = !icons_.empty();
    icons_.clear();
    ++iconsRevision_;
    if (hadIcons) layoutBlocks();
    FaviconProvider* favicons = window_.application.siteIcons();
    if (!favicons) {
        layoutBlocks();
        return;
    }
    IconLookup lookup;
    lookup.discoverPage = true;
    const auto profile = iconProfileID();
    for (const auto& address : Layout::faviconSources(turn_.citations)) {
        auto url = Url::parse(address);
        if (!url) continue;
        const std::string key = siteOriginKey(url).value_or("");
        iconRequests_.push_back(
            favicons->icon(*url, profile, lookup, [weak = lifetime_.weak(), key](IconImageRef image) {
                auto* self = Lifetime<ChatGPTAnswerBody>::get(weak);
                if (!self || !image || image->width <= 0 || image->height <= 0) return;
                self->icons_[key] = std::move(image);
                ++self->iconsRevision_;
                self->layoutBlocks();
            }));
    }
    layoutBlocks();
}

void ChatGPTAnswerBody::layoutBlocks() {
    ChatTurn shown = turn_;
    shown.text = display_.displayedText();
    const std::vector<ChatGPTAnswerContent::Block>& blocks = blockReader_.blocks(shown);
    const bool streaming = !turn_.complete && !turn_.error;
    laidOutStreaming_ = streaming;
    // The rows: each code block alone, the text blocks between them in runs. A run's first block
    // is where it was as long as the text before it stays, so a growing answer keeps its rows.
    // A group is the range of its blocks.
    using Block = ChatGPTAnswerContent::Block;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    bool lastIsText = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const bool code = blocks[i].style.kind == Kind::code;
        if (code || !lastIsText || groups.back().second - groups.back().first == blocksPerText)
            groups.emplace_back(i, i);
        ++groups.back().second;
        lastIsText = !code;
    }
    // Rows are in text order, as blocks are: the one for a group is at or after the last found.
    std::vector<std::pair<std::int64_t, Row>> kept;
    kept.reserve(groups.size());
    auto search = rows_.begin();
    Gtk::Widget* previous = nullptr;
    for (const auto& [first, last] : groups) {
        const Block& lead = blocks[first];
        const std::int64_t start = lead.start;
        const bool code = lead.style.kind == Kind::code;
        auto found =
            std::find_if(search, rows_.end(), [&](const auto& entry) { return entry.first >= start; });
        if (found != rows_.end() && found->first == start && found->second.code == code &&
            found->second.widget)
            search = found + 1;
        else
            found = rows_.end();
        Row row;
        const bool made = found == rows_.end();
        if (found != rows_.end()) {
            row = std::move(found->second);
        } else if (code) {
            row.code = true;
            auto snippet = std::make_unique<ChatGPTCodeSnippet>(window_.application.environment().mainQueue,
                                                                lead.raw, lead.language.value_or(""));
            row.snippet = snippet.get();
            row.widget = std::move(snippet);
        } else {
            auto text = std::make_unique<ChatGPTInlineAnswer>(open_, window_.application.environment().clock);
            row.inlineView = text.get();
            row.widget = std::move(text);
        }
        // A new text view goes in empty: one realized with its text lays a line of it out at
        // no width, a character a line, before it has a width to lay it out at.
        place(*row.widget, kept.size(), previous);
        // A finished row of a growing answer stays as it is: only the rows that changed are
        // built again, and in a text view only its blocks from the first that changed.
        const auto begin = blocks.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = blocks.begin() + static_cast<std::ptrdiff_t>(last);
        if (!row.built || !std::equal(row.blocks.begin(), row.blocks.end(), begin, end) ||
            row.iconsRevision != iconsRevision_) {
            row.blocks.assign(begin, end);
            if (row.code)
                row.snippet->setCode(lead.raw, lead.language.value_or(""));
            else
                row.inlineView->update(row.blocks, icons_, streaming, compact_);
            row.iconsRevision = iconsRevision_;
            row.built = true;
        }
        // Rows fill the answer's width.
        if (made && row.inlineView) row.inlineView->expectWidth(get_width());
        previous = row.widget.get();
        kept.emplace_back(start, std::move(row));
    }
    for (auto& gone : rows_)
        if (gone.second.widget)
            if (auto* parent = dynamic_cast<Gtk::Box*>(gone.second.widget->get_parent()))
                parent->remove(*gone.second.widget);
    rows_ = std::move(kept);
    // A stack left with no rows goes.
    const std::size_t needed = (rows_.size() + rowsPerStack - 1) / rowsPerStack;
    while (stacks_.size() > needed) {
        remove(*stacks_.back());
        stacks_.pop_back();
    }
}

Glib::ustring ChatGPTAnswerBody::text() const {
    std::string out;
    for (const auto& [start, row] : rows_) {
        if (!out.empty()) out += "\n";
        if (row.code)
            out += Layout::displayedCode(row.snippet->code());
        else
            out += row.inlineView->plainText();
    }
    return out;
}

std::vector<ChatGPTInlineAnswer*> ChatGPTAnswerBody::inlineAnswers() const {
    std::vector<ChatGPTInlineAnswer*> out;
    for (const auto& entry : rows_)
        if (entry.second.inlineView) out.push_back(entry.second.inlineView);
    return out;
}

std::vector<ChatGPTCodeSnippet*> ChatGPTAnswerBody::codeSnippets() const {
    std::vector<ChatGPTCodeSnippet*> out;
    for (const auto& entry : rows_)
        if (entry.second.snippet) out.push_back(entry.second.snippet);
    return out;
}

std::vector<std::string> ChatGPTAnswerBody::markers() const {
    std::vector<std::string> out;
    for (const auto& entry : rows_)
        if (entry.second.inlineView)
            for (auto& marker : entry.second.inlineView->markers()) out.push_back(std::move(marker));
    return out;
}

ChatGPTSourceIcon::ChatGPTSourceIcon(WindowContext& window, FaviconProvider& favicons, const Url& url)
    : WebsiteIcon(
          favicons,
          [&window] {
              const mirl::Profile& profile = window.selectedProfileRecord();
              return WebsiteIcon::Profile{profile.id, profile.privateMode};
          },
          14) {
    add_css_class("mirl-chat-source-icon");
    setAddress(url);
}

}  // namespace mirl
