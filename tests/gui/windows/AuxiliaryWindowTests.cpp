#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include "core/ui/AboutLinks.h"
#include "core/ui/AboutVersion.h"
#include "gui/onboarding/LegalAcceptanceWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

class AuxiliaryWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    // The first widget under `root` whose accessible label (its tooltip) is `label`.
    static Gtk::Widget* find(Gtk::Widget& root, const std::string& label) {
        if (root.get_tooltip_text().raw() == label) return &root;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = find(*child, label)) return found;
        return nullptr;
    }
    static void click(Gtk::Widget* widget) {
        ASSERT_TRUE(widget);
        g_signal_emit_by_name(widget->gobj(), "clicked");
    }
};

}  // namespace

TEST_F(AuxiliaryWindowTest, TheAboutWindowShowsTheVersionAndOpensItsLinksAsTabs) {
    std::vector<std::string> opened;
    AboutWindow about([&](const Url& url) { opened.push_back(url.absoluteString()); });
    about.present();
    EXPECT_EQ(about.get_title(), "about mirl");
    EXPECT_FALSE(about.get_resizable());
    EXPECT_EQ(about.versionLabel().get_text().raw(), aboutVersionText(appShortVersion(), appBuildNumber()));
    EXPECT_EQ(about.versionLabel().get_text().raw().rfind("version " + appShortVersion(), 0), 0u);
    EXPECT_NE(about.versionLabel().get_text().raw().find("build " + appBuildNumber()), std::string::npos);
    EXPECT_TRUE(about.versionLabel().get_selectable());
    auto* updates = find(about, "check for updates…");
    ASSERT_TRUE(updates);
    EXPECT_FALSE(updates->get_sensitive());
    click(find(about, "source on GitHub"));
    click(find(about, "report a bug"));
    EXPECT_EQ(opened, (std::vector<std::string>{sourceRepositoryURL().absoluteString(),
                                                 reportProblemURL().absoluteString()}));
    about.hide();
}

TEST_F(AuxiliaryWindowTest, TheTermsWindowSwitchesTextsByItsOwnLinksAndAgreesOnlyWithAllTexts) {
    test::TempDir home;
    LegalAcceptance::Options options;
    options.bundleIdentifier = "app.quorvel.mirl";
    options.receipt = legalReceiptPath(home / "data", options.bundleIdentifier);
    LegalAcceptance agreement(options);
    LegalAcceptanceWindow window(agreement);
    window.present();
    EXPECT_EQ(window.selection(), "terms");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return window.agreeButton().get_sensitive(); }, 10));
    EXPECT_TRUE(window.openLink("https://mirl.quorvel.app/license"));
    EXPECT_EQ(window.selection(), "license");
    EXPECT_TRUE(window.openLink("https://mirl.quorvel.app/privacy"));
    EXPECT_EQ(window.selection(), "privacy");
    window.hide();

    // Texts that don't load: the message shows and agreeing is off.
    options.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    LegalAcceptance broken(options);
    LegalAcceptanceWindow brokenWindow(broken);
    brokenWindow.present();
    EXPECT_TRUE(brokenWindow.errorLabel().get_visible());
    EXPECT_EQ(brokenWindow.errorLabel().get_text().raw(), LegalAcceptance::loadFailureMessage);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !brokenWindow.agreeButton().get_sensitive(); }, 10));
    brokenWindow.hide();
}

TEST(TermsMarkup, LinksEmphasisAndCodeBecomeMarkupAndTheRestStaysText) {
    struct Case {
        const char* text;
        const char* markup;
    };
    const Case cases[] = {
        {"see the [license](https://mirl.quorvel.app/license).",
         "see the <a href=\"https://mirl.quorvel.app/license\">license</a>."},
        {"*one* and **two** and `three`", "<i>one</i> and <b>two</b> and <tt>three</tt>"},
        {"a < b & c", "a &lt; b &amp; c"},
        {"an * alone and [no link", "an * alone and [no link"},
        {"line\nbreak", "line\nbreak"},
    };
    for (const auto& c : cases) EXPECT_EQ(termsParagraphMarkup(c.text), c.markup) << c.text;
}
