#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/icontheme.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/app/Appearance.h"
#include "core/app/BrowserApplication.h"
#include "core/app/DynamicMenus.h"
#include "core/app/MenuCommands.h"
#include "core/app/MenuLayout.h"
#include "core/app/MenuTitles.h"
#include "core/base/JsonValue.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/ExtensionThemes.h"
#include "core/model/Favorite.h"
#include "core/model/InstalledExtension.h"
#include "core/model/Visit.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/privacy/ContentBlocker.h"
#include "core/privacy/ContentRules.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowProfileTint.h"
#include "gui/app/ApplicationShell.h"
#include "gui/app/DesktopAppearance.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/app/MenuTextMeasure.h"
#include "gui/omnibar/OmnibarOverlay.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/FakeContentRuleStore.h"
#include "support/FakeDownloads.h"
#include "support/MainLoop.h"
#include "support/MenuModelItems.h"
#include "support/TestEnvironment.h"
#include "support/ViewChanges.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

// The menu bar's items that run an action, as the desktop reads them.
std::vector<test::MenuModelItem> actionItems(GMenuModel* model) {
    std::vector<test::MenuModelItem> out;
    for (auto& item : test::menuModelItems(model))
        if (!item.action.empty()) out.push_back(std::move(item));
    return out;
}

GtkEventController* captureKeyController(GtkWidget* widget) {
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
            gtk_event_controller_get_propagation_phase(controller) == GTK_PHASE_CAPTURE)
            found = found ? found : controller;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return found;
}

// An accelerator in GTK's own spelling, so that "<Control><Shift>n" and "<Shift><Control>n" agree.
std::string normalAccel(const std::string& accel) {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    gtk_accelerator_parse(accel.c_str(), &key, &mods);
    gchar* name = gtk_accelerator_name(key, mods);
    std::string out = name;
    g_free(name);
    return out;
}

std::vector<std::string> normalAccels(const std::vector<Glib::ustring>& accels) {
    std::vector<std::string> out;
    for (const auto& accel : accels) out.push_back(normalAccel(accel));
    return out;
}

bool press(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(captureKeyController(widget), "key-pressed", keyval, 0u, state, &handled);
    return handled;
}

void release(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    g_signal_emit_by_name(captureKeyController(widget), "key-released", keyval, 0u, state);
}

// How bright a window looks, from 0 (all black) to 1 (all white); none before it shows.
std::optional<double> brightness(Gtk::Window& window) {
    GdkTexture* texture = test::renderWindowPicture(GTK_WIDGET(window.gobj()));
    if (!texture) return std::nullopt;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    double sum = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        sum += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / (3 * 255.0);
    return sum / (static_cast<double>(width) * height);
}

// The real shell on a real application and real windows, over the model with fake pages.
class ShellTest : public ::testing::Test {
protected:
    using MakeBlocker = std::function<std::unique_ptr<ContentBlocker>(test::TestEnvironment&)>;
    // `started`: the model's start-up has run (it is ready) before the shell is made.
    explicit ShellTest(bool started = true, const MakeBlocker& makeBlocker = {}) {
        BrowserApplication::Options options;
        options.waitsForTerms = false;
        if (makeBlocker) {
            options.blocker = makeBlocker(env);
            // The blocker starts with a launch that waits for the terms; without any, they count
            // as accepted.
            options.waitsForTerms = true;
        }
        app = std::make_unique<BrowserApplication>(env.environment(), std::move(options));
        if (started) env.settle();
        app->onboardingVisible = false;
        // One application id per test: a process registers an id once.
        static int made = 0;
        gtkApp = Gtk::Application::create("app.quorvel.mirl.shelltest.t" + std::to_string(++made),
                                          Gio::Application::Flags::NON_UNIQUE);
        gtkApp->register_application();
        coordinator = std::make_unique<GtkWindowCoordinator>(gtkApp, *app);
        ApplicationShell::Options shellOptions;
        shellOptions.measure = [measure = pangoTextMeasure("DejaVu Sans"),
                                measured = measured](const std::string& text) {
            measured->push_back(text);
            return measure(text);
        };
        shell = std::make_unique<ApplicationShell>(gtkApp, *app, *coordinator, std::move(shellOptions));
    }
    ~ShellTest() override {
        shell.reset();
        coordinator.reset();
        // Closed windows and their states go on an idle turn: let them go before the model.
        for (int turns = 0; turns < 1000 && g_main_context_pending(nullptr); ++turns)
            g_main_context_iteration(nullptr, FALSE);
        app.reset();
    }

    BrowserWindowState& window() { return *app->windows->front(); }
    MirlBrowserWindow& nativeWindow() { return *coordinator->windowFor(window()); }
    // Runs the main loop until the shell's coalesced refresh has run.
    void settleMenus() {
        int before = shell->menus().refreshCount();
        shell->menus().scheduleMenuRefresh();
        test::runMainLoopUntil([&] { return shell->menus().refreshCount() > before; }, 10);
    }
    bool enabled(const char* action) { return gtkApp->lookup_action(action) && gtkApp->lookup_action(action)->get_enabled(); }
    // From now on, notes the first browser window's coming and the loads its pages had made by then.
    void watchForTheFirstWindow() {
        gtkApp->signal_window_added().connect([this](Gtk::Window* added) {
            if (!dynamic_cast<MirlBrowserWindow*>(added) || windowCame) return;
            windowCame = true;
            for (auto* page : env.pages.made)
                loadsWhenTheWindowCame.insert(loadsWhenTheWindowCame.end(), page->loads.begin(),
                                              page->loads.end());
        });
    }

    // The texts the menus had measured, in turn.
    std::shared_ptr<std::vector<std::string>> measured = std::make_shared<std::vector<std::string>>();
    test::TestEnvironment env;
    std::unique_ptr<BrowserApplication> app;
    Glib::RefPtr<Gtk::Application> gtkApp;
    std::unique_ptr<GtkWindowCoordinator> coordinator;
    std::unique_ptr<ApplicationShell> shell;
    bool windowCame = false;
    std::vector<std::string> loadsWhenTheWindowCame;
};

// The shell made while the model's start-up (the content blocker, the tabs) is still to come.
class ShellLaunchTest : public ShellTest {
protected:
    ShellLaunchTest() : ShellTest(false) {}
};

// The store outlives the model that uses it.
struct HeldLookUpStore {
    test::FakeContentRuleStore store;
};

// A launch whose blocker looks its one list up in a store that answers when the test says so.
class ShellBlockerLaunchTest : protected HeldLookUpStore, public ShellTest {
protected:
    ShellBlockerLaunchTest()
        : ShellTest(false, [this](test::TestEnvironment& env) { return blocker(env); }) {}

    std::unique_ptr<ContentBlocker> blocker(test::TestEnvironment& env) {
        store.holdsLookUps = true;
        store.holdsCompiles = true;
        ContentBlocker::Services services;
        services.mainQueue = &env.mainQueue;
        services.background = &env.background;
        services.store = &store;
        services.builtInList = [] { return std::optional<std::string>("ads.example.com\n"); };
        return std::make_unique<ContentBlocker>(std::move(services));
    }

    void compiledBefore() {
        const std::vector<std::string> domains{"ads.example.com"};
        auto identifier = contentRuleListIdentifier(domains);
        store.stored[identifier] = std::make_shared<test::FakeRuleList>(identifier, 1);
    }

    // Launches with `address` and answers the blocker's lookup; the loads made when the first
    // browser window was added.
    std::vector<std::string> launchAndAnswer(const std::string& address) {
        watchForTheFirstWindow();
        shell->openOrQueue({*Url::parse(address)});
        shell->didFinishLaunching();
        env.settle();
        EXPECT_FALSE(windowCame) << "the window came before the blocker's lookup answered";
        EXPECT_EQ(store.heldLookUps.size(), 1u);
        if (!store.heldLookUps.empty()) store.answerHeldLookUp(0);
        env.settle();
        test::runMainLoopUntil([&] { return windowCame; }, 10);
        EXPECT_TRUE(windowCame);
        return loadsWhenTheWindowCame;
    }
};

}  // namespace

TEST_F(ShellTest, TheMenuBarListsEveryMenuItemKeyAndTarget) {
    shell->didFinishLaunching();
    ASSERT_FALSE(app->windows->empty());
    auto bar = gtkApp->get_menubar();
    ASSERT_TRUE(bar);
    auto items = actionItems(G_MENU_MODEL(bar->gobj()));
    std::map<std::string, test::MenuModelItem> byPath;
    for (const auto& item : items) byPath[item.path] = item;

    std::vector<std::string> menus;
    for (const auto& item : test::menuModelItems(G_MENU_MODEL(bar->gobj())))
        if (item.depth == 0) menus.push_back(item.label);
    EXPECT_EQ(menus, (std::vector<std::string>{"mirl", "File", "Edit", "View", "History", "Bookmarks", "Tab",
                                               "Profiles", "Window", "Help"}));

    // Every item of the layout shows under its menu with its action and its keys.
    auto layout = menuBarLayout();
    for (const auto& menu : layout)
        for (const auto& section : menu.sections)
            for (const auto& item : section) {
                const std::string menuTitle = menu.title == "mirl" ? "mirl" : menu.title;
                std::string path = menuTitle + "/" + styledMenuTitle(item.title, MenuTitleStyle::TitleCase);
                if (item.command == MenuCommand::powerSaver) path = menuTitle + "/Power Saver";
                ASSERT_TRUE(byPath.count(path)) << path;
                EXPECT_EQ(byPath[path].action, item.action) << path;
                std::vector<std::string> expected;
                for (const auto& accel : item.accels) expected.push_back(normalAccel(accel));
                EXPECT_EQ(normalAccels(gtkApp->get_accels_for_action(item.action)), expected) << path;
            }
    EXPECT_TRUE(byPath.count("Edit/Search Or Enter Url"));
    EXPECT_TRUE(byPath.count("mirl/About mirl"));
    EXPECT_TRUE(byPath.count("Help/mirl Help"));

    // The profiles with their targets and keys.
    const auto& profiles = app->profiles.get();
    for (std::size_t n = 0; n < profiles.size(); ++n) {
        const auto& profile = profiles[n];
        ASSERT_TRUE(byPath.count("Profiles/" + profile.name)) << profile.name;
        EXPECT_EQ(byPath["Profiles/" + profile.name].target, profile.id.toString());
        EXPECT_EQ(byPath["Profiles/New Window · " + profile.name].action, "app.newProfileWindow");
        auto accels = gtkApp->get_accels_for_action("app.switchProfile::" + profile.id.toString());
        ASSERT_EQ(accels.size(), 1u);
        EXPECT_EQ(normalAccel(accels[0]), normalAccel("<Control><Alt>" + std::to_string(n + 1)));
    }
    // Develop shows only with the developer menu.
    EXPECT_FALSE(byPath.count("Develop/Show Web Inspector"));
    auto preferences = app->preferences();
    preferences.developerMenu = true;
    app->setPreferences(preferences);
    settleMenus();
    items = actionItems(G_MENU_MODEL(bar->gobj()));
    bool develop = false, userAgent = false;
    for (const auto& item : items) {
        develop |= item.path == "Develop/Show Web Inspector" && item.action == "app.inspector";
        userAgent |= item.path == "Develop/User Agent/Google Chrome · Macos" && item.target == "chromeMac";
    }
    EXPECT_TRUE(develop);
    EXPECT_TRUE(userAgent);
}

TEST_F(ShellTest, ActionsReachTheModelAndFollowItsState) {
    shell->didFinishLaunching();
    auto& state = window();
    state.omnibar.visible = false;
    gtkApp->activate_action("location");
    EXPECT_TRUE(state.omnibar.visible.get());
    state.omnibar.visible = false;

    gtkApp->activate_action("gameMode");
    EXPECT_TRUE(app->preferences().effectiveGameMode());
    settleMenus();
    GVariant* checked = g_action_group_get_action_state(G_ACTION_GROUP(gtkApp->gobj()), "gameMode");
    ASSERT_TRUE(checked);
    EXPECT_TRUE(g_variant_get_boolean(checked));
    g_variant_unref(checked);

    // The first-run flow leaves only About and the update check (no updater here).
    app->onboardingVisible = true;
    settleMenus();
    EXPECT_TRUE(enabled("about"));
    EXPECT_FALSE(enabled("newWindow"));
    EXPECT_FALSE(enabled("switchProfile"));
    gtkApp->activate_action("location");
    EXPECT_FALSE(state.omnibar.visible.get());
    app->onboardingVisible = false;
    settleMenus();
    EXPECT_TRUE(enabled("newWindow"));

    // Switching profile through its item.
    const Uuid second = app->profiles->at(1).id;
    gtkApp->activate_action("switchProfile", Glib::Variant<Glib::ustring>::create(second.toString()));
    EXPECT_EQ(state.selectedProfileID.get(), second);

    // With AI features off the side chat's action goes, and with it its key.
    auto preferences = app->preferences();
    preferences.aiFeaturesEnabled = false;
    app->setPreferences(preferences);
    settleMenus();
    EXPECT_FALSE(gtkApp->lookup_action("sideChat"));
    preferences.aiFeaturesEnabled = true;
    app->setPreferences(preferences);
    settleMenus();
    EXPECT_TRUE(gtkApp->lookup_action("sideChat"));
}

TEST_F(ShellTest, SpellingFollowsTheEngineForEveryPage) {
    shell->didFinishLaunching();
    auto items = actionItems(G_MENU_MODEL(gtkApp->get_menubar()->gobj()));
    // Under Edit, in its own submenu.
    std::string listed;
    for (const auto& item : items)
        if (item.action == "app.spellChecking") listed = item.path;
    EXPECT_EQ(listed.rfind("Edit/", 0), 0u) << listed;
    EXPECT_NE(listed.find("Spelling"), std::string::npos) << listed;

    auto* context = webkit_web_context_get_default();
    const bool before = webkit_web_context_get_spell_checking_enabled(context);
    gtkApp->activate_action("spellChecking");
    EXPECT_NE(webkit_web_context_get_spell_checking_enabled(context), before);
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(gtkApp->gobj()), "spellChecking");
    ASSERT_TRUE(state);
    EXPECT_EQ(g_variant_get_boolean(state) != FALSE, !before);
    g_variant_unref(state);
    // The choice is kept in the settings for the next launch.
    auto kept = env.defaults.value("continuousSpellCheckingEnabled");
    ASSERT_TRUE(kept && kept->isBool());
    EXPECT_EQ(kept->asBool(), !before);
    gtkApp->activate_action("spellChecking");
    EXPECT_EQ(webkit_web_context_get_spell_checking_enabled(context) != FALSE, before);
}

TEST_F(ShellTest, TheKeptSpellingChoiceHoldsFromTheLaunch) {
    auto* context = webkit_web_context_get_default();
    const bool engine = webkit_web_context_get_spell_checking_enabled(context);
    env.defaults.set("continuousSpellCheckingEnabled", JsonValue(!engine));
    shell->didFinishLaunching();
    EXPECT_EQ(webkit_web_context_get_spell_checking_enabled(context) != FALSE, !engine);
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(gtkApp->gobj()), "spellChecking");
    ASSERT_TRUE(state);
    EXPECT_EQ(g_variant_get_boolean(state) != FALSE, !engine);
    g_variant_unref(state);
    gtkApp->activate_action("spellChecking");
}

TEST_F(ShellTest, TheHistoryMenuGroupsTheVisits) {
    shell->didFinishLaunching();
    ASSERT_FALSE(app->windows->empty());
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> history;
    // Twelve pages of the last seconds: the ten newest are the recent pages, the other two
    // today's earlier run; an older visit of a recent page three days ago, and one a month ago.
    for (int n = 0; n < 12; ++n)
        history.push_back(*makeVisit("page " + std::to_string(n),
                                     "https://site" + std::to_string(n) + ".example/",
                                     now.addingSeconds(-n)));
    history.push_back(*makeVisit("page 0 before", "https://site0.example/", now.addingSeconds(-3 * 86400)));
    history.push_back(*makeVisit("a month ago", "https://old.example/", now.addingSeconds(-30 * 86400)));
    window().updateProfile(window().selectedProfileID.get(), [&](Profile& p) { p.history = history; });
    settleMenus();

    std::vector<std::string> recent, grouped;
    for (const auto& item : test::menuModelItems(G_MENU_MODEL(gtkApp->get_menubar()->gobj()))) {
        if (item.path.rfind("History/", 0) != 0 || item.action != "app.openFavorite") continue;
        (item.depth == 1 ? recent : grouped).push_back(item.path);
    }
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "History/page 0");
    EXPECT_EQ(recent.back(), "History/page 9");
    auto groupedUnder = [&](const std::string& menu, const std::string& page) {
        return std::any_of(grouped.begin(), grouped.end(), [&](const std::string& path) {
            return path.rfind("History/" + menu + "/", 0) == 0 && path.size() > page.size() &&
                   path.compare(path.size() - page.size() - 1, std::string::npos, "/" + page) == 0;
        });
    };
    EXPECT_TRUE(groupedUnder("Previous Sessions", "page 10"));
    EXPECT_TRUE(groupedUnder("Previous Sessions", "page 11"));
    EXPECT_TRUE(groupedUnder("Previous Days", "page 0 before"));
    EXPECT_TRUE(groupedUnder("Previous Weeks", "a month ago"));
    EXPECT_EQ(grouped.size(), 4u);
}

namespace {

// The entries' texts of the menu bar a window shows, with their menus' widgets.
void shownMenuTexts(GtkWidget* widget, std::set<std::string>& texts) {
    static const GType entry = g_type_from_name("GtkModelButton");
    if (entry && G_TYPE_CHECK_INSTANCE_TYPE(widget, entry)) {
        gchar* text = nullptr;
        g_object_get(widget, "text", &text, nullptr);
        if (text) texts.insert(text);
        g_free(text);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        shownMenuTexts(child, texts);
}

}  // namespace

TEST_F(ShellTest, TheHistoryMenuIsMadeWhenShownWithTheVisitsOfTheRun) {
    shell->didFinishLaunching();
    ASSERT_FALSE(app->windows->empty());
    settleMenus();
    const Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> history;
    const std::vector<std::string> recentTitles = {"amber", "birch", "cedar", "delta", "ember",
                                                   "fjord", "grove", "heath", "inlet", "juniper"};
    for (std::size_t n = 0; n < recentTitles.size(); ++n)
        history.push_back(*makeVisit(recentTitles[n], "https://" + recentTitles[n] + ".example/",
                                     now.addingSeconds(-static_cast<double>(n) - 1)));
    history.push_back(*makeVisit("kestrel", "https://kestrel.example/", now.addingSeconds(-20)));
    history.push_back(*makeVisit("lagoon", "https://lagoon.example/", now.addingSeconds(-3 * 86400)));
    history.push_back(*makeVisit("meadow", "https://meadow.example/", now.addingSeconds(-30 * 86400)));
    const auto profile = window().selectedProfileID.get();
    window().updateProfile(profile, [&](Profile& p) { p.history = history; });
    settleMenus();
    auto everMeasured = [&](const std::string& title) {
        return std::any_of(measured->begin(), measured->end(),
                           [&](const std::string& text) { return text.find(title) != std::string::npos; });
    };
    // Nothing of the history's entries is made while no menu is built to show them.
    for (const char* title : {"amber", "kestrel", "lagoon", "meadow"})
        EXPECT_FALSE(everMeasured(title)) << title;

    auto shownTexts = [&] {
        nativeWindow().set_show_menubar(true);
        std::set<std::string> texts;
        shownMenuTexts(GTK_WIDGET(nativeWindow().gobj()), texts);
        nativeWindow().set_show_menubar(false);
        return texts;
    };
    auto shown = shownTexts();
    for (const auto& title : recentTitles) EXPECT_TRUE(shown.count(title)) << title;
    for (const char* title :
         {"kestrel", "lagoon", "meadow", "Previous Sessions", "Previous Days", "Previous Weeks"})
        EXPECT_TRUE(shown.count(title)) << title;

    // A visit after that is in the menu the next time it is shown, and only then made.
    history.push_back(*makeVisit("nectar", "https://nectar.example/", now.addingSeconds(1)));
    window().updateProfile(profile, [&](Profile& p) { p.history = history; });
    settleMenus();
    EXPECT_FALSE(everMeasured("nectar"));
    shown = shownTexts();
    EXPECT_TRUE(shown.count("nectar"));
    EXPECT_TRUE(everMeasured("nectar"));

    // The model read as a whole gives the same entries, the newest first and the oldest of the
    // recent pages gone to the earlier run.
    std::vector<std::string> recent, grouped;
    for (const auto& item : test::menuModelItems(G_MENU_MODEL(gtkApp->get_menubar()->gobj()))) {
        if (item.path.rfind("History/", 0) != 0 || item.action != "app.openFavorite") continue;
        (item.depth == 1 ? recent : grouped).push_back(item.path);
    }
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "History/nectar");
    EXPECT_EQ(recent.back(), "History/inlet");
    auto groupedUnder = [&](const std::string& menu, const std::string& page) {
        return std::any_of(grouped.begin(), grouped.end(), [&](const std::string& path) {
            return path.rfind("History/" + menu + "/", 0) == 0 && path.size() > page.size() &&
                   path.compare(path.size() - page.size() - 1, std::string::npos, "/" + page) == 0;
        });
    };
    EXPECT_TRUE(groupedUnder("Previous Sessions", "juniper"));
    EXPECT_TRUE(groupedUnder("Previous Sessions", "kestrel"));
    EXPECT_TRUE(groupedUnder("Previous Days", "lagoon"));
    EXPECT_TRUE(groupedUnder("Previous Weeks", "meadow"));
    EXPECT_EQ(grouped.size(), 4u);
}

TEST_F(ShellTest, WindowItemsOpenTheAboutPrivateAndReopenedWindows) {
    shell->didFinishLaunching();
    settleMenus();
    gtkApp->activate_action("about");
    ASSERT_TRUE(coordinator->aboutWindow());
    EXPECT_TRUE(coordinator->aboutWindow()->get_visible());
    coordinator->aboutWindow()->hide();

    const auto before = app->windows->size();
    // Closes the window and waits until it has gone and the menus have heard of it.
    auto closeAndSettle = [&](std::shared_ptr<BrowserWindowState>& closing) {
        coordinator->windowFor(*closing)->close();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return app->windows->size() == before; }, 10));
        closing.reset();
        settleMenus();
    };
    gtkApp->activate_action("newPrivateWindow");
    ASSERT_EQ(app->windows->size(), before + 1);
    auto privateWindow = app->windows->back();
    EXPECT_TRUE(privateWindow->selectedProfileRecord().privateMode);

    // A closed private window is not remembered: nothing to reopen.
    ASSERT_NO_FATAL_FAILURE(closeAndSettle(privateWindow));
    EXPECT_FALSE(coordinator->canReopenClosedWindow());
    EXPECT_FALSE(enabled("reopenWindow"));
    // A new window from the regular window is regular, and is remembered once closed.
    gtkApp->activate_action("newWindow");
    ASSERT_EQ(app->windows->size(), before + 1);
    auto regular = app->windows->back();
    ASSERT_FALSE(regular->selectedProfileRecord().privateMode);
    regular->openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, true);
    const auto regularID = regular->id;
    ASSERT_NO_FATAL_FAILURE(closeAndSettle(regular));
    ASSERT_TRUE(coordinator->canReopenClosedWindow());
    EXPECT_TRUE(enabled("reopenWindow"));
    gtkApp->activate_action("reopenWindow");
    ASSERT_EQ(app->windows->size(), before + 1);
    auto reopened = app->windows->back();
    EXPECT_NE(reopened->id, regularID);
    bool showsPage = false;
    for (const auto& tab : reopened->tabs())
        showsPage = showsPage || (tab->url.get() && tab->url.get()->absoluteString() == "https://example.com/");
    EXPECT_TRUE(showsPage);
    settleMenus();
    EXPECT_FALSE(enabled("reopenWindow"));
}

// Closing a real window tells the model which window went, and the power state is read again
// after it, so power saver and the pages' activity follow at once.
TEST_F(ShellTest, ClosingAWindowReadsThePowerStateAgain) {
    shell->didFinishLaunching();
    gtkApp->activate_action("newWindow");
    ASSERT_EQ(app->windows->size(), 2u);
    auto closing = app->windows->back();
    const void* closingNative = static_cast<const NativeWindow*>(coordinator->windowFor(*closing));
    std::vector<const void*> closed;
    auto heard = env.desktop.windowWillClose.connect([&](const void* window) { closed.push_back(window); });
    auto& monitor = app->makeResourceMonitor();
    env.mainQueue.runUntilIdle();
    monitor.hasInternalBattery = true;
    // Written past the pass, as a change the power daemon never announced would leave it.
    monitor.systemLowPower = true;
    ASSERT_FALSE(monitor.saverEnabled.get());
    coordinator->windowFor(*closing)->close();
    closing.reset();
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            env.mainQueue.runUntilIdle();
            return monitor.saverEnabled.get();
        },
        10));
    EXPECT_EQ(app->windows->size(), 1u);
    EXPECT_EQ(closed, std::vector<const void*>{closingNative});
    heard.disconnect();
}

TEST_F(ShellTest, ClosingAWindowWithAnotherProfilesTabsAsksFirst) {
    shell->didFinishLaunching();
    // A second window, so closing this one is not the quit.
    gtkApp->activate_action("newWindow");
    ASSERT_EQ(app->windows->size(), 2u);
    auto closing = app->windows->back();
    const Uuid first = closing->selectedProfileID.get();
    closing->openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, true);
    Uuid other;
    for (const auto& profile : app->profiles.get())
        if (profile.id != first && !profile.privateMode) other = profile.id;
    closing->selectProfile(other, false);
    ASSERT_FALSE(closing->otherProfileTabs().empty());
    auto alertShown = [&]() -> DestructiveAlert* {
        for (auto* w : gtkApp->get_windows())
            if (auto* alert = dynamic_cast<DestructiveAlert*>(w); alert && alert->get_visible()) return alert;
        return nullptr;
    };

    coordinator->windowFor(*closing)->close();
    auto* alert = alertShown();
    ASSERT_TRUE(alert) << "the window closed without asking";
    EXPECT_EQ(alert->button(0).get_label(), "close window");
    EXPECT_EQ(alert->button(1).get_label(), "cancel");
    EXPECT_EQ(alert->suppressionButton().get_label(), "don’t ask again");
    auto* widget = GTK_WIDGET(alert->gobj());
    EXPECT_TRUE(press(widget, GDK_KEY_Return));
    release(widget, GDK_KEY_Return);
    EXPECT_TRUE(alert->get_visible()) << "Return alone closed the window";
    EXPECT_TRUE(press(widget, GDK_KEY_Escape));
    test::runMainLoopUntil([&] { return !alertShown(); }, 5);
    EXPECT_EQ(app->windows->size(), 2u) << "cancel closed the window";
    EXPECT_TRUE(app->preferences().effectiveWarnBeforeClosingOtherProfiles());

    // Confirmed with the box on: the window closes and the question is not asked again.
    coordinator->windowFor(*closing)->close();
    alert = alertShown();
    ASSERT_TRUE(alert);
    alert->suppressionButton().set_active(true);
    widget = GTK_WIDGET(alert->gobj());
    EXPECT_TRUE(press(widget, GDK_KEY_Return, GDK_CONTROL_MASK));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return app->windows->size() == 1; }, 10));
    EXPECT_FALSE(app->preferences().effectiveWarnBeforeClosingOtherProfiles());
}

TEST_F(ShellTest, ManyChangesInOneTurnRefreshTheMenusOnce) {
    shell->didFinishLaunching();
    settleMenus();
    const int before = shell->menus().refreshCount();
    for (int i = 0; i < 50; ++i) {
        auto preferences = app->preferences();
        preferences.sidebarWidth = 200 + i;
        app->setPreferences(preferences);
    }
    test::runMainLoopUntil([&] { return shell->menus().refreshCount() > before; }, 10);
    test::runMainLoopUntil([] { return false; }, 0);
    EXPECT_EQ(shell->menus().refreshCount(), before + 1);
}

// The menus show the preferences, the profiles, the onboarding, the power saver and the focused
// window's snapshot: those changes refresh them, and the browsing time's records or a service's
// news don't.
TEST_F(ShellTest, TheMenusRefreshForWhatTheyShowAndForNothingElse) {
    shell->didFinishLaunching();
    settleMenus();
    auto settled = [&] {
        const bool done = test::runMainLoopUntil([&] { return !shell->menus().refreshPending(); }, 10);
        test::runMainLoopUntil([] { return false; }, 0);
        return done && !shell->menus().refreshPending();
    };
    ASSERT_TRUE(settled());
    auto& monitor = app->makeResourceMonitor();
    const std::vector<test::ViewChange> changes = {
        {"preferences", [&] {
             auto preferences = app->preferences();
             preferences.sidebarWidth += 1;
             app->setPreferences(preferences);
         }, true},
        {"profiles", [&] { app->updateProfile(app->profiles->front().id, [](Profile& p) { p.name = "renamed"; }); },
         true},
        {"onboarding", [&] { app->onboardingVisible = app->onboardingVisible.get(); }, true},
        {"power saver", [&] { monitor.saverEnabled = !monitor.saverEnabled.get(); }, true},
        {"browsing time", [&] { monitor.records = std::vector<BrowsingTimeRecord>{}; }, false},
        {"monitor's news", [&] { monitor.objectWillChange.emit(); }, false},
        {"a service's news", [&] { app->objectWillChange.emit(); }, false},
    };
    test::expectUpdatesFor(changes, [&] { return shell->menus().refreshPending(); }, settled);
}

TEST_F(ShellTest, QuittingAsksAndEscapeCancels) {
    shell->didFinishLaunching();
    auto preferences = app->preferences();
    preferences.warnBeforeQuitting = true;
    app->setPreferences(preferences);

    gtkApp->activate_action("quit");
    ASSERT_TRUE(shell->quitAlertVisible());
    auto* alert = shell->quitAlert();
    gtkApp->activate_action("quit");
    EXPECT_EQ(shell->quitAlert(), alert) << "a second request made a second alert";
    EXPECT_EQ(alert->button(0).get_label(), "quit");
    EXPECT_EQ(alert->button(1).get_label(), "always quit");
    EXPECT_EQ(alert->button(2).get_label(), "cancel");
    EXPECT_EQ(alert->button(0).get_tooltip_text(), "confirm (Ctrl+Return)");
    // The alert carries the program's own icon, which the compiled-in theme folder provides.
    EXPECT_EQ(alert->icon().get_icon_name(), "app.quorvel.mirl");
    EXPECT_TRUE(Gtk::IconTheme::get_for_display(alert->get_display())->has_icon("app.quorvel.mirl"));
    test::waitForFrames(GTK_WIDGET(alert->gobj()));
    test::saveWindowPicture(GTK_WIDGET(alert->gobj()), "quit-alert");

    auto* widget = GTK_WIDGET(alert->gobj());
    EXPECT_TRUE(press(widget, GDK_KEY_Return));
    release(widget, GDK_KEY_Return);
    EXPECT_TRUE(shell->quitAlertVisible()) << "Return alone answered the alert";
    EXPECT_TRUE(press(widget, GDK_KEY_Escape));
    EXPECT_FALSE(shell->quitAlertVisible());
    EXPECT_TRUE(app->preferences().effectiveWarnBeforeQuitting());

    // "always quit" quits and stops asking.
    gtkApp->activate_action("quit");
    ASSERT_TRUE(shell->quitAlertVisible());
    shell->quitAlert()->button(1).activate();
    test::runMainLoopUntil([&] { return !shell->quitAlertVisible(); }, 5);
    EXPECT_FALSE(app->preferences().effectiveWarnBeforeQuitting());
}

TEST_F(ShellTest, BrowsingDataWorkRefusesTheQuitInTheWindow) {
    shell->didFinishLaunching();
    app->busyProfileIDs = std::set<Uuid>{app->profiles->front().id};
    gtkApp->activate_action("quit");
    EXPECT_FALSE(shell->quitAlertVisible());
    EXPECT_EQ(window().error.get(), std::optional<std::string>(browsingDataBusyQuitText));
}

TEST_F(ShellTest, TheKeyMonitorTypesIntoTheAddressBarAndAltShowsTheMenuBar) {
    shell->didFinishLaunching();
    auto& state = window();
    auto* widget = GTK_WIDGET(nativeWindow().gobj());
    ASSERT_TRUE(captureKeyController(widget));
    state.showOmnibar(false);
    ASSERT_TRUE(state.omnibar.visible.get());
    auto& field = nativeWindow().omnibar().panel().field();

    // The bar's field took the focus as it opened: typed keys are the field's, not the monitor's.
    ASSERT_TRUE(field.isFocused());
    EXPECT_FALSE(press(widget, GDK_KEY_a));
    release(widget, GDK_KEY_a);
    field.entry().set_text("typed");
    EXPECT_EQ(state.omnibar.editing.query.get(), "typed");

    // Until the field has the focus back, the monitor types into the bar, and the field shows it.
    gtk_root_set_focus(GTK_ROOT(widget), nullptr);
    ASSERT_FALSE(field.isFocused());
    state.omnibar.bufferedInput = false;
    EXPECT_TRUE(press(widget, GDK_KEY_a));
    release(widget, GDK_KEY_a);
    EXPECT_TRUE(press(widget, GDK_KEY_b));
    release(widget, GDK_KEY_b);
    EXPECT_EQ(state.omnibar.editing.query.get(), "ab");
    EXPECT_EQ(field.text(), "ab");
    EXPECT_TRUE(press(widget, GDK_KEY_Escape));
    EXPECT_FALSE(state.omnibar.visible.get());

    // A held Ctrl+S toggles once.
    EXPECT_FALSE(press(widget, GDK_KEY_s, GDK_CONTROL_MASK));
    EXPECT_TRUE(press(widget, GDK_KEY_s, GDK_CONTROL_MASK));
    release(widget, GDK_KEY_s, GDK_CONTROL_MASK);

    // The menu bar comes on a lone press and release of Alt, not while Alt is held.
    EXPECT_FALSE(nativeWindow().get_show_menubar());
    press(widget, GDK_KEY_Alt_L);
    EXPECT_FALSE(nativeWindow().get_show_menubar());
    release(widget, GDK_KEY_Alt_L, GDK_ALT_MASK);
    EXPECT_TRUE(nativeWindow().get_show_menubar());
    // The next lone Alt puts it away, and so does Escape.
    press(widget, GDK_KEY_Alt_L);
    release(widget, GDK_KEY_Alt_L, GDK_ALT_MASK);
    EXPECT_FALSE(nativeWindow().get_show_menubar());
    press(widget, GDK_KEY_Alt_R);
    release(widget, GDK_KEY_Alt_R, GDK_ALT_MASK);
    ASSERT_TRUE(nativeWindow().get_show_menubar());
    EXPECT_TRUE(press(widget, GDK_KEY_Escape));
    EXPECT_FALSE(nativeWindow().get_show_menubar());
    // Alt held for a chord (Alt+Left) never shows it, even when Alt comes up last.
    press(widget, GDK_KEY_Alt_L);
    press(widget, GDK_KEY_Left, GDK_ALT_MASK);
    release(widget, GDK_KEY_Left, GDK_ALT_MASK);
    release(widget, GDK_KEY_Alt_L, GDK_ALT_MASK);
    EXPECT_FALSE(nativeWindow().get_show_menubar());
}

TEST(MenuTextMeasure, LongTitlesFitTheMenuWidthInARealFont) {
    auto measure = pangoTextMeasure("DejaVu Sans");
    const std::string title = "A very long page title that keeps going well past the width of any menu";
    ASSERT_GT(measure(title), pageItemTitleWidth);
    auto shortened = shortenedMenuTitle(title, measure);
    EXPECT_LE(measure(shortened), pageItemTitleWidth);
    ASSERT_EQ(shortened.substr(shortened.size() - 3), "…");
    // One more character would not fit.
    const std::string prefix = shortened.substr(0, shortened.size() - 3);
    EXPECT_GT(measure(title.substr(0, prefix.size() + 1) + "…"), pageItemTitleWidth);
    EXPECT_EQ(shortenedMenuTitle("short", measure), "short");
}

TEST_F(ShellTest, TheAppearanceChoiceGivesEveryWindowItsScheme) {
    shell->didFinishLaunching();
    auto& native = nativeWindow();
    // The test session's desktop has no portal and a light theme.
    // Between frames the window may have no picture.
    std::optional<double> shown;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return native.has_css_class("mirl-light") && (shown = brightness(native)); }, 30));
    EXPECT_FALSE(native.has_css_class("mirl-dark"));
    const double light = *shown;
    test::saveWindowPicture(GTK_WIDGET(native.gobj()), "appearance-light");

    env.defaults.setString(appearanceChoiceKey, "dark");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return native.has_css_class("mirl-dark"); }, 10));
    EXPECT_FALSE(native.has_css_class("mirl-light"));
    // The window's surface, sidebar and page ground all turn dark.
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return (shown = brightness(native)) && *shown < light - 0.3; }, 10))
        << light << " " << shown.value_or(-1);
    test::saveWindowPicture(GTK_WIDGET(native.gobj()), "appearance-dark");
    // The program's other windows take the choice too, from the start.
    gtkApp->activate_action("about");
    ASSERT_TRUE(coordinator->aboutWindow());
    EXPECT_TRUE(coordinator->aboutWindow()->has_css_class("mirl-dark"));

    // "system" follows the desktop: light here, then dark when the desktop's portal says so.
    env.defaults.setString(appearanceChoiceKey, "system");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return native.has_css_class("mirl-light"); }, 10));
    EXPECT_TRUE(coordinator->aboutWindow()->has_css_class("mirl-light"));
    GVariant* preferDark = g_variant_ref_sink(g_variant_new_uint32(1));
    shell->desktopAppearance().settingChanged("color-scheme", preferDark);
    g_variant_unref(preferDark);
    EXPECT_EQ(shell->appearance().systemScheme.get(), ColorScheme::dark);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return native.has_css_class("mirl-dark"); }, 10));
    EXPECT_TRUE(coordinator->aboutWindow()->has_css_class("mirl-dark"));
    // A forced light choice holds against the desktop.
    env.defaults.setString(appearanceChoiceKey, "light");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return native.has_css_class("mirl-light"); }, 10));
    EXPECT_TRUE(coordinator->aboutWindow()->has_css_class("mirl-light"));
}

// An enabled extension's theme colours the windows of its profile: their scheme follows the
// theme's base colour over the user's choice, and their surface takes that colour.
TEST_F(ShellTest, AnExtensionThemeColoursItsProfilesWindows) {
    shell->didFinishLaunching();
    auto& native = nativeWindow();
    std::optional<double> shown;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return native.has_css_class("mirl-light") && (shown = brightness(native)); }, 30));
    const double light = *shown;

    const Uuid profile = window().selectedProfileID.get();
    InstalledExtension theme;
    theme.name = "night";
    theme.isTheme = true;
    theme.colorTheme = colorThemeFromManifest(parseJson(R"({"colors": {"frame": [40, 44, 52]}})"));
    window().updateProfile(profile, [&](Profile& p) {
        p.extensions.push_back(theme);
        p.activeThemeID = theme.id;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        env.settle();
        return native.has_css_class("mirl-dark");
    }, 10));
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return (shown = brightness(native)) && *shown < light - 0.3; }, 10))
        << light << " " << shown.value_or(-1);
    const auto tint = blendedProfileTint(window(), window().profileSwitch, true);
    EXPECT_NEAR(tint.red, 40 / 255.0, 1e-6);
    EXPECT_NEAR(tint.green, 44 / 255.0, 1e-6);
    EXPECT_NEAR(tint.blue, 52 / 255.0, 1e-6);
    EXPECT_NEAR(tint.alpha, 1, 1e-6);
    test::saveWindowPicture(GTK_WIDGET(native.gobj()), "extension-theme-dark");

    // Turned off, the theme lets go: the user's choice (light here) holds again.
    window().updateProfile(profile, [&](Profile& p) { p.extensions.front().enabled = false; });
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        env.settle();
        return native.has_css_class("mirl-light");
    }, 10));
    // A light theme over a dark choice draws light.
    env.defaults.setString(appearanceChoiceKey, "dark");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        env.settle();
        return native.has_css_class("mirl-dark");
    }, 10));
    window().updateProfile(profile, [&](Profile& p) {
        p.extensions.front().enabled = true;
        p.extensions.front().colorTheme =
            colorThemeFromManifest(parseJson(R"({"colors": {"frame": [236, 239, 244]}})"));
    });
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        env.settle();
        return native.has_css_class("mirl-light");
    }, 10));
}

TEST_F(ShellTest, TheSelectedTabsNavigationAndTheOnboardingReachTheMenus) {
    shell->didFinishLaunching();
    auto& state = window();
    state.openTab(Url::parse("https://example.com/"), std::nullopt, false, nullptr, true);
    auto tab = state.selectedTab();
    ASSERT_TRUE(tab);
    tab->loading = false;
    env.settle();
    settleMenus();
    ASSERT_FALSE(enabled("back"));
    ASSERT_TRUE(enabled("save"));

    // Each change reaches the menus through the coordinator's snapshot, without a menu opening.
    struct Step {
        const char* name;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const Step steps[] = {
        {"back", [&] { tab->canGoBack = true; }, [&] { return enabled("back"); }},
        {"forward", [&] { tab->canGoForward = true; }, [&] { return enabled("forward"); }},
        {"loading", [&] { tab->loading = true; }, [&] { return !enabled("save"); }},
        {"loaded", [&] { tab->loading = false; }, [&] { return enabled("save"); }},
        {"onboarding", [&] { app->onboardingVisible = true; }, [&] { return !enabled("newWindow"); }},
        {"onboarding done", [&] { app->onboardingVisible = false; }, [&] { return enabled("newWindow"); }},
    };
    for (const auto& step : steps) {
        step.change();
        env.settle();
        EXPECT_TRUE(test::runMainLoopUntil(step.shown, 10)) << step.name;
    }
}

TEST_F(ShellTest, HelpBringsItsWindowForwardBeforeItsPageOpens) {
    shell->didFinishLaunching();
    settleMenus();
    auto& state = window();
    auto& native = nativeWindow();
    native.hide();
    ASSERT_FALSE(native.get_visible());
    std::optional<bool> visibleAsItOpened;
    auto opened = state.tabStrip.changes.connect([&](const TabListChange&) {
        if (!visibleAsItOpened) visibleAsItOpened = native.get_visible();
    });
    gtkApp->activate_action("help");
    opened.disconnect();
    ASSERT_TRUE(visibleAsItOpened);
    EXPECT_TRUE(*visibleAsItOpened);
    auto tab = state.selectedTab();
    ASSERT_TRUE(tab && tab->url.get());
    EXPECT_EQ(tab->url.get()->absoluteString(), ProductLinks{}.website);
}

TEST_F(ShellTest, PauseAndQuitPausesTheDownloadsFirst) {
    shell->didFinishLaunching();
    auto& downloads = app->downloads();
    const Uuid profile = window().selectedProfileID.get();
    auto transfer = std::make_shared<test::ScriptedTransfer>();
    auto starting = test::addDownload(downloads, profile, [](DownloadItem& d) { d.starting = true; });
    auto running = test::addDownload(downloads, profile, [&](DownloadItem& d) { d.download = transfer; });

    gtkApp->activate_action("quit");
    ASSERT_TRUE(shell->quitAlertVisible());
    EXPECT_EQ(shell->quitAlert()->button(0).get_label(), "pause and quit");
    shell->quitAlert()->button(0).activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !shell->quitAlertVisible(); }, 5));
    // Only the running one had a transfer to pause, keeping what resumes it.
    EXPECT_EQ(transfer->cancels, 1);
    EXPECT_TRUE(transfer->keptPartial);
    for (const auto& item : downloads.items()) {
        EXPECT_EQ(item->error, std::optional<std::string>("paused"));
        EXPECT_FALSE(item->isActive());
    }
    EXPECT_TRUE(running->resumeData);
}

TEST_F(ShellTest, ABookmarkSavedWithASplitOpensAsASplitFromItsMenuItem) {
    shell->didFinishLaunching();
    auto& state = window();
    auto plain = *makeFavorite("plain", "https://example.com/plain");
    auto pair = *makeFavorite("pair", "https://example.com/left", std::nullopt,
                              makeBookmarkSplit("https://example.org/right", 0.3));
    app->updateProfile(state.selectedProfileID.get(), [&](Profile& profile) { profile.favorites = {plain, pair}; });
    settleMenus();
    // The items as the Bookmarks menu holds them.
    std::map<Uuid, std::string> targets;
    for (const auto& item : actionItems(G_MENU_MODEL(gtkApp->get_menubar()->gobj())))
        if (item.action == "app.openFavorite")
            if (auto target = BookmarkTarget::decode(item.target)) targets[target->bookmarkID] = item.target;
    ASSERT_TRUE(targets.count(plain.id) && targets.count(pair.id));
    auto addressOf = [&](const Uuid& tabID) {
        for (const auto& tab : state.tabs())
            if (tab->id == tabID && tab->url.get()) return tab->url.get()->absoluteString();
        return std::string();
    };

    gtkApp->activate_action("openFavorite", Glib::Variant<Glib::ustring>::create(targets[pair.id]));
    auto split = state.split.browserSplit.get();
    ASSERT_TRUE(split);
    EXPECT_EQ(addressOf(split->left), "https://example.com/left");
    EXPECT_EQ(addressOf(split->right), "https://example.org/right");
    EXPECT_DOUBLE_EQ(split->fraction, 0.3);

    const auto before = state.tabs().size();
    gtkApp->activate_action("openFavorite", Glib::Variant<Glib::ustring>::create(targets[plain.id]));
    EXPECT_EQ(state.tabs().size(), before + 1);
    auto selected = state.selectedTab();
    ASSERT_TRUE(selected && selected->url.get());
    EXPECT_EQ(selected->url.get()->absoluteString(), "https://example.com/plain");
}

TEST_F(ShellTest, ALaunchWithEveryWindowHiddenBringsTheActiveOneBack) {
    shell->didFinishLaunching();
    gtkApp->activate_action("newWindow");
    ASSERT_EQ(app->windows->size(), 2u);
    auto* second = app->windows->back().get();
    for (const auto& state : app->windows.get()) coordinator->windowFor(*state)->hide();
    shell->reopen();
    EXPECT_TRUE(coordinator->windowFor(*second)->get_visible());
    EXPECT_FALSE(coordinator->windowFor(window())->get_visible());
    EXPECT_EQ(app->windows->size(), 2u);
}

TEST_F(ShellLaunchTest, AnAddressGivenAtLaunchLoadsBeforeItsWindowIsBuiltAndTakesTheStartPagesPlace) {
    const std::string address = "https://launch.example/page";
    watchForTheFirstWindow();
    shell->openOrQueue({*Url::parse(address)});
    shell->didFinishLaunching();
    // Until the tabs are restored the window waits, and the program stays up without it.
    EXPECT_FALSE(windowCame);
    EXPECT_TRUE(app->windows->empty());
    env.settle();
    test::runMainLoopUntil([&] { return windowCame; }, 10);
    ASSERT_TRUE(windowCame);
    EXPECT_EQ(loadsWhenTheWindowCame, std::vector<std::string>{address});
    // Only what was asked for: the address took the untouched start page's place.
    ASSERT_EQ(window().tabs().size(), 1u);
    ASSERT_TRUE(window().tabs().front()->url.get());
    EXPECT_EQ(window().tabs().front()->url.get()->absoluteString(), address);
    EXPECT_TRUE(nativeWindow().get_visible());
}

// With the blocker's lists compiled at an earlier run, the address loads with them before its
// window is built: the window waits for the blocker's lookup, which takes milliseconds.
TEST_F(ShellBlockerLaunchTest, AnAddressLoadsBeforeItsWindowOnceTheBlockersListsAreFound) {
    compiledBefore();
    const std::string address = "https://launch.example/page";
    EXPECT_EQ(launchAndAnswer(address), std::vector<std::string>{address});
    EXPECT_FALSE(app->contentRulesPending());
    EXPECT_TRUE(nativeWindow().get_visible());
}

// A first start compiles the lists, which takes seconds: the window doesn't wait for that, and
// the page waits for its lists while the window shows.
TEST_F(ShellBlockerLaunchTest, AFirstStartsWindowWaitsOnlyForTheLookupNotTheCompile) {
    const std::string address = "https://launch.example/page";
    EXPECT_TRUE(launchAndAnswer(address).empty());
    EXPECT_TRUE(app->contentRulesPending());
    EXPECT_TRUE(nativeWindow().get_visible());
    ASSERT_EQ(window().tabs().size(), 1u);
    ASSERT_TRUE(window().tabs().front()->url.get());
    EXPECT_EQ(window().tabs().front()->url.get()->absoluteString(), address);
}

TEST_F(ShellLaunchTest, ALaunchWithoutAddressesShowsItsWindowBeforeTheTabsAreRestored) {
    shell->didFinishLaunching();
    ASSERT_EQ(app->windows->size(), 1u);
    EXPECT_TRUE(nativeWindow().get_visible());
    EXPECT_TRUE(window().tabs().empty());
    env.settle();
    EXPECT_EQ(window().tabs().size(), 1u);
}
