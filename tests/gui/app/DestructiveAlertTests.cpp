#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <functional>
#include <optional>
#include <vector>

#include "gui/app/DestructiveAlert.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

using XKeys = test::XPointer;

// Real keys through the X server into alerts that have the keyboard.
class DestructiveAlertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    ~DestructiveAlertTest() override { test::runMainLoopUntil([] { return false; }, 0); }

    DestructiveAlert* show(const DestructiveAlert::AlertTexts& texts) {
        answer.reset();
        auto* alert = DestructiveAlert::presentAlert(nullptr, texts, [this](int response) { answer = response; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return alert->is_active(); }, 30));
        return alert;
    }
    // Types the keys, then Escape unless they answered the alert; the alert's answer.
    std::optional<int> answerAfter(const std::function<void()>& keys) {
        keys();
        // A button pressed from the keyboard answers as its key comes up, which settling takes in.
        XKeys::settle();
        if (!answer) {
            XKeys::typeKey(GDK_KEY_Escape);
            test::runMainLoopUntil([&] { return answer.has_value(); }, 10);
        }
        return answer;
    }

    std::optional<int> answer;
};

void withControlAndShift(unsigned long key) {
    XKeys::control(true);
    XKeys::shift(true);
    XKeys::typeKey(key);
    XKeys::shift(false);
    XKeys::control(false);
}

const DestructiveAlert::AlertTexts closeAlert{"close this window?", "its tabs go with it.", {"close", "cancel"}, 0, 1};

}  // namespace

TEST_F(DestructiveAlertTest, OnlyCtrlReturnOrCtrlEnterConfirmsTheDestructiveButton) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        int answer;
    };
    const Case cases[] = {
        {"Return", [] { XKeys::typeKey(GDK_KEY_Return); }, 1001},
        {"keypad Enter", [] { XKeys::typeKey(GDK_KEY_KP_Enter); }, 1001},
        {"Ctrl+Return", [] { XKeys::typeKey(GDK_KEY_Return, true); }, 1000},
        {"Ctrl+keypad Enter", [] { XKeys::typeKey(GDK_KEY_KP_Enter, true); }, 1000},
        {"Ctrl+Shift+Return", [] { withControlAndShift(GDK_KEY_Return); }, 1001},
        {"Shift+Return", [] {
             XKeys::shift(true);
             XKeys::typeKey(GDK_KEY_Return);
             XKeys::shift(false);
         }, 1001},
    };
    for (const auto& c : cases) {
        auto* alert = show(closeAlert);
        EXPECT_EQ(alert->button(0).get_tooltip_text(), "confirm (Ctrl+Return)") << c.name;
        EXPECT_EQ(answerAfter(c.keys), std::optional<int>(c.answer)) << c.name;
    }
}

TEST_F(DestructiveAlertTest, ADisabledButtonOrAHeldReturnConfirmsNothing) {
    auto* alert = show(closeAlert);
    alert->button(0).set_sensitive(false);
    EXPECT_EQ(answerAfter([] { XKeys::typeKey(GDK_KEY_Return, true); }), std::optional<int>(1001));

    // Return still down when Ctrl joins it is the key's repeat, not a new press.
    alert = show(closeAlert);
    auto* widget = GTK_WIDGET(alert->gobj());
    EXPECT_TRUE(test::pressCaptureKey(widget, GDK_KEY_Return));
    EXPECT_TRUE(test::pressCaptureKey(widget, GDK_KEY_Return, GDK_CONTROL_MASK));
    test::runMainLoopUntil([] { return false; }, 0);
    EXPECT_FALSE(answer);
    EXPECT_EQ(answerAfter([] {}), std::optional<int>(1001));
}

TEST_F(DestructiveAlertTest, AnAlertWithoutADestructiveButtonKeepsReturnForItsDefaultButton) {
    struct Case {
        const char* name;
        DestructiveAlert::AlertTexts texts;
        std::function<void()> keys;
        int answer;
    };
    const Case cases[] = {
        {"the error alert's Return", {"couldn’t save the page.", "", {"OK"}, std::nullopt, 0},
         [] { XKeys::typeKey(GDK_KEY_Return); }, 1000},
        {"keypad Enter", {"couldn’t save the page.", "", {"OK"}, std::nullopt, 0},
         [] { XKeys::typeKey(GDK_KEY_KP_Enter); }, 1000},
        {"Return presses the first button", {"save changes?", "", {"save", "discard", "cancel"}, std::nullopt, 2},
         [] { XKeys::typeKey(GDK_KEY_Return); }, 1000},
        {"Escape still cancels", {"save changes?", "", {"save", "discard", "cancel"}, std::nullopt, 2}, [] {},
         1002},
    };
    for (const auto& c : cases) {
        show(c.texts);
        EXPECT_EQ(answerAfter(c.keys), std::optional<int>(c.answer)) << c.name;
    }
}
