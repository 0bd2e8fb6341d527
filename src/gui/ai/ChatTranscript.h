#pragma once

#include <gdkmm/frameclock.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/ai/ChatTurn.h"
#include "core/base/AnimatedValue.h"
#include "core/base/Uuid.h"
#include "gui/ai/ChatRowAnchor.h"

namespace mirl {

// One turn's row in a `ChatTranscript`. Until it comes near the visible part of the transcript it
// is an empty box of its estimated height; `build` makes what it shows.
class ChatTranscriptRow : public Gtk::Box {
public:
    ChatTranscriptRow(Gtk::Orientation orientation, int spacing) : Gtk::Box(orientation, spacing) {}

    virtual const Uuid& turnID() const = 0;
    virtual bool built() const = 0;
    virtual void build() = 0;
    // The room it takes, margins included, in a transcript this wide, before GTK lays it out.
    virtual double heightBeforeLayout(double width) const = 0;
};

// The scrolled transcript of a chat: a column of rows, one a turn, of which only those near the
// visible part are built, so a long chat shows at once. While rows above the view are built and
// grow from their estimates, the row at the top holds its place; the view follows a growing
// answer while the user stays near the end, and can glide to a turn.
class ChatTranscript : public Gtk::ScrolledWindow {
public:
    struct Layout {
        // Between two rows.
        int rowSpacing = 0;
        // How near the end the user must stay for a growing answer to be followed.
        double followDistance = 80;
    };
    explicit ChatTranscript(Layout layout);
    ~ChatTranscript() override;

    // The column of rows. The owner puts it in the scrolled content: as that content itself, or
    // inside a column of its own (`measureFrom`).
    Gtk::Box& rows() { return rows_; }
    const Gtk::Box& rows() const { return rows_; }
    // The widget, the scrolled content, inside which rows' places are measured; the column of
    // rows unless set.
    void measureFrom(Gtk::Widget& content) { content_ = &content; }
    // How wide a row is, or will be before it is laid out.
    void setRowWidth(std::function<double()> rowWidth) { rowWidth_ = std::move(rowWidth); }
    // Runs after each frame's building of the rows that came into view.
    void setAfterBuild(std::function<void()> afterBuild) { afterBuild_ = std::move(afterBuild); }

    // Makes the rows stand for these turns, in their order: `make` makes the row of a new turn,
    // `update` brings each row up to its turn (with its index), and the rows of turns gone go.
    // A row already in its place is left there, since a move lays the whole transcript out again.
    void sync(const std::vector<ChatTurn>& turns, const std::function<std::unique_ptr<ChatTranscriptRow>()>& make,
              const std::function<void(ChatTranscriptRow&, const ChatTurn&, std::size_t)>& update);
    // A turn's row, built or not.
    ChatTranscriptRow* row(const Uuid& turnID) const;
    std::size_t builtRows() const;

    // Builds the rows that are in or near the view now.
    void buildRowsInView();
    // The same at the start of the next frame: while GTK lays the transcript out no row may be
    // added.
    void queueBuild();
    // Whether such a building waits for the next frame.
    bool buildQueued() const { return buildTick_ != 0; }
    // Builds the rows that the end of the transcript shows, one whenever the main loop has
    // nothing else to do: a followed answer's first piece of text takes the view there, and
    // rows made then would stall that frame.
    void buildEndAhead();

    // Whether the end of a growing answer is kept in view; the user's scroll decides, and a new
    // question follows again.
    bool followsAnswer() const;
    void follow() {
        followsAnswer_ = true;
        followDecidedByLayout_ = false;
    }
    // The view opens at the top of turns already there: whether that is near enough the end to
    // follow a growing answer is known only once they are laid out.
    void openAtTop() { followDecidedByLayout_ = true; }
    // Glides to a turn's row (jumps where animations are off); building waits meanwhile. Once
    // there, the row holds the view while rows above it are made.
    void scrollToTurn(const Uuid& turnID);
    bool scrolling() const { return scrollTick_ != 0; }

private:
    std::optional<double> rowTop(Gtk::Widget& row) const;
    void keepAnchor();
    bool scrollTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    // Builds the last unbuilt row of those the end shows; false once there is none.
    bool buildOneAtEnd();

    Layout layout_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Widget* content_ = &rows_;
    std::map<Uuid, std::unique_ptr<ChatTranscriptRow>> byTurn_;
    // The rows in the order of the turns.
    std::vector<ChatTranscriptRow*> order_;
    std::function<double()> rowWidth_;
    std::function<void()> afterBuild_;
    guint buildTick_ = 0;
    bool building_ = false;
    sigc::connection endAhead_;
    // The turn whose row holds the view while rows above it are made, and how far below the top
    // of the visible part it stands.
    ChatRowAnchor anchor_;
    // Where the view stood at its last move.
    double lastValue_ = 0;
    mutable bool followsAnswer_ = true;
    mutable bool followDecidedByLayout_ = false;
    std::optional<Uuid> scrollTarget_;
    AnimatedValue scrollPosition_;
    guint scrollTick_ = 0;
};

}  // namespace mirl
