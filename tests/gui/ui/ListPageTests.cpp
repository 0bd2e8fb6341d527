#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <sigc++/signal.h>

#include <string>
#include <vector>

#include "gui/ui/ListPage.h"

using namespace mirl;

namespace {

// A page whose teardown writes down what it found at each step.
class RecordingPage : public ListPage {
public:
    RecordingPage(std::vector<std::string>& steps, sigc::signal<void()>& changed) : steps_(steps) {
        scroller_.set_child(list_);
        append(scroller_);
        // Managed, as the pages' clamps are: removed from the page, it goes and lets the member go.
        auto* clamp = Gtk::make_managed<Gtk::Box>();
        clamp->append(member_);
        append(*clamp);
        holdsMembers(*clamp);
        connections_.push_back(changed.connect([this] { steps_.push_back("changed"); }));
        changed_ = &changed;
    }
    ~RecordingPage() override {
        tearDown({.list = [this] { note("list"); },
                  .work = [this] { note("work"); },
                  .rest = [this] { note("rest"); }});
        steps_.push_back(member_.get_parent() ? "member still held" : "member let go");
    }

private:
    void note(const std::string& step) {
        steps_.push_back(step + (list_.get_parent() ? " (list shown)" : ""));
        // A change that comes in while the page goes reaches it only before its connections end.
        changed_->emit();
    }

    std::vector<std::string>& steps_;
    sigc::signal<void()>* changed_ = nullptr;
    Gtk::Box list_;
    Gtk::Label member_{"member"};
};

TEST(ListPageTest, APageComesApartListFirstThenItsWorkAndConnectionsThenTheRestAndLastItsClamps) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    Gtk::init_gtkmm_internals();
    std::vector<std::string> steps;
    sigc::signal<void()> changed;
    { RecordingPage page(steps, changed); }
    EXPECT_EQ(steps, (std::vector<std::string>{"list", "changed", "work", "changed", "rest", "member let go"}));
}

}  // namespace
