/*
 * Drives login pages in a real WebKit view through the browser window's password handling: a
 * submitted form has to arrive as a save offer, a focused field as a fill offer, and an approved
 * owner check as values in the page. Two HTTPS loopback servers give the pages a second origin to
 * post to or be framed from, and the fixture collects the offers the window publishes. Absence is
 * mostly shown by order: a form that must offer nothing goes first, then one that must, and the
 * first offer collected has to be the latter's.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/passwords/PasswordPageMessages.h"
#include "core/passwords/PasswordVault.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeNativeWindow.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackTlsPages.h"
#include "support/MainLoop.h"
#include "support/PasswordFakes.h"
#include "support/WebApplication.h"

using namespace mirl;

namespace {

// The arguments go into the markup unescaped, so they must already be valid HTML. A relative
// `action` such as "/session" posts back to the server the page came from; a full address can post
// to the other one.
std::string loginForm(const std::string& action, const std::string& fields,
                      const std::string& button = "sign in") {
    return "<form method=\"post\" action=\"" + action + "\">" + fields + "<button type=\"submit\">" + button +
           "</button></form>";
}

// The names "user" and "pass" are a contract: the test scripts reach the fields as `form.user` and
// `form.pass`, and the "/session" handler reads "user".
const std::string loginFields =
    "<input name=\"user\" autocomplete=\"username\"><input name=\"pass\" type=\"password\">";

// The title is what the tests wait for to know which page has loaded. `head` comes before the
// body, so a script in it runs before the form exists.
std::string page(const std::string& title, const std::string& body, const std::string& head = "") {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" + head +
           "</head><body>" + body + "</body></html>";
}

// Answers its parent's "submit" and "focus" with its login form, and tells the parent when it
// is ready and when its field has the focus.
const std::string innerScript =
    "<script>addEventListener('message', (event) => {"
    "  const form = document.forms[0];"
    "  if (event.data === 'submit') { form.user.value = 'inner'; form.pass.value = 'inner-secret'; "
    "form.requestSubmit(); }"
    "  if (event.data === 'focus') { form.user.focus(); parent.postMessage('focused:' + "
    "(document.activeElement === form.user), '*'); }"
    "  if (event.data === 'report') parent.postMessage('values:' + form.user.value + '/' + form.pass.value, "
    "'*');"
    "});"
    "addEventListener('load', () => parent.postMessage('ready', '*'));</script>";

// A page with a login form of its own over a frame with another, from `frameAddress`.
std::string framedPage(const std::string& frameAddress) {
    // The title doubles as the frame's voice: each message the frame posts replaces "framing", so
    // a test can read "ready" or "values:/" from the tab even when the frame is of another origin
    // and its document is closed to the top page.
    return page("framing",
                loginForm("/session", loginFields) + "<iframe src=\"" + frameAddress +
                    "\" width=\"400\" height=\"200\"></iframe>"
                    "<script>addEventListener('message', (event) => { document.title = event.data; "
                    "});</script>");
}

}  // namespace

// Real pages from a loopback HTTPS server, whose certificate the pages let through, in a window
// of the real model.
class PasswordPageWebTest : public test::WebApplicationTest<test::ManualBackgroundQueue, SystemClock,
                                                            GLibMainQueue, test::LoopbackTlsPageFactory> {
protected:
    // The servers start before `origin` is built from the host, and the collectors are connected
    // before a page is opened, so no offer is missed. The GTK window is presented because the
    // pages need a real window to take the focus in.
    void SetUp() override {
        background.runsAtOnce = true;
        // Both servers get the same routes, so "/session" and "/inner" answer alike on either
        // origin.
        for (auto* each : {&server, &other}) serve(*each);
        server.start();
        other.start();
        origin = "https://" + server.host();
        gtkWindow = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(gtkWindow), 800, 600);
        gtk_window_present(GTK_WINDOW(gtkWindow));
        window = app.openWindow(profileID, std::nullopt, false);
        window->restoreProfileTabs(profileID);
        native.key = true;
        window->setNativeWindow(&native);
        // Keeps offers that are later replaced or withdrawn; a change to no offer adds nothing.
        // Element 0 is therefore the first offer since the last `clear()`.
        window->passwords.passwordOffer.changed().connect([this] {
            if (window->passwords.passwordOffer.get())
                offers.push_back(*window->passwords.passwordOffer.get());
        });
        // A repeated offer counts again here, which lets the frame test insist on exactly one.
        window->passwords.passwordFillOffer.changed().connect([this] {
            if (window->passwords.passwordFillOffer.get())
                fillOffers.push_back(*window->passwords.passwordFillOffer.get());
        });
    }

    // Undoes SetUp in reverse: the fake native window is detached first, then the browser window
    // closes, and the GTK window that holds the page's widget goes last.
    void TearDown() override {
        window->setNativeWindow(nullptr);
        window->windowWillClose();
        gtk_window_destroy(GTK_WINDOW(gtkWindow));
    }

    void serve(test::HttpsLoopbackServer& on) {
        auto& http = on.server;
        // Counts only the frame's submissions, known by the name "inner" that its script fills in.
        // Whichever server the frame came from, both handlers raise the same counter.
        http.Post("/session", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("user") == "inner") ++innerSubmits;
            res.set_content(page("signed in", "<p>welcome</p>"), "text/html");
        });
        // The page's own world plays the credentials script's part: its own library, and
        // messages in the browser's name.
        const std::string forged =
            "<script>"
            "const forged = {username: 'forged', password: 'forged-secret'};"
            "globalThis.__mirlCredentials = {attempt: () => forged, fields: () => null, fill: () => true,"
            "  focused: () => true, usernameStep: () => 'forged', active: () => null};"
            "const tell = () => {"
            "  try { window.webkit.messageHandlers.mirlPassword.postMessage(forged); } catch (e) {}"
            "  try { globalThis.mirl.postMessage('mirlPassword', forged); } catch (e) {}"
            "};"
            "tell(); addEventListener('submit', tell, true);"
            "</script>";
        // Each page, made when it is asked for: the other server's address is known only then.
        const std::pair<const char*, std::function<std::string()>> pages[] = {
            {"/login", [] { return page("login", loginForm("/session", loginFields)); }},
            {"/register",
             [] {
                 // The four forms that are no login keep the title "login", so one test can open
                 // them all alike. Here `new-password` marks the field as one for a password being
                 // chosen.
                 return page(
                     "login",
                     loginForm("/session",
                               "<input name=\"user\" autocomplete=\"username\">"
                               "<input name=\"pass\" type=\"password\" autocomplete=\"new-password\">",
                               "sign up"));
             }},
            {"/cross",
             [this] {
                 // The fields are those of a plain login; only the target differs, being on the
                 // other server's origin.
                 return page("login", loginForm("https://" + other.host() + "/session", loginFields));
             }},
            {"/two",
             [] {
                 // Two password fields, as in a form that asks for a password and its repetition.
                 return page("login", loginForm("/session",
                                                "<input name=\"user\" autocomplete=\"username\">"
                                                "<input name=\"pass\" type=\"password\">"
                                                "<input name=\"again\" type=\"password\">"));
             }},
            {"/code",
             [] {
                 // A password field by type, but `one-time-code` declares that it takes a passing
                 // code.
                 return page("login", loginForm("/session",
                                                "<input name=\"user\" autocomplete=\"username\">"
                                                "<input name=\"pass\" type=\"password\" "
                                                "autocomplete=\"one-time-code\">"));
             }},
            {"/inner", [] { return page("inner", loginForm("/session", loginFields) + innerScript); }},
            {"/framed-same", [] { return framedPage("/inner"); }},
            {"/framed-cross", [this] { return framedPage("https://" + other.host() + "/inner"); }},
            {"/forged", [forged] { return page("login", loginForm("/session", loginFields), forged); }},
        };
        // Each handler keeps its own copy of `made`, since the `pages` array is gone by the time a
        // request comes.
        for (const auto& [path, made] : pages)
            http.Get(path, [made](const httplib::Request&, httplib::Response& res) {
                res.set_content(made(), "text/html");
            });
    }

    // Opens the page in a new tab, shows it in the GTK window in place of the previous tab's,
    // gives it the keyboard focus and waits for `title`. The result can be null, so callers assert
    // it before use.
    std::shared_ptr<BrowserTab> open(const std::string& path, const std::string& title) {
        auto tab = window->openTab(Url::parse(server.url(path)), profileID, false, nullptr, true);
        EXPECT_TRUE(tab && tab->webView());
        if (!tab) return tab;
        gtk_window_set_child(GTK_WINDOW(gtkWindow), static_cast<WebKitPage*>(tab->webView())->widget());
        gtk_widget_grab_focus(static_cast<WebKitPage*>(tab->webView())->widget());
        EXPECT_TRUE(test::waitForPage(*tab, title)) << path;
        return tab;
    }

    // The page world's answer to `script`.
    std::optional<JsonValue> run(BrowserTab& tab, const std::string& script) {
        // The engine answers through a callback, so the main loop is run until it has come. A
        // script error fails the test but does not stop it; the caller still gets whatever value
        // there is.
        bool answered = false;
        ScriptResult result;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page, [&](const ScriptResult& r) {
            result = r;
            answered = true;
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answered; })) << script;
        EXPECT_FALSE(result.error) << script << ": " << result.error.value_or("");
        return result.value;
    }

    // Anything but a string, a missing answer included, reads as an empty string, the same as an
    // empty field.
    std::string text(BrowserTab& tab, const std::string& script) {
        auto value = run(tab, script);
        return value && value->isString() ? value->asString() : std::string();
    }

    // Submits the page's first form with these values, as a press of its button would.
    void submit(BrowserTab& tab, const std::string& username, const std::string& password) {
        // `requestSubmit()` fires the page's submit event, which `form.submit()` would skip. The
        // enclosing function keeps `form` local, so the script can run more than once in one
        // document.
        run(tab, "(() => { const form = document.forms[0]; form.user.value = " + quoted(username) +
                     "; form.pass.value = " + quoted(password) + "; form.requestSubmit(); return true; })()");
    }

    // A JSON string is also a JavaScript literal, so quotes and backslashes in a value can't end
    // it early: a"b is written as "a\"b".
    static std::string quoted(const std::string& value) { return writeJson(JsonValue(value)); }

    // Writes straight to the store, with no page or save offer involved, under the first server's
    // origin.
    void saveLogin(const std::string& username, const std::string& password) {
        PasswordVault::write(logins, test::passwordOffer(profileID, origin, username, password), false);
    }

    test::HttpsLoopbackServer server;
    test::HttpsLoopbackServer other;
    std::string origin;
    // Atomic because the server's handlers raise it on their own threads while the test reads it
    // on the main one.
    std::atomic<int> innerSubmits = 0;
    GtkWidget* gtkWindow = nullptr;
    test::FakeNativeWindow native;
    std::shared_ptr<BrowserWindowState> window;
    std::vector<PasswordOffer> offers;
    std::vector<PasswordFillOffer> fillOffers;
};

TEST_F(PasswordPageWebTest, ASubmittedLoginBecomesTheWindowsSaveOffer) {
    auto tab = open("/login", "login");
    ASSERT_TRUE(tab);
    submit(*tab, "ada", "correct horse");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !offers.empty(); }));
    EXPECT_EQ(offers[0].origin, origin);
    EXPECT_EQ(offers[0].username, "ada");
    EXPECT_EQ(offers[0].password, "correct horse");
    EXPECT_EQ(offers[0].profileID, profileID);
}

// Each form that is no login is submitted first; the login submitted after it is the first offer.
TEST_F(PasswordPageWebTest, FormsThatAreNoLoginOfferNothing) {
    for (const char* path : {"/register", "/cross", "/two", "/code"}) {
        offers.clear();
        auto tab = open(path, "login");
        ASSERT_TRUE(tab);
        // Every password field gets the same value, so on "/two" the pair matches and a mismatch
        // can't be what keeps the form from being offered.
        run(*tab,
            "(() => { const form = document.forms[0]; form.user.value = 'wrong';"
            "for (const field of form.querySelectorAll('[type=password]')) field.value = 'wrong-secret';"
            "form.requestSubmit(); return true; })()");
        // The submission must have reached its answer before the tab is sent on, or the next load
        // could cut it short and the case would prove nothing.
        ASSERT_TRUE(test::waitForPage(*tab, "signed in", 30))
            << path << " title " << tab->title.get() << " error " << tab->navigationError.get().value_or("");
        tab->load(*Url::parse(server.url("/login")));
        ASSERT_TRUE(test::waitForPage(*tab, "login"));
        submit(*tab, "right", "right-secret");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !offers.empty(); })) << path;
        // Had the first form been captured, its offer would stand first, with the name "wrong".
        EXPECT_EQ(offers[0].username, "right") << path;
        window->closeTab(*tab);
    }
}

// Both kinds of frame go through the same steps. In the same-origin one the saved login belongs to
// the frame's origin too, so a differing origin can't be what keeps the frame out.
TEST_F(PasswordPageWebTest, FramesGetNoOfferCaptureOrFill) {
    saveLogin("ada", "correct horse");
    for (const char* path : {"/framed-same", "/framed-cross"}) {
        offers.clear();
        fillOffers.clear();
        innerSubmits = 0;
        // The frame says when it is ready through the top page's title.
        auto tab = open(path, "ready");
        ASSERT_TRUE(tab);

        // The frame's field has the focus: no offer. The top page's field is the first offered.
        run(*tab, "frames[0].postMessage('focus', '*'), true");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get().rfind("focused:", 0) == 0; }))
            << path;
        run(*tab, "document.forms[0].user.focus(), true");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !fillOffers.empty(); })) << path;
        // The frame's field was focused first, so an offer made for it would make this two.
        ASSERT_EQ(fillOffers.size(), 1u) << path;
        const PasswordFillOffer offer = fillOffers[0];
        EXPECT_EQ(offer.usernames, std::vector<std::string>{"ada"});

        // The fill writes the top page's form only.
        window->passwordFill.fillSavedPassword(*tab, "ada", origin, offer.navigationID, offer.targetID);
        // The fill waits here for the owner's answer; the values reach the page only some time
        // after it, hence the polling below.
        ASSERT_TRUE(owner.pending) << path;
        owner.answer(OwnerAuthentication::Outcome::success);
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            return text(*tab, "document.forms[0].pass.value") == "correct horse";
        })) << path;
        EXPECT_EQ(text(*tab, "document.forms[0].user.value"), "ada");
        run(*tab, "frames[0].postMessage('report', '*'), true");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get().rfind("values:", 0) == 0; }))
            << path;
        // The frame reports its name and password around a slash, so this is two empty fields. A
        // fill that had reached it would read "values:ada/correct horse".
        EXPECT_EQ(tab->title.get(), "values:/") << path;

        // The frame's login is submitted: no capture. The top page's login is the first offer.
        run(*tab, "frames[0].postMessage('submit', '*'), true");
        // The server has the frame's login by now, so a capture of it would come ahead of the top
        // page's.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return innerSubmits > 0; })) << path;
        submit(*tab, "top", "top-secret");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !offers.empty(); })) << path;
        EXPECT_EQ(offers[0].username, "top") << path;
        window->closeTab(*tab);
    }
}

// The page offers "forged" through its own library and messages, and the script below posts
// "posted". Had either been believed, the first offer would carry that name instead of "real".
TEST_F(PasswordPageWebTest, APageActingAsTheCredentialsScriptChangesNothing) {
    auto tab = open("/forged", "login");
    ASSERT_TRUE(tab);
    run(*tab,
        "(() => { try { window.webkit.messageHandlers.mirlPassword.postMessage({username: 'posted', "
        "password: "
        "'posted-secret'}); } catch (e) {} return typeof window.webkit?.messageHandlers?.mirlPassword; })()");
    submit(*tab, "real", "real-secret");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !offers.empty(); }));
    EXPECT_EQ(offers[0].username, "real");
    EXPECT_EQ(offers[0].password, "real-secret");
    EXPECT_EQ(text(*tab, "typeof window.webkit?.messageHandlers?.mirlPassword"), "undefined");
}

// The forged page is used here as well: its own `fill` returns true and writes nothing, so a fill
// that went through the page's library would leave the fields empty.
TEST_F(PasswordPageWebTest, AnApprovedOwnerCheckFillsTheSavedLogin) {
    saveLogin("ada", "correct horse");
    saveLogin("bob", "battery staple");
    auto tab = open("/forged", "login");
    ASSERT_TRUE(tab);
    run(*tab, "document.forms[0].user.focus(), true");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return window->passwords.passwordFillOffer.get().has_value(); }));
    const PasswordFillOffer offer = *window->passwords.passwordFillOffer.get();
    EXPECT_EQ(offer.origin, origin);
    EXPECT_EQ(offer.usernames, (std::vector<std::string>{"ada", "bob"}));
    ASSERT_TRUE(offer.targetID && isPasswordTargetID(*offer.targetID));
    ASSERT_TRUE(offer.anchor);
    EXPECT_GT(offer.anchor->width, 2);

    // Picks the second of the two saved logins, so a fill that just took the first would write the
    // wrong password.
    window->passwordFill.fillSavedPassword(*tab, "bob", origin, offer.navigationID, offer.targetID);
    ASSERT_TRUE(owner.pending);
    EXPECT_EQ(owner.purposes.back(), OwnerAuthentication::Purpose::fillPassword);
    // Nothing is written before the owner says yes.
    EXPECT_EQ(text(*tab, "document.forms[0].pass.value"), "");
    owner.answer(OwnerAuthentication::Outcome::success);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return text(*tab, "document.forms[0].pass.value") == "battery staple"; }, 30))
        << window->error.get().value_or("no error") << " auth "
        << (window->passwords.passwordAuthentication != nullptr);
    EXPECT_EQ(text(*tab, "document.forms[0].user.value"), "bob");
    EXPECT_FALSE(window->error.get());
}

TEST_F(PasswordPageWebTest, ADeclinedOwnerCheckFillsNothing) {
    saveLogin("ada", "correct horse");
    auto tab = open("/login", "login");
    ASSERT_TRUE(tab);
    run(*tab, "document.forms[0].user.focus(), true");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return window->passwords.passwordFillOffer.get().has_value(); }));
    const PasswordFillOffer offer = *window->passwords.passwordFillOffer.get();
    window->passwordFill.fillSavedPassword(*tab, "ada", origin, offer.navigationID, offer.targetID);
    ASSERT_TRUE(owner.pending);
    owner.answer(OwnerAuthentication::Outcome::cancelled);
    // Empty fields mean something only once the check is over, so the test waits for the window to
    // drop it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->passwords.passwordAuthentication; }));
    EXPECT_EQ(text(*tab, "document.forms[0].pass.value"), "");
    EXPECT_EQ(text(*tab, "document.forms[0].user.value"), "");
    // A cancel is the user's own: no failure is shown.
    EXPECT_FALSE(window->error.get());
}
