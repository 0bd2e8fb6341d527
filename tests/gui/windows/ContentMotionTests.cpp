#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "core/windows/BrowserFeedback.h"
#include "gui/windows/AddressFeedback.h"
#include "gui/windows/WindowChrome.h"
#include "support/GlyphInk.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/ScreenCapture.h"

using namespace mirl;

namespace {

// Texts of the labels drawn under `widget`: in a shown widget whose whole chain is visible.
void collectLabels(Gtk::Widget& widget, std::vector<std::string>& texts) {
    if (!widget.get_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectLabels(*child, texts);
}

// An address field wrapped by the notice layer, in a real window; notices expire on a clock of
// the test's own.
class AddressFeedbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    AddressFeedbackTest() {
        field.append(fieldText);
        field.set_size_request(320, 28);
    }
    void SetUp() override {
        window.set_child(*wrap);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return wrap->get_width() > 0; }, 30));
    }
    void TearDown() override {
        Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
        window.unset_child();
        window.destroy();
    }
    std::vector<std::string> shownTexts() {
        std::vector<std::string> texts;
        collectLabels(*wrap, texts);
        return texts;
    }
    bool settles() {
        return test::runMainLoopUntil([&] { return !wrap->animating(); }, 5);
    }

    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    BrowserFeedback feedback{queue};
    Gtk::Box field;
    Gtk::Label fieldText{"example.com"};
    std::unique_ptr<AddressFeedback> wrap = std::make_unique<AddressFeedback>(
        feedback, field, [] {}, 12, true);
    Gtk::Window window;
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(AddressFeedbackTest, ANoticeMovesInOverTheFieldOnTheFrameClockAndOutAgain) {
    EXPECT_FALSE(wrap->showsNotice());
    EXPECT_TRUE(field.get_can_target());
    feedback.post(BrowserNotice::Kind::copied, "copy", "address copied");
    EXPECT_TRUE(wrap->showsNotice());
    // It moves over frames, then stands still; the field takes no clicks under the notice.
    EXPECT_TRUE(wrap->animating());
    EXPECT_TRUE(settles());
    EXPECT_FALSE(field.get_can_target());
    EXPECT_EQ(shownTexts(), (Texts{"example.com", "address copied"}));
    test::captureScreen(window, "address-feedback-notice");

    // A newer notice keeps the id: the layers stay, the text cross-fades in place over frames.
    feedback.post(BrowserNotice::Kind::copied, "copy", "link copied");
    EXPECT_FALSE(wrap->animating());
    EXPECT_TRUE(wrap->textChanging());
    EXPECT_EQ(shownTexts(), (Texts{"example.com", "address copied", "link copied"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !wrap->textChanging(); }, 5));
    EXPECT_FALSE(wrap->animating());
    EXPECT_EQ(shownTexts(), (Texts{"example.com", "link copied"}));

    // Expired: the notice moves out and its row goes once it stood still.
    queue.advance(std::chrono::seconds(3));
    queue.runUntilIdle();
    EXPECT_FALSE(wrap->showsNotice());
    EXPECT_TRUE(wrap->animating());
    EXPECT_TRUE(settles());
    EXPECT_TRUE(field.get_can_target());
    EXPECT_EQ(shownTexts(), Texts{"example.com"});
}

// A floating notice's dismiss cross is drawn large and solid enough to see and hit, not as the
// faint dot a small cross of the icon font makes.
TEST_F(AddressFeedbackTest, AFloatingNoticesDismissCrossSpansItsPointsInSolidStrokes) {
    feedback.post(BrowserNotice::Kind::info, "info", "pop-up blocked");
    EXPECT_TRUE(settles());
    ASSERT_TRUE(wrap->dismissButton().get_visible());
    test::captureScreen(window, "address-feedback-dismiss");
    auto ink = test::glyphInk(*wrap->dismissButton().get_child());
    EXPECT_GE(ink.width, 7);
    EXPECT_GE(ink.height, 7);
    EXPECT_LE(ink.width, 10);
    EXPECT_GE(ink.solid, 12);
    // The row keeps the field's height.
    EXPECT_LE(wrap->get_height(), 28);
}

TEST_F(AddressFeedbackTest, WithTheDesktopsAnimationsOffTheNoticeJumps) {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    feedback.post(BrowserNotice::Kind::zoom, "zoomIn", zoomNoticeText(110));
    EXPECT_FALSE(wrap->animating());
    // A zoom level reads as the word and the number apart, the number in digits of one width.
    EXPECT_EQ(shownTexts(), (Texts{"example.com", "zoom ·", "110%"}));
    // Another level in place: the number jumps too.
    feedback.post(BrowserNotice::Kind::zoom, "zoomIn", zoomNoticeText(125));
    EXPECT_FALSE(wrap->textChanging());
    EXPECT_EQ(shownTexts(), (Texts{"example.com", "zoom ·", "125%"}));
    feedback.dismiss();
    EXPECT_FALSE(wrap->animating());
    EXPECT_EQ(shownTexts(), Texts{"example.com"});
}

TEST_F(AddressFeedbackTest, AnotherZoomLevelInPlaceRollsOnlyTheNumber) {
    feedback.post(BrowserNotice::Kind::zoom, "zoomIn", zoomNoticeText(110));
    EXPECT_TRUE(settles());
    EXPECT_EQ(shownTexts(), (Texts{"example.com", "zoom ·", "110%"}));
    // Per level: the text it leaves, and which places roll (left to right).
    struct Step {
        int level;
        const char* leaving;
        std::vector<bool> rolls;
    };
    for (const auto& [level, leaving, rolls] : {Step{125, "110%", {false, true, true, false}},
                                                Step{120, "125%", {false, false, true, false}},
                                                Step{90, "120%", {true, true, false, false}}}) {
        feedback.post(BrowserNotice::Kind::zoom, level > 110 ? "zoomIn" : "zoomOut", zoomNoticeText(level));
        // The row and the field stay; the old number leaves as the new one comes, only the
        // digits that changed rolling.
        EXPECT_FALSE(wrap->animating());
        EXPECT_TRUE(wrap->textChanging());
        std::vector<bool> rolling;
        for (const auto& place : wrap->zoomNumber().rollingPlaces()) rolling.push_back(place.rolls());
        EXPECT_EQ(rolling, rolls) << leaving << " to " << level;
        const auto shown = std::to_string(level) + "%";
        EXPECT_EQ(shownTexts(), (Texts{"example.com", "zoom ·", leaving, shown}));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !wrap->textChanging(); }, 5));
        EXPECT_EQ(shownTexts(), (Texts{"example.com", "zoom ·", shown}));
    }
}

// The window's surface moves to another profile's colour and opacity over frames when the
// profile switches, and jumps with the desktop's animations off or for any other change.
TEST(ProfileWindowSurfaceMotion, AProfileSwitchMovesTheSurfaceOverFramesOrJumps) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    Gtk::init_gtkmm_internals();
    Gtk::Window window;
    auto* surface = Gtk::make_managed<ProfileWindowSurface>();
    surface->set_size_request(200, 100);
    window.set_child(*surface);
    window.present();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return surface->get_mapped() && surface->get_width() > 0; }, 30));
    const RgbaColor red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    surface->update(red, 0, false);
    EXPECT_FALSE(surface->animating());
    EXPECT_TRUE(surface->paintsOpaque());

    surface->update(blue, 0.5, false, true);
    EXPECT_FALSE(surface->paintsOpaque());
    EXPECT_TRUE(surface->animating());
    // Somewhere between, never past either end.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return surface->shown().color.red < 0.9; }, 5));
    EXPECT_TRUE(surface->animating());
    EXPECT_GT(surface->shown().color.blue, 0.05);
    EXPECT_GT(surface->shown().opacity, surface->opacity());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !surface->animating(); }, 5));
    EXPECT_EQ(surface->shown().color, blue);
    EXPECT_DOUBLE_EQ(surface->shown().opacity, surface->opacity());

    EXPECT_FALSE(surface->paintsOpaque());

    // Back to an opaque profile: what lies under the surface shows through until the motion's
    // last frame has run, and is hidden from then on.
    int told = 0;
    surface->opaqueChanged().connect([&] { ++told; });
    surface->update(red, 0, false, true);
    EXPECT_TRUE(surface->animating());
    EXPECT_FALSE(surface->paintsOpaque());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !surface->animating(); }, 5));
    EXPECT_TRUE(surface->paintsOpaque());
    EXPECT_EQ(told, 1);

    // Another change than a switch of profile jumps, and so does a switch with animations off.
    surface->update(red, 0, false);
    EXPECT_FALSE(surface->animating());
    EXPECT_EQ(surface->shown().color, red);
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    surface->update(blue, 0, false, true);
    EXPECT_FALSE(surface->animating());
    EXPECT_EQ(surface->shown().color, blue);
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    window.destroy();
}
