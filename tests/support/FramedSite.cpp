#include "support/FramedSite.h"

#include <memory>
#include <optional>

#include "support/MainLoop.h"

namespace mirl::test {

namespace {

// Both arguments go into the markup unescaped, so callers can pass tags and scripts in the body.
std::string page(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

}  // namespace

std::string otherSite(const LoopbackServer& server, const std::string& path) {
    return "http://localhost:" + std::to_string(server.port()) + path;
}

bool frameLoadFailed(WebPage& page) {
    // A frame's first document is the parent's own; a document of the other site is not.
    auto answer = std::make_shared<std::optional<ScriptResult>>();
    // The callback shares ownership of the answer, so it can still store a late result after the
    // wait below has given up and this function has returned.
    page.evaluateScript("document.getElementById('frame').contentDocument !== null", ScriptWorld::page,
                        [answer](const ScriptResult& result) { *answer = result; });
    // No answer in time counts as "not known to have failed", as does a result that isn't a
    // boolean.
    if (!runMainLoopUntil([&] { return answer->has_value(); })) return false;
    const auto& value = (*answer)->value;
    return value && value->isBool() && value->asBool();
}

void serveFramedSite(LoopbackServer& server) {
    auto& http = server.server;
    // The handler keeps a reference to the server and asks for its port at each request, not when
    // the route is registered.
    http.Get("/top", [&server](const httplib::Request& request, httplib::Response& response) {
        // "script" wins when both parameters are given: "/top?script&app" loads "/frame?script".
        std::string frame = otherSite(server, request.has_param("script") ? "/frame?script"
                                              : request.has_param("app")  ? "/frame?app"
                                                                          : "/frame");
        response.set_content(page("top", "<a id=link href='" + otherSite(server, "/quiet") +
                                             "'>quiet</a> <a id=local href='/two'>two</a>"
                                             " <a id=app href='mailto:top@example.com'>write</a>"
                                             "<iframe id=frame width=1 height=1 src='" +
                                             frame + "'></iframe>"
                                             "<script>addEventListener('message', e => {"
                                             "  if (e.data === 'app clicked') document.title = 'top, app clicked';"
                                             "});</script>"),
                             "text/html");
    });
    http.Get("/frame", [](const httplib::Request&, httplib::Response& response) {
        // The script compares the whole query, so only exactly "?script" or "?app" starts a click.
        // "click " is six characters long, hence slice(6); the new address stays on the link, and
        // a later plain "click" goes there too.
        response.set_content(
            page("frame",
                 "<a id=bank href='/bank'>bank</a> <a id=app href='mailto:frame@example.com'>write</a>"
                 "<form id=form method=post action='/post'><input name=a value=1></form>"
                 "<script>"
                 "const bank = document.getElementById('bank'), form = document.getElementById('form');"
                 "const app = document.getElementById('app');"
                 "if (location.search === '?script') setTimeout(() => bank.click());"
                 "if (location.search === '?app') setTimeout(() => {"
                 "  app.click();"
                 "  parent.postMessage('app clicked', '*');"
                 "});"
                 "addEventListener('message', e => {"
                 "  if (e.data === 'click') bank.click();"
                 "  if (e.data.startsWith('click ')) {"
                 "    bank.href = e.data.slice(6);"
                 "    bank.click();"
                 "  }"
                 "  if (e.data === 'submit') form.submit();"
                 "  if (e.data === 'open app') open('mailto:frame@example.com');"
                 "});"
                 "</script>"),
            "text/html");
    });
    for (const char* name : {"bank", "two"}) {
        // Each handler owns a copy of its title, as it runs long after the loop variable has gone.
        std::string title = name;
        http.Get("/" + title, [title](const httplib::Request&, httplib::Response& response) {
            response.set_content(page(title, title), "text/html");
        });
    }
    http.Post("/post", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page("posted", "posted"), "text/html");
    });
    // The title stays "quiet" only where the page's script doesn't run, which lets a test tell the
    // two cases apart.
    http.Get("/quiet", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page("quiet", "<script>document.title = 'scripted'</script>"), "text/html");
    });
}

}  // namespace mirl::test
