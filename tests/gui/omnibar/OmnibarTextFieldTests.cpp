#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>

#include "gui/omnibar/OmnibarTextField.h"
#include "support/MainLoop.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

// The rows of a picture's columns [from, to) that hold ink: those whose strongest difference
// from the background (colour or coverage) reaches half the strongest of the whole area, so
// faint and full-strength text compare alike.
struct InkRows {
    int top = -1;
    int bottom = -1;
};

InkRows inkRows(const test::WidgetPixels& pixels, int from, int to) {
    const auto background = pixels.at(pixels.width - 1, 0);
    std::vector<int> strength(pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = std::max(from, 0); x < std::min(to, pixels.width); ++x) {
            const auto shown = pixels.at(x, y);
            for (int channel = 0; channel < 4; ++channel)
                strength[y] = std::max(strength[y], std::abs(shown[channel] - background[channel]));
        }
    const int strongest = *std::max_element(strength.begin(), strength.end());
    InkRows rows;
    if (strongest < 20) return rows;
    for (int y = 0; y < pixels.height; ++y)
        if (strength[y] * 2 >= strongest) {
            if (rows.top < 0) rows.top = y;
            rows.bottom = y;
        }
    return rows;
}

// The address bar's field alone in a window, as tall as the panel's header makes it.
class OmnibarFieldView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    OmnibarFieldView() {
        gtkWindow.set_default_size(420, 60);
        field.set_size_request(-1, 24);
        field.set_valign(Gtk::Align::CENTER);
        field.set_margin(12);
        gtkWindow.set_child(field);
        gtkWindow.present();
    }
    ~OmnibarFieldView() override { gtkWindow.destroy(); }

    Gtk::Window gtkWindow;
    OmnibarTextField field{"search or surf...", 17};
};

TEST_F(OmnibarFieldView, TheCompletionSitsOnTheTypedTextsBaseline) {
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field.get_mapped() && field.get_height() == 24; }, 30));
    field.setText("HH");
    field.focus(false);
    field.setSuggestion(std::string("HHHH"), std::nullopt);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return field.shownSuggestion() == "HH"; }, 30));

    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(field.gobj())));
    const auto pixels = test::widgetPixels(GTK_WIDGET(field.gobj()));
    test::saveWindowPicture(GTK_WIDGET(gtkWindow.gobj()), "omnibar-field-completion");
    ASSERT_EQ(pixels.height, 24);
    // The caret, drawn while it blinks on, stands between the two and is left out.
    const int caret = static_cast<int>(field.caretX());
    const auto typed = inkRows(pixels, 0, caret - 2);
    const auto ghost = inkRows(pixels, caret + 3, pixels.width);
    ASSERT_GE(typed.top, 0);
    ASSERT_GE(ghost.top, 0);
    EXPECT_EQ(ghost.top, typed.top);
    EXPECT_EQ(ghost.bottom, typed.bottom);
}

}  // namespace
