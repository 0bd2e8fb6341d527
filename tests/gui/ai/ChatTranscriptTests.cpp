/*
 * Checks which rows a ChatTranscript builds, how its rows follow the list of turns, and when it
 * keeps to the end of the chat. Rows of a fixed 200 in a view 400 tall make every position plain
 * arithmetic: row i starts at i * 200. The tests hand turns to sync(), which creates or reuses
 * rows and then builds those in view, and after that they steer through the vertical adjustment.
 * Layout and building happen as the main loop runs, so conditions are awaited before positions are
 * relied on.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>
#include <vector>

#include "core/ai/ChatTurn.h"
#include "gui/ai/ChatTranscript.h"
#include "support/MainLoop.h"

using namespace mirl;

namespace {

// A row as tall before it is built as after, so where rows stand is known.
class FixedRow : public ChatTranscriptRow {
public:
    // Copies the id, since turnID() hands out a reference that must stay good after the caller's
    // turns are gone, as with the temporary list in a later sync.
    explicit FixedRow(const ChatTurn& turn) : ChatTranscriptRow(Gtk::Orientation::VERTICAL, 0), id_(turn.id) {
        set_size_request(-1, height);
    }
    static constexpr int height = 200;
    const Uuid& turnID() const override { return id_; }
    bool built() const override { return built_; }
    void build() override {
        // A second call would append a second label.
        if (built_) return;
        built_ = true;
        append(*Gtk::make_managed<Gtk::Label>("built"));
    }
    // Equal to the size request, and the label is shorter than that, so building a row moves
    // nothing below it.
    double heightBeforeLayout(double) const override { return height; }

private:
    Uuid id_;
    bool built_ = false;
};

class ChatTranscriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    ChatTranscriptTest() {
        transcript.set_child(transcript.rows());
        window.set_default_size(400, 400);
        window.set_child(transcript);
    }
    ~ChatTranscriptTest() override { window.set_visible(false); }

    static std::vector<ChatTurn> turns(int count) {
        std::vector<ChatTurn> made;
        for (int i = 0; i < count; ++i) made.emplace_back(Uuid::make(), "question");
        return made;
    }
    // The factory takes turns by a running count that is not reset, so it fits a first sync that
    // creates rows in turn order. A later sync has to find its rows already made: after three
    // rows, shown[3] would lie past the end of a list of two.
    void sync(const std::vector<ChatTurn>& shown) {
        transcript.sync(
            shown, [&] { return std::make_unique<FixedRow>(shown[made++]); },
            [](ChatTranscriptRow&, const ChatTurn&, std::size_t) {});
        transcript.buildRowsInView();
    }
    void show() {
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([this] { return transcript.get_height() > 0; }, 30));
    }
    // The rows in the order the column shows them.
    std::vector<Gtk::Widget*> shownOrder() {
        std::vector<Gtk::Widget*> order;
        for (auto* child = transcript.rows().get_first_child(); child; child = child->get_next_sibling())
            order.push_back(child);
        return order;
    }

    Gtk::Window window;
    ChatTranscript transcript{{0, 80}};
    std::size_t made = 0;
};

TEST_F(ChatTranscriptTest, OnlyTheRowsNearTheViewAreBuiltAndScrollingBuildsMore) {
    const auto chat = turns(40);
    sync(chat);
    show();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return transcript.row(chat[0].id)->built(); }, 30));
    EXPECT_GT(transcript.builtRows(), 0u);
    EXPECT_LT(transcript.builtRows(), 10u);
    EXPECT_FALSE(transcript.row(chat.back().id)->built());

    auto adjustment = transcript.get_vadjustment();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return adjustment->get_upper() > 40 * FixedRow::height - 1; }, 30));
    // The wait above matters because an adjustment clamps its value to upper minus page size. With
    // the full 8000 known, this lands on 7600.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return transcript.row(chat.back().id)->built(); }, 30));
    // Rows in between that never came near stay empty.
    EXPECT_FALSE(transcript.row(chat[20].id)->built());
}

TEST_F(ChatTranscriptTest, TheRowsTheEndShowsAreBuiltAheadWhileTheViewStaysAtTheTop) {
    const auto chat = turns(40);
    sync(chat);
    show();
    auto adjustment = transcript.get_vadjustment();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return adjustment->get_upper() > 40 * FixedRow::height - 1; }, 30));
    ASSERT_FALSE(transcript.row(chat.back().id)->built());
    // The row numbers below hold only for this view height.
    ASSERT_EQ(adjustment->get_page_size(), 400);
    // 400 and half again is 600, so the stretch starts at 8000 - 600 = 7400. Rows 37 to 39 fill
    // it, and row 36 ends exactly on its edge and is expected too. Row 35 ends at 7200 and stays
    // out.
    transcript.buildEndAhead();
    // The end's 400 and half as much again: the last four rows of 200.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return transcript.row(chat[36].id)->built(); }, 30));
    for (int i = 37; i < 40; ++i) EXPECT_TRUE(transcript.row(chat[i].id)->built()) << i;
    // Nothing further waits: the rows before them stay empty.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(transcript.row(chat[35].id)->built());
    EXPECT_FALSE(transcript.row(chat[20].id)->built());
    EXPECT_EQ(adjustment->get_value(), 0);
}

TEST_F(ChatTranscriptTest, RowsFollowTheTurnsKeepingTheirWidgets) {
    const auto chat = turns(3);
    sync(chat);
    auto* first = transcript.row(chat[0].id);
    auto* third = transcript.row(chat[2].id);
    ASSERT_TRUE(first && third);
    EXPECT_EQ(shownOrder(), (std::vector<Gtk::Widget*>{first, transcript.row(chat[1].id), third}));

    // The second turn goes and the third moves to the front: the rows are the same widgets.
    sync({chat[2], chat[0]});
    EXPECT_EQ(transcript.row(chat[0].id), first);
    EXPECT_EQ(transcript.row(chat[2].id), third);
    EXPECT_EQ(transcript.row(chat[1].id), nullptr);
    EXPECT_EQ(shownOrder(), (std::vector<Gtk::Widget*>{third, first}));
    EXPECT_EQ(made, 3u);
}

TEST_F(ChatTranscriptTest, TheUsersScrollAwayFromTheEndStopsFollowingAndAGlideEndsOnTheTurn) {
    auto settings = Gtk::Settings::get_default();
    settings->property_gtk_enable_animations() = false;
    const auto chat = turns(20);
    sync(chat);
    show();
    auto adjustment = transcript.get_vadjustment();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return adjustment->get_upper() > 20 * FixedRow::height - 1; }, 30));
    EXPECT_TRUE(transcript.followsAnswer());
    // Within 80 of the end it still follows; further up it doesn't, until asked to again.
    const double end = adjustment->get_upper() - adjustment->get_page_size();
    adjustment->set_value(end - 40);
    // set_value emits its signal before returning, so the answer can be read without running the
    // main loop. The end is 4000 - 400 = 3600: 3560 is within 80 of it, 3300 is not.
    EXPECT_TRUE(transcript.followsAnswer());
    adjustment->set_value(end - 300);
    EXPECT_FALSE(transcript.followsAnswer());
    transcript.follow();
    EXPECT_TRUE(transcript.followsAnswer());

    // A jump to a turn, animations being off, puts its row at the top.
    transcript.scrollToTurn(chat[5].id);
    // Even without animation the jump is still pending when the call returns, so its end has to be
    // awaited. Row 5 starts at 1000, well short of the furthest value of 3600, so it can reach the
    // top of the view.
    EXPECT_TRUE(transcript.scrolling());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !transcript.scrolling(); }, 30));
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 5 * FixedRow::height);
    settings->property_gtk_enable_animations() = true;
}

}  // namespace
