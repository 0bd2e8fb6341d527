/*
 * Checks that a sheet window turns both Escape and a close request into a call of the cancel
 * callback it was built with, and that this callback decides whether the window goes. Each test
 * presents a sheet, runs the main loop until it is mapped, sends it a key or a close, and then
 * compares the cancel count and the visibility.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "gui/ui/SheetWindow.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"

using namespace mirl;

namespace {

class SheetWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        // No Gtk::Application is made here, so gtkmm's wrapper types have to be registered by hand
        // before the first widget.
        Gtk::init_gtkmm_internals();
    }

};

TEST_F(SheetWindowTest, EscapeAndClosingTheWindowBothCancelAndLeaveTheWindowToTheSheet) {
    struct Case {
        const char* what;
        bool escape;  // else the window is asked to close
    };
    for (const Case& c : {Case{"escape", true}, Case{"close", false}}) {
        SCOPED_TRACE(c.what);
        int cancels = 0;
        SheetWindow sheet([&] { ++cancels; });
        sheet.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet.get_mapped(); }, 30));
        if (c.escape)
            EXPECT_TRUE(test::pressWidgetKey(GTK_WIDGET(sheet.gobj()), GDK_KEY_Escape));
        else
            sheet.close();
        // Read without another turn of the main loop: the cancel must have run before the key
        // press or close() returned.
        EXPECT_EQ(cancels, 1);
        // The sheet's cancel decides; this one kept the window.
        EXPECT_TRUE(sheet.get_visible());
        sheet.set_visible(false);
    }
}

TEST_F(SheetWindowTest, OtherKeysPassAndACancelThatHidesEndsTheSheet) {
    int cancels = 0;
    SheetWindow sheet([&] { ++cancels; });
    sheet.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet.get_mapped(); }, 30));
    for (guint key : {GDK_KEY_Return, GDK_KEY_a, GDK_KEY_Tab}) EXPECT_FALSE(test::pressWidgetKey(GTK_WIDGET(sheet.gobj()), key)) << key;
    EXPECT_EQ(cancels, 0);

    sheet.set_visible(false);

    // A cancel of the usual kind ends the sheet itself: Escape then hides it.
    SheetWindow* ending = nullptr;
    SheetWindow endingSheet([&] {
        ++cancels;
        ending->set_visible(false);
    });
    // The callback can't name the sheet that is still being built, so it goes through this
    // pointer, which must be set before anything can cancel.
    ending = &endingSheet;
    endingSheet.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return endingSheet.get_mapped(); }, 30));
    EXPECT_TRUE(test::pressWidgetKey(GTK_WIDGET(endingSheet.gobj()), GDK_KEY_Escape));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(endingSheet.get_visible());
}

}  // namespace
