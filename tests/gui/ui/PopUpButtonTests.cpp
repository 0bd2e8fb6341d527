/*
 * Drives PopUpButton and SelectedValuePicker in a real window and checks the widths they settle
 * at, the choices they report and how they leave their container. Each test puts its widget into
 * the fixture's column, calls show(), then turns the main loop until the layout has reached the
 * expected width. Choices are made through the popup.choose action with an item's index, so no
 * menu has to be opened.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>

#include "gui/ui/PopUpButton.h"
#include "gui/ui/SelectedValuePicker.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"
#include "support/ToolkitWarnings.h"

using namespace mirl;

namespace {

class ValueButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    ValueButtonTest() {
        // At this size the column gets 520 - 2 * 20 = 480 points, enough for the picker row's 460
        // and for a button at its 260 limit.
        window.set_default_size(520, 200);
        column.set_margin(20);
        column.set_valign(Gtk::Align::START);
        window.set_child(column);
    }
    ~ValueButtonTest() override { window.set_visible(false); }

    void show() {
        window.present();
        test::runMainLoopUntil([this] { return column.get_mapped() && column.get_width() > 0; }, 30);
    }
    // A new size is only allocated when the main loop lays the window out, so the width is polled
    // instead of read once after a change.
    bool widthIs(Gtk::Widget& widget, int width) {
        return test::runMainLoopUntil([&] { return widget.get_width() == width; }, 10);
    }

    Gtk::Window window;
    Gtk::Box column{Gtk::Orientation::VERTICAL, 12};
};

TEST_F(ValueButtonTest, APopUpButtonIsAsWideAsItsSelectedItem) {
    PopUpButton button;
    button.set_halign(Gtk::Align::START);
    // The untitled entry takes an index too: the long title is item 2 and the one with an image is
    // item 3.
    button.setItems({{"short", {}, false}, {{}, {}, true}, {"a much longer title than the first one", {}, false},
                     {"short", "image-x-generic", false}});
    button.select(0);
    column.append(button);
    show();
    const int narrow = button.get_width();
    ASSERT_TRUE(widthIs(button, button.preferredWidth()));
    // The same title with an image counts 20 points more.
    button.select(3);
    ASSERT_TRUE(widthIs(button, narrow + 20)) << button.get_width();
    // Choosing from the menu selects, tells the caller and measures again.
    std::vector<std::size_t> chosen;
    button.signalChosen().connect([&](std::size_t index) { chosen.push_back(index); });
    button.activate_action("popup.choose", Glib::Variant<int>::create(2));
    // These checks run with no main loop turn in between, so the action has to select and emit
    // before it returns. Only the width may come later.
    EXPECT_EQ(chosen, std::vector<std::size_t>{2});
    EXPECT_EQ(button.selected(), 2u);
    EXPECT_EQ(std::string(button.label().get_text()), "a much longer title than the first one");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button.get_width() > narrow + 100; }, 10)) << button.get_width();
    EXPECT_LE(button.get_width(), 260);
    test::captureScreen(window, "pop-up-button");
    // Past 260 points the title is cut in the middle.
    button.setItems({{std::string(120, 'w'), {}, false}, {"x", {}, false}});
    button.select(0);
    ASSERT_TRUE(widthIs(button, 260)) << button.get_width();
    EXPECT_EQ(button.label().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
    // The mode alone says how a title would be cut; the layout tells whether this one really was.
    EXPECT_TRUE(button.label().get_layout()->is_ellipsized());

    // The titles are measured again in a new font.
    button.setItems({{"short", {}, false}, {"a title", {}, false}});
    button.select(1);
    ASSERT_TRUE(widthIs(button, button.preferredWidth()));
    const int regular = button.get_width();
    auto larger = Gtk::CssProvider::create();
    larger->load_from_data(".larger-titles label { font-size: 30px; }");
    // The provider applies to the whole display, not just this window, so it is removed again
    // before the test ends.
    Gtk::StyleContext::add_provider_for_display(window.get_display(), larger, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    button.add_css_class("larger-titles");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button.get_width() > regular + 20; }, 10)) << button.get_width();
    EXPECT_EQ(button.get_width(), button.preferredWidth());
    Gtk::StyleContext::remove_provider_for_display(window.get_display(), larger);
    // The button is a local and the column belongs to the fixture, which outlives it, so it is
    // taken out before it is destroyed.
    column.remove(button);
}

TEST_F(ValueButtonTest, ThePickerRowFollowsTheCallersSelection) {
    enum class Engine { google, duck, longName };
    Engine selected = Engine::google;
    auto titleOf = [](Engine engine) -> std::string {
        switch (engine) {
        case Engine::google: return "Google";
        case Engine::duck: return "DuckDuckGo";
        case Engine::longName: return "a search engine with a remarkably long name that goes on and on and on";
        }
        return "";
    };
    // The callback needs the row it is passed to, so it reaches it through this pointer. It is
    // null until the row is built, and the callback must not run before then.
    SelectedValuePicker<Engine>* picker = nullptr;
    SelectedValuePicker<Engine> row("search engine",
                                    {{Engine::google, titleOf(Engine::google)},
                                     {Engine::duck, titleOf(Engine::duck)},
                                     {Engine::longName, titleOf(Engine::longName)}},
                                    selected, titleOf(selected), [&](const Engine& value) {
                                        selected = value;
                                        // The caller stores the value and hands the selection back
                                        // with its title; the label and tooltip checks below rely
                                        // on this.
                                        picker->setSelection(value, titleOf(value));
                                    });
    picker = &row;
    row.set_size_request(460, -1);
    column.append(row);
    show();
    auto& button = row.button();
    EXPECT_EQ(button.get_halign(), Gtk::Align::END);
    EXPECT_EQ(std::string(row.titleLabel().get_text()), "search engine");
    ASSERT_TRUE(widthIs(button, button.preferredWidth()));
    EXPECT_GE(button.get_width(), 50);
    EXPECT_EQ(std::string(button.get_tooltip_text()), "Google");

    // Indices follow the order of the list given to the row: 1 is duck, 2 is longName.
    button.activate_action("popup.choose", Glib::Variant<int>::create(1));
    EXPECT_EQ(selected, Engine::duck);
    EXPECT_EQ(std::string(button.label().get_text()), "DuckDuckGo");
    ASSERT_TRUE(widthIs(button, button.preferredWidth()));
    button.activate_action("popup.choose", Glib::Variant<int>::create(2));
    ASSERT_TRUE(widthIs(button, 260));
    // The button stops at 260 points, but the tooltip still carries the full title.
    EXPECT_EQ(std::string(button.get_tooltip_text()), titleOf(Engine::longName));
    test::captureScreen(window, "value-picker");
    // An empty title gives the narrowest button.
    row.setSelection(Engine::google, "");
    ASSERT_TRUE(widthIs(button, 50));
    column.remove(row);
}

// Owned by the toolkit, the button goes when its container lets go of it, and takes its inner
// button along: the toolkit finds no child left behind.
TEST_F(ValueButtonTest, AButtonTheToolkitOwnsGoesWithNothingLeftBehind) {
    auto* button = Gtk::make_managed<PopUpButton>();
    button->setItems({{"one", {}, false}, {"two", {}, false}});
    button->select(1);
    column.append(*button);
    show();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return button->get_width() > 0; }, 10));
    GObject* object = G_OBJECT(button->gobj());
    // A weak pointer holds no reference; GLib sets object to null when the button goes. After the
    // removal only object may be looked at, since button may dangle.
    g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&object));
    // Created just before the removal, so that warnings from building and showing the button don't
    // count.
    test::ToolkitWarnings warnings;
    column.remove(*button);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return object == nullptr; }, 10)) << "the button is still there";
    std::string all;
    for (const auto& line : warnings.logged) all += "\n  " + line;
    EXPECT_TRUE(warnings.logged.empty()) << "the toolkit warned:" << all;
}

}  // namespace
