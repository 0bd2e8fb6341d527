/*
 * Checks WebKitAdapter against the real engine: the features it picks out, the settings behind the
 * inspector and the colour sampled at a page's top. Apart from the table test, each test builds a
 * WebKitPage, acts on it through the page or the adapter and reads the outcome back, from the
 * view's own WebKitSettings where there is a setting for it. GTK must be initialised before the
 * first page exists, which the fixture does once for the suite.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "web/WebKitAdapter.h"
#include "web/WebKitPage.h"

using namespace mirl;

class WebKitAdapterTest : public ::testing::Test {
protected:
    // gtk_init_check returns FALSE without a display, where gtk_init would end the process, so the
    // suite can report the failure.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }
};

TEST_F(WebKitAdapterTest, FeatureTableHoldsOnlyTheBrowsersKeys) {
    const auto& table = WebKitAdapter::featureTable();
    // The loop rules out foreign keys and the size check rules out missing ones: four distinct
    // allowed keys and a size of 4 leave no gap.
    for (const auto& [key, feature] : table)
        EXPECT_TRUE(key == "WebGPUEnabled" || key == "WebGPUHDREnabled" ||
                    key == "PreferPageRenderingUpdatesNear60FPSEnabled" ||
                    key == "HiddenPageDOMTimerThrottlingAutoIncreasesEnabled")
            << key;
    // The engine of this system offers all four.
    EXPECT_EQ(table.size(), 4u);
}

TEST_F(WebKitAdapterTest, APageSuspendedWhileHiddenHasItsTimersThrottledEverFurther) {
    WebKitPage page;
    // Borrowed from the view, so it isn't released here. It is the live object, so the reads below
    // see what the page's setters change.
    WebKitSettings* settings = webkit_web_view_get_settings(page.view());
    const auto& throttling = WebKitAdapter::featureTable().at("HiddenPageDOMTimerThrottlingAutoIncreasesEnabled");
    page.setInactiveSchedulingPolicy(InactiveSchedulingPolicy::suspend);
    EXPECT_EQ(page.inactiveSchedulingPolicy(), InactiveSchedulingPolicy::suspend);
    EXPECT_TRUE(webkit_settings_get_feature_enabled(settings, throttling.feature));
    page.setInactiveSchedulingPolicy(InactiveSchedulingPolicy::none);
    EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, throttling.feature));

    // The 60-fps preference starts at the engine's default and can be turned off.
    EXPECT_EQ(page.prefersNear60FPS(), page.prefersNear60FPSByDefault());
    page.setPrefersNear60FPS(false);
    EXPECT_FALSE(page.prefersNear60FPS());
}

TEST_F(WebKitAdapterTest, APageKeepsTheEnginesOwnWebGPUDefaults) {
    WebKitPage page;
    WebKitSettings* settings = webkit_web_view_get_settings(page.view());
    for (const char* key : {"WebGPUEnabled", "WebGPUHDREnabled"}) {
        const auto& feature = WebKitAdapter::featureTable().at(key);
        // gboolean is an int, so the comparison makes it a bool before it is matched with
        // enabledByDefault.
        EXPECT_EQ(webkit_settings_get_feature_enabled(settings, feature.feature) != FALSE,
                  feature.enabledByDefault)
            << key;
    }
}

TEST_F(WebKitAdapterTest, InspectorFollowsTheDeveloperSetting) {
    WebKitPage page;
    // Developer extras are still off on a new page, so the inspector is refused.
    EXPECT_FALSE(WebKitAdapter::showInspector(page.view(), InspectorMode::detached));
    WebKitAdapter::setDeveloperExtrasEnabled(true, page.view());
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(page.view())));
    WebKitAdapter::setDeveloperExtrasEnabled(false, page.view());
    EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(page.view())));
    // A page in no window can't dock it.
    EXPECT_FALSE(WebKitAdapter::canAttachInspector(page.view()));
    EXPECT_FALSE(WebKitAdapter::setTopContentInset(20, page.view()));
    EXPECT_FALSE(WebKitAdapter::topContentInset(page.view()));
}

TEST_F(WebKitAdapterTest, SampledTopColourIsThePagesThemeColour) {
    test::LoopbackServer server;
    server.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<html><head><meta name='theme-color' content='#ff0000'><title>t</title></head></html>",
            "text/html");
    });
    server.start();
    WebKitPage page;
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), page.widget());
    gtk_window_present(GTK_WINDOW(window));
    page.load(server.url("/"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return page.themeColor().has_value(); }));
    RgbaColor colour = WebKitAdapter::sampledTopColor(page.view());
    // In #ff0000, ff is 255/255 = 1 and 00 is 0; with no alpha given the colour is opaque, hence
    // the last 1.
    EXPECT_EQ(colour, (RgbaColor{1, 0, 0, 1}));
    gtk_window_destroy(GTK_WINDOW(window));
}
