#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "core/extensions/DeclarativeNetRequest.h"
#include "core/privacy/ContentBlocker.h"
#include "support/WebWindowFixture.h"
#include "web/WebKitContentRuleStore.h"

namespace mirl::test {
namespace {

// A page of one loopback server with images from another port, each saying in the title
// whether it came; the image server counts what reaches it.
class DeclarativeNetRequestWebTest : public WebWindowTest {
protected:
    using WebWindowTest::WebWindowTest;

    void serve() override {
        for (const char* name : {"/ad.svg", "/old.svg", "/kept.svg"}) {
            std::string path = name;
            requests[path];
            images.server.Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
                ++requests[path];
                res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>",
                                "image/svg+xml");
            });
        }
        images.start();
        server.server.Get("/page", [this](const httplib::Request& request, httplib::Response& res) {
            std::string n = request.get_param_value("n");
            std::string body =
                "<html><head><title>waiting</title><script>var seen = [];"
                "function done(name, ok) { seen.push(name + (ok ? '+' : '-'));"
                " if (seen.length == 3) document.title = seen.sort().join(' '); }</script></head><body>";
            for (const char* name : {"ad", "old", "kept"})
                body += std::string("<img src='") + images.url(std::string("/") + name + ".svg?n=" + n) +
                        "' onload='done(\"" + name + "\", true)' onerror='done(\"" + name + "\", false)'>";
            res.set_content(body + "</body></html>", "text/html");
        });
    }

    LoopbackServer images;
    // Made whole before the servers start, so their threads only count.
    std::map<std::string, std::atomic<int>> requests;
};

// Rules compiled by the real engine and carried by a real page: a block, and a higher allow over
// a lower block, reach the engine as the rules say; what no rule names loads.
TEST_F(DeclarativeNetRequestWebTest, BlocksAndAllowsAsTheRulesSay) {
    auto compilation = compileDeclarativeNetRequestRules(parseJson(R"([
            {"id":1,"action":{"type":"block"},"condition":{"urlFilter":"/ad.svg","resourceTypes":["image"]}},
            {"id":3,"priority":1,"action":{"type":"block"},"condition":{"urlFilter":"/kept.svg"}},
            {"id":4,"priority":2,"action":{"type":"allow"},"condition":{"urlFilter":"/kept.svg","resourceTypes":["image"]}}
        ])")
                                                             .asArray(),
                                                         "webkit-extension://abc/");
    ASSERT_TRUE(compilation.refused.empty()) << compilation.refused.front().reason;

    WebKitContentRuleStore store(folder / "cache" / "mirl" / "ExtensionRules");
    ContentRuleListRef list;
    std::exception_ptr failure;
    bool compiled = false;
    store.compile("extension-rules", compilation.ruleList,
                  [&](ContentRuleListRef made, std::exception_ptr error) {
                      list = std::move(made);
                      failure = error;
                      compiled = true;
                  });
    ASSERT_TRUE(runMainLoopUntil([&] { return compiled; }, 120));
    ASSERT_FALSE(failure) << compilation.ruleList;
    ASSERT_TRUE(list);

    // Carried by the page as the blocker's lists are. The blocker starts with the application and
    // publishes its own lists once it has them, which on a busy machine can come after the
    // compile above: the test's list goes in only after that.
    ASSERT_TRUE(runMainLoopUntil([&] { return !app.contentRulesPending(); }, 120));
    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    app.blocker().ruleLists = {list};
    auto tab = window->openTab(Url::parse(server.url("/empty")), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(tab);
    window->reloadContentRules();
    showSelected();
    tab->load(*Url::parse(server.url("/page?n=2")));
    // The title names the three images once each has loaded or failed.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            std::string title = tab->title.get();
            return std::count(title.begin(), title.end(), ' ') == 2;
        },
        180))
        << tab->title.get();
    EXPECT_EQ(tab->title.get(), "ad- kept+ old+");
    EXPECT_EQ(requests["/ad.svg"].load(), 0);
    EXPECT_GE(requests["/old.svg"].load(), 1);
    EXPECT_GE(requests["/kept.svg"].load(), 1);
}

}  // namespace
}  // namespace mirl::test
