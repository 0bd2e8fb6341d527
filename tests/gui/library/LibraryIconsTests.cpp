#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Url.h"
#include "core/library/HistoryPresentation.h"
#include "core/sites/FaviconService.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/ApplicationShell.h"
#include "gui/app/MenuTextMeasure.h"
#include "gui/library/HistoryView.h"
#include "gui/page/PageArea.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowRootView.h"
#include "support/HeldTimersMainQueue.h"
#include "support/HostCountingProxy.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ScreenCapture.h"
#include "support/WebApplication.h"
#include "support/xinput/XPointer.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

// The program's downloads go through `proxy` while it lives, as when the user's session names
// one; what the session named before comes back after.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("https_proxy", proxy.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static constexpr const char* names[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                            "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
    std::map<std::string, std::optional<std::string>> saved_;
};

// The real program in a real window, on a clock the test moves: its site icons are fetched for
// real, through a proxy on 127.0.0.1 that reaches no site.
class LibraryIconsTest : public WebApplicationTest<ManualBackgroundQueue, ManualClock, HeldTimersMainQueue> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        static int made = 0;
        gtkApp = Gtk::Application::create("app.quorvel.mirl.librarytests.t" + std::to_string(++made),
                                          Gio::Application::Flags::NON_UNIQUE);
        gtkApp->register_application();
        coordinator = std::make_unique<GtkWindowCoordinator>(gtkApp, app);
        ApplicationShell::Options options;
        options.measure = pangoTextMeasure("DejaVu Sans");
        shell = std::make_unique<ApplicationShell>(gtkApp, app, *coordinator, std::move(options));
        shell->didFinishLaunching();
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !app.windows->empty() && coordinator->windowFor(state()); }));
        window().present();
        ASSERT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
    }

    void TearDown() override {
        shell.reset();
        coordinator.reset();
        runMainLoopUntil([] { return false; }, 0);
    }

    BrowserWindowState& state() { return *app.windows->front(); }
    MirlBrowserWindow& window() { return *coordinator->windowFor(state()); }
    HistoryView* historyPage() {
        auto* page = dynamic_cast<HistoryView*>(window().rootView().pageArea().libraryPage());
        return page && page->get_mapped() && page->get_width() > 0 ? page : nullptr;
    }

    // `count` visits, newest first, spread over `hosts` sites named after `prefix`.
    std::vector<Visit> visitsOver(const std::string& prefix, int hosts, int count) {
        std::vector<Visit> visits;
        visits.reserve(static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n) {
            Visit visit;
            visit.title = "page " + std::to_string(n);
            visit.address = "https://" + prefix + std::to_string(n % hosts) + ".example/" + std::to_string(n);
            visit.date = clock.now().addingSeconds(-37.0 * (n + 1));
            visits.push_back(std::move(visit));
        }
        return visits;
    }
    // The hosts of the visits whose rows the page shows.
    std::set<std::string> shownHosts(HistoryView& page, const std::vector<Visit>& visits) {
        std::set<std::string> hosts;
        for (std::size_t n = 0; n < std::min<std::size_t>(visits.size(), 400); ++n)
            if (page.visitRow(visits[n].id)) hosts.insert(*Url::parse(visits[n].address)->host());
        return hosts;
    }
    // What the proxy was asked of the sites named after `prefix`.
    static std::map<std::string, int> askedOf(HostCountingProxy& proxy, const std::string& prefix) {
        std::map<std::string, int> asked;
        for (const auto& [host, count] : proxy.requestsPerHost())
            if (host.starts_with(prefix)) asked.emplace(host, count);
        return asked;
    }
    // Types a key with Control held into the window; without a window manager the keyboard
    // goes where the pointer is.
    void typeIntoWindow(unsigned long key) {
        XPointer::move(XPointer::centreOf(window()));
        XPointer::settle();
        XPointer::typeKey(key, true);
    }
    // Opens the history page with Ctrl+Y and waits until its rows show and no icon request runs.
    HistoryView* openHistory(const std::vector<Visit>& visits,
                             const std::function<bool(HistoryView&)>& also) {
        typeIntoWindow(XK_y);
        HistoryView* page = nullptr;
        bool settled = runMainLoopUntil(
            [&] {
                background.runAll();
                page = historyPage();
                return page && page->visitRow(visits.front().id) && !page->presentation().isBusy() &&
                       app.favicons().pendingCount() == 0 && also(*page);
            },
            60);
        auto tab = state().selectedTab();
        EXPECT_TRUE(settled) << (page ? "the page shows" : "no page") << ", " << app.favicons().pendingCount()
                             << " icon requests running, the selected tab shows page "
                             << (tab ? static_cast<int>(tab->page.get()) : -1);
        return settled ? page : nullptr;
    }

    Glib::RefPtr<Gtk::Application> gtkApp;
    std::unique_ptr<GtkWindowCoordinator> coordinator;
    std::unique_ptr<ApplicationShell> shell;
};

// Each site the page shows is asked for its icon once at most, whether the proxy refuses it or
// lets its handshake fail; opened again ten minutes later, the page asks nothing at all.
TEST_F(LibraryIconsTest, TheHistoryPageAsksEachUnreachableSiteOnceAndNothingWhenOpenedAgain) {
    struct Case {
        HostCountingProxy::Answer answer;
        const char* prefix;
    };
    for (auto c : {Case{HostCountingProxy::Answer::refuse, "refused"},
                   Case{HostCountingProxy::Answer::closeTunnel, "cut"}}) {
        SCOPED_TRACE(c.prefix);
        HostCountingProxy proxy(c.answer);
        ProxyEnvironment environment(proxy.address());
        const std::string prefix = std::string(c.prefix) + "-site";
        auto visits = visitsOver(prefix, 23, 5'000);
        app.updateProfile(profileID, [&](Profile& p) { p.history = visits; });

        std::set<std::string> shown;
        auto* page = openHistory(visits, [&](HistoryView& page) {
            shown = shownHosts(page, visits);
            // Every site shown was asked (or had its one answer) before the page counts as settled.
            auto asked = askedOf(proxy, prefix);
            for (const auto& host : shown)
                if (!asked.contains(host)) return false;
            return !shown.empty();
        });
        ASSERT_TRUE(page);
        captureScreen(window(), std::string("history-icons-") + c.prefix);
        // No request runs now, and every one that ran was counted before its answer.
        auto asked = askedOf(proxy, prefix);
        EXPECT_GE(asked.size(), shown.size());
        for (const auto& [host, count] : asked) EXPECT_EQ(count, 1) << host;

        // Ctrl+W closes the page's tab; ten minutes later Ctrl+Y opens it anew.
        typeIntoWindow(XK_w);
        ASSERT_TRUE(runMainLoopUntil([&] { return !historyPage(); }));
        clock.advance(10min);
        ASSERT_TRUE(
            openHistory(visits, [&](HistoryView& page) { return !shownHosts(page, visits).empty(); }));
        EXPECT_EQ(askedOf(proxy, prefix), asked);

        typeIntoWindow(XK_w);
        ASSERT_TRUE(runMainLoopUntil([&] { return !historyPage(); }));
    }
}

}  // namespace
}  // namespace mirl::test
