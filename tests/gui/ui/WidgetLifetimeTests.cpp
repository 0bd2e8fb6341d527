#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>

#include "gui/ui/WidgetLifetime.h"

using namespace mirl;

namespace {

class WidgetLifetimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
};

// A window the toolkit destroys keeps its C++ side: work waiting for it must see it gone.
TEST_F(WidgetLifetimeTest, EndsWhenTheToolkitDestroysTheWindow) {
    Gtk::Window window;
    auto first = widgetLifetime(window);
    auto second = widgetLifetime(window);
    EXPECT_EQ(Lifetime<Gtk::Window>::get(first), &window);
    EXPECT_EQ(Lifetime<Gtk::Window>::get(second), &window);
    window.present();
    window.destroy();
    EXPECT_EQ(Lifetime<Gtk::Window>::get(first), nullptr);
    EXPECT_EQ(Lifetime<Gtk::Window>::get(second), nullptr);
}

TEST_F(WidgetLifetimeTest, EndsWhenTheWindowGoes) {
    std::weak_ptr<Gtk::Window*> held;
    {
        Gtk::Window window;
        held = widgetLifetime(window);
        EXPECT_EQ(Lifetime<Gtk::Window>::get(held), &window);
    }
    EXPECT_EQ(Lifetime<Gtk::Window>::get(held), nullptr);
}

// Each kind of handle to the same widget is its own, and a widget destroyed with its parent ends
// too.
TEST_F(WidgetLifetimeTest, AChildEndsWithItsWindow) {
    auto* window = new Gtk::Window;
    auto* child = Gtk::make_managed<Gtk::Button>("child");
    window->set_child(*child);
    auto asButton = widgetLifetime(*child);
    auto asWidget = widgetLifetime<Gtk::Widget>(*child);
    EXPECT_EQ(Lifetime<Gtk::Button>::get(asButton), child);
    EXPECT_EQ(Lifetime<Gtk::Widget>::get(asWidget), child);
    window->destroy();
    EXPECT_EQ(Lifetime<Gtk::Button>::get(asButton), nullptr);
    EXPECT_EQ(Lifetime<Gtk::Widget>::get(asWidget), nullptr);
    delete window;
}

}  // namespace
