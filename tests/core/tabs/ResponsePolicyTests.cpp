/*
 * Checks whether a response is shown, downloaded or cancelled, from its status, headers, type and
 * frame. One table covers web responses and responses without a status, which stand for files. The
 * rows show an order of precedence: the status can settle the matter before the disposition, and
 * the disposition before the type.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadClickOrigin.h"
#include "core/tabs/ResponsePolicy.h"

using namespace mirl;

namespace {

// Header names in the map are written in lower case, while values keep whatever case the server
// sent. The frame defaults to the main one.
NavigationResponse http(int status, std::map<std::string, std::string> headers,
                        std::optional<std::string> type, bool canShow, bool mainFrame = true) {
    return {status, std::move(headers), std::move(type), canShow, mainFrame};
}

}  // namespace

TEST(ResponsePolicyTest, Decisions) {
    using P = NavigationPolicy;
    struct Case {
        const char* what;
        NavigationResponse response;
        NavigationPolicy policy;
    };
    // The type is one the engine can show, so a download in these rows comes from the disposition
    // alone.
    const std::map<std::string, std::string> attachment{{"content-disposition", "ATTACHMENT; filename=a.zip"},
                                                        {"content-type", "text/html"}};
    // Redirects, 204 and 205 pass even when they say attachment. For 200, an attachment downloads
    // in any frame, while a type that can't be shown downloads in the main frame and is cancelled
    // in a sub-frame. That last rule needs a content-type header: octet-stream without one is
    // allowed. A file has no headers, so a/b downloads by its type alone, and text/plain passes
    // even with the can-show flag false.
    const Case cases[] = {
        {"a redirect that says attachment", http(302, attachment, "text/html", true), P::allow},
        {"204 whatever it says", http(204, attachment, "application/zip", false), P::allow},
        {"205", http(205, {}, "application/zip", false), P::allow},
        {"an attachment in capitals", http(200, attachment, "text/html", true), P::download},
        {"an attachment in a sub-frame", http(200, attachment, "text/html", true, false), P::download},
        {"an attachment after an empty piece",
         http(200, {{"content-disposition", ";attachment"}}, "x/y", true), P::download},
        {"inline decides nothing",
         http(200, {{"content-disposition", "inline"}, {"content-type", "a/b"}}, "a/b", false), P::download},
        {"no content type", http(200, {}, "application/octet-stream", false), P::allow},
        {"an unknown type for the main frame", http(200, {{"content-type", "a/b"}}, "a/b", false),
         P::download},
        {"an unknown type for a sub-frame", http(200, {{"content-type", "a/b"}}, "a/b", false, false),
         P::cancel},
        {"webp in capitals the engine can't show", http(200, {{"content-type", "x"}}, "IMAGE/WEBP", false),
         P::allow},
        {"a type the engine shows", http(200, {{"content-type", "x"}}, "video/mp4", true), P::allow},
        {"no type", http(200, {{"content-type", ""}}, std::nullopt, false), P::allow},
        {"a file of an unknown type", NavigationResponse{std::nullopt, {}, "a/b", false, true}, P::download},
        {"a file the engine shows", NavigationResponse{std::nullopt, {}, "text/plain", false, false},
         P::allow},
    };
    for (const auto& c : cases) EXPECT_EQ(responsePolicy(c.response), c.policy) << c.what;
}
