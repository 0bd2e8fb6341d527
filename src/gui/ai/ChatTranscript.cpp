#include "gui/ai/ChatTranscript.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ai/ChatSearchPresentation.h"
#include "gui/ai/ChatRowMotion.h"

namespace mirl {

ChatTranscript::ChatTranscript(Layout layout) : layout_(layout) {
    rows_.set_spacing(layout_.rowSpacing);
    set_vexpand(true);
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    auto adjustment = get_vadjustment();
    adjustment->signal_value_changed().connect([this, adjustment] {
        const double value = adjustment->get_value();
        const double end = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
        // Rows that came out shorter than guessed left the view past the new end, and the toolkit
        // put it at the end: no one scrolled.
        const bool clamped = lastValue_ > end + 0.5 && std::abs(value - end) < 0.5;
        lastValue_ = value;
        // Our own glide to a turn passes through; where it ends decides.
        if (!scrollTick_) {
            followDecidedByLayout_ = false;
            followsAnswer_ = adjustment->get_upper() - (value + adjustment->get_page_size()) < layout_.followDistance;
        }
        // The user scrolled: what stood at the top no longer holds the view.
        if (!clamped) anchor_.viewMoved();
        queueBuild();
    });
    adjustment->signal_changed().connect([this] { queueBuild(); });
}

bool ChatTranscript::followsAnswer() const {
    // Asked when an answer grows, before its new text is laid out: the view's place in what was
    // laid out decides.
    auto adjustment = get_vadjustment();
    if (followDecidedByLayout_ && adjustment->get_page_size() > 0) {
        followDecidedByLayout_ = false;
        followsAnswer_ = adjustment->get_upper() - (adjustment->get_value() + adjustment->get_page_size()) <
                         layout_.followDistance;
    }
    return followsAnswer_;
}

ChatTranscript::~ChatTranscript() {
    endAhead_.disconnect();
    if (scrollTick_) remove_tick_callback(scrollTick_);
    if (buildTick_) remove_tick_callback(buildTick_);
}

void ChatTranscript::sync(const std::vector<ChatTurn>& turns,
                          const std::function<std::unique_ptr<ChatTranscriptRow>()>& make,
                          const std::function<void(ChatTranscriptRow&, const ChatTurn&, std::size_t)>& update) {
    std::map<Uuid, std::unique_ptr<ChatTranscriptRow>> kept;
    std::vector<ChatTranscriptRow*> order;
    Gtk::Widget* previous = nullptr;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const ChatTurn& turn = turns[i];
        auto found = byTurn_.find(turn.id);
        std::unique_ptr<ChatTranscriptRow> row;
        if (found != byTurn_.end()) {
            row = std::move(found->second);
            byTurn_.erase(found);
        } else {
            row = make();
            rows_.append(*row);
        }
        update(*row, turn, i);
        if (row->get_prev_sibling() != previous) {
            if (previous)
                rows_.reorder_child_after(*row, *previous);
            else
                rows_.reorder_child_at_start(*row);
        }
        previous = row.get();
        order.push_back(row.get());
        kept.emplace(turn.id, std::move(row));
    }
    for (auto& gone : byTurn_) rows_.remove(*gone.second);
    byTurn_ = std::move(kept);
    order_ = std::move(order);
}

ChatTranscriptRow* ChatTranscript::row(const Uuid& turnID) const {
    auto found = byTurn_.find(turnID);
    return found == byTurn_.end() ? nullptr : found->second.get();
}

std::size_t ChatTranscript::builtRows() const {
    return std::count_if(order_.begin(), order_.end(), [](const ChatTranscriptRow* row) { return row->built(); });
}

void ChatTranscript::queueBuild() {
    if (buildTick_) return;
    buildTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        buildTick_ = 0;
        keepAnchor();
        buildRowsInView();
        if (afterBuild_) afterBuild_();
        return false;
    });
}

std::optional<double> ChatTranscript::rowTop(Gtk::Widget& row) const {
    graphene_rect_t bounds;
    if (row.get_height() <= 0 ||
        !gtk_widget_compute_bounds(GTK_WIDGET(row.gobj()), GTK_WIDGET(content_->gobj()), &bounds))
        return std::nullopt;
    // The row's margin is part of the place it takes.
    return bounds.origin.y - row.get_margin_top();
}

void ChatTranscript::keepAnchor() {
    if (!anchor_.holding()) return;
    ChatTranscriptRow* held = row(anchor_.turn());
    anchor_.keep(*get_vadjustment(), held ? rowTop(*held) : std::nullopt);
}

void ChatTranscript::buildRowsInView() {
    if (building_ || scrollTick_ || order_.empty()) return;
    building_ = true;
    const double width = rowWidth_ ? rowWidth_() : rows_.get_width();
    std::vector<ChatRowExtent> extents;
    for (ChatTranscriptRow* row : order_) {
        // Where GTK has laid a row out, the place it takes (margins too) is known.
        const double height = row->get_height() > 0
                                  ? row->get_height() + row->get_margin_top() + row->get_margin_bottom()
                                  : row->heightBeforeLayout(width);
        extents.push_back({height, row->built()});
    }
    // Between two rows laid out, the space they take is known whatever their margins.
    std::optional<double> previousTop;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        auto top = order_[i]->get_height() > 0 ? rowTop(*order_[i]) : std::nullopt;
        if (top && previousTop) extents[i - 1].height = *top - *previousTop - layout_.rowSpacing;
        previousTop = top;
    }
    auto adjustment = get_vadjustment();
    double rowsTop = 0;
    graphene_rect_t bounds;
    if (content_ != &rows_ && rows_.get_height() > 0 &&
        gtk_widget_compute_bounds(GTK_WIDGET(rows_.gobj()), GTK_WIDGET(content_->gobj()), &bounds))
        rowsTop = bounds.origin.y;
    const double viewTop = adjustment->get_value() - rowsTop;
    const double viewHeight = adjustment->get_page_size() > 0 ? adjustment->get_page_size() : 800.0;
    const auto build = chatRowsToBuild(extents, viewTop, viewHeight, layout_.rowSpacing);
    // The text views in rows made above the top also settle their height over a few frames,
    // while the row that holds the view keeps it where it is.
    if (!build.empty() && !anchor_.holding() && adjustment->get_page_size() > 0)
        if (auto hold = chatRowToHold(extents, build, viewTop, layout_.rowSpacing))
            anchor_.hold(order_[hold->index]->turnID(), hold->offset);
    for (std::size_t index : build) order_[index]->build();
    building_ = false;
}

void ChatTranscript::buildEndAhead() {
    if (endAhead_.connected()) return;
    endAhead_ = Glib::signal_idle().connect([this] { return buildOneAtEnd(); }, Glib::PRIORITY_LOW);
}

bool ChatTranscript::buildOneAtEnd() {
    const double width = rowWidth_ ? rowWidth_() : rows_.get_width();
    const double pageSize = get_vadjustment()->get_page_size();
    // As much as the view shows at the end, and the margin that building near the view keeps.
    const double reach = 1.5 * (pageSize > 0 ? pageSize : 800.0);
    double covered = 0;
    for (auto it = order_.rbegin(); it != order_.rend() && covered <= reach; ++it) {
        ChatTranscriptRow& row = **it;
        if (!row.built()) {
            row.build();
            return true;
        }
        covered += (row.get_height() > 0 ? row.get_height() + row.get_margin_top() + row.get_margin_bottom()
                                         : row.heightBeforeLayout(width)) +
                   layout_.rowSpacing;
    }
    return false;
}

void ChatTranscript::scrollToTurn(const Uuid& turnID) {
    scrollTarget_ = turnID;
    if (scrollTick_) return;
    scrollPosition_.set(get_vadjustment()->get_value());
    scrollTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) { return scrollTick(clock); });
}

bool ChatTranscript::scrollTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    auto stop = [this] {
        scrollTick_ = 0;
        scrollTarget_.reset();
        queueBuild();
        return false;
    };
    ChatTranscriptRow* target = scrollTarget_ ? row(*scrollTarget_) : nullptr;
    if (!target) return stop();
    // Until it is laid out the row has no place to scroll to.
    const auto top = rowTop(*target);
    if (!top) return true;
    auto adjustment = get_vadjustment();
    const double end = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
    const double goal = std::clamp(*top, 0.0, end);
    const double now = static_cast<double>(clock->get_frame_time()) / 1e6;
    // Reached, the turn holds the view: the rows above it that are made or laid out after this
    // frame leave it where it stands, until the user scrolls or the view follows its answer.
    auto arrive = [&] {
        anchor_.hold(*scrollTarget_, *top - adjustment->get_value());
        return stop();
    };
    if (!chatAnimationsEnabled()) {
        adjustment->set_value(goal);
        return arrive();
    }
    if (scrollPosition_.target() != goal) scrollPosition_.animate(goal, AnimationCurve::spring(0.24, 1), now);
    adjustment->set_value(scrollPosition_.value(now));
    if (scrollPosition_.animating(now)) return true;
    followsAnswer_ = true;
    return arrive();
}

}  // namespace mirl
