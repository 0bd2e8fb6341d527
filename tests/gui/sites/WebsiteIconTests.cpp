/*
 * Checks which requests a site icon widget makes and which answers it accepts, using a provider
 * that answers nothing by itself. Setting an address or changing the profile makes the widget call
 * the provider's icon(), which stores the request; the test then inspects it and calls its
 * callback at a moment of its choosing. That lets one test deliver a cancelled load's answer late,
 * and lets both see the widget before and after an answer. The widget sits in a real presented
 * window, so the GTK main loop must run until it has a size.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "gui/sites/WebsiteIcon.h"
#include "support/MainLoop.h"

using namespace mirl;

namespace {

// Icons on request: each request is held until the test answers it.
struct HeldIcons : FaviconProvider {
    // One held request, shared between the test's list and the cancel handler, so the handler can
    // set the flag whichever of the two lives longer.
    struct Asked {
        Url page;
        std::optional<Uuid> profileID;
        IconLookup lookup;
        IconCallback done;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Asked>> asked;

    // Nothing is found at once, so the widget has to go through icon() and its request can be
    // counted.
    IconImageRef cachedIcon(const Url&, const std::optional<Uuid>&) const override { return nullptr; }
    IconRequest storedIcon(const Url&, const std::optional<Uuid>&, IconCallback) override { return {}; }
    IconRequest icon(const Url& page, const std::optional<Uuid>& profileID, const IconLookup& lookup,
                     IconCallback done) override {
        auto one = std::make_shared<Asked>(Asked{page, profileID, lookup, std::move(done)});
        asked.push_back(one);
        // Cancelling only sets the flag and leaves the callback callable, which is what makes a
        // late answer possible.
        return IconRequest([one] { one->cancelled = true; });
    }
};

// A 4 by 4 RGBA image: 16 opaque pixels of 4 bytes, 64 bytes in all.
IconImageRef redSquare() {
    auto image = std::make_shared<IconImage>();
    image->width = image->height = 4;
    for (int i = 0; i < 16; ++i) image->rgba.insert(image->rgba.end(), {255, 0, 0, 255});
    return image;
}

}  // namespace

TEST(WebsiteIconView, ShowsTheSitesIconOrTheGlobeAndDropsAnswersOfAnOlderLoad) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    Gtk::init_gtkmm_internals();
    HeldIcons icons;
    // The widget's lambda captures this by reference, so assigning a new profile later changes
    // what the widget reads, without rebuilding it.
    WebsiteIcon::Profile profile{Uuid::make(), false};
    auto* icon = Gtk::make_managed<WebsiteIcon>(
        icons, [&] { return profile; }, 16);
    Gtk::Window window;
    window.set_child(*icon);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return icon->get_width() == 16; }, 30));

    // No address, or one that is not on the web: the globe, and nothing asked.
    for (const char* address : {"file:///tmp/a.html", "data:text/plain,hi"})
        icon->setAddress(Url::parse(address));
    EXPECT_TRUE(icons.asked.empty());
    EXPECT_FALSE(icon->showsImage());

    icon->setAddress(Url::parse("https://one.example/"));
    ASSERT_EQ(icons.asked.size(), 1u);
    // The profile has an id, yet an ordinary profile's request carries none; compare the private
    // one below.
    EXPECT_EQ(icons.asked[0]->profileID, std::nullopt);
    EXPECT_TRUE(icons.asked[0]->lookup.discoverPage);
    // The same address again asks nothing more.
    icon->setAddress(Url::parse("https://one.example/"));
    EXPECT_EQ(icons.asked.size(), 1u);
    // Another address before the answer: the first load is cancelled and its late answer dropped.
    icon->setAddress(Url::parse("https://two.example/"));
    ASSERT_EQ(icons.asked.size(), 2u);
    EXPECT_TRUE(icons.asked[0]->cancelled);
    icons.asked[0]->done(redSquare());
    EXPECT_FALSE(icon->showsImage());
    icons.asked[1]->done(redSquare());
    EXPECT_TRUE(icon->showsImage());

    // The window switches to a private profile: asked again, with its id; the globe meanwhile.
    profile = {Uuid::make(), true};
    icon->profileChanged();
    // The address is still the second one, so it is the change of profile alone that causes the
    // third request.
    ASSERT_EQ(icons.asked.size(), 3u);
    EXPECT_EQ(icons.asked[2]->profileID, profile.id);
    EXPECT_FALSE(icon->showsImage());
    // An empty answer keeps the globe.
    icons.asked[2]->done(nullptr);
    EXPECT_FALSE(icon->showsImage());
    window.destroy();
}

TEST(WebsiteIconView, AListRowsIconAsksForWhatIsStoredAndTheRootIconOnly) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    Gtk::init_gtkmm_internals();
    HeldIcons icons;
    WebsiteIcon::Profile profile{Uuid::make(), false};
    auto* icon = Gtk::make_managed<WebsiteIcon>(
        icons, [&] { return profile; }, 16, WebsiteIconPlace::listRow);
    Gtk::Window window;
    window.set_child(*icon);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return icon->get_width() == 16; }, 30));
    icon->setAddress(Url::parse("https://one.example/page"));
    ASSERT_EQ(icons.asked.size(), 1u);
    EXPECT_TRUE(icons.asked[0]->lookup.listRow);
    EXPECT_FALSE(icons.asked[0]->lookup.discoverPage);
    icons.asked[0]->done(redSquare());
    EXPECT_TRUE(icon->showsImage());
    window.destroy();
}
