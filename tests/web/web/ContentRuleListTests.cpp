#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "core/privacy/ContentRules.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

struct Compiled {
    bool done = false;
    WebKitUserContentFilter* filter = nullptr;
    std::string error;
};

// Compiles rule JSON with WebKit's own content-filter store, as the content blocker does.
Compiled compile(WebKitUserContentFilterStore* store, const char* identifier, const std::string& json) {
    Compiled result;
    GBytes* source = g_bytes_new(json.data(), json.size());
    webkit_user_content_filter_store_save(
        store, identifier, source, nullptr,
        [](GObject* object, GAsyncResult* asyncResult, gpointer data) {
            auto* compiled = static_cast<Compiled*>(data);
            GError* error = nullptr;
            compiled->filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(object), asyncResult, &error);
            if (error) {
                compiled->error = error->message;
                g_error_free(error);
            }
            compiled->done = true;
        },
        &result);
    g_bytes_unref(source);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return result.done; }));
    return result;
}

}  // namespace

TEST(ContentRuleList, WebKitCompilesTheRulesMadeFromAFilterList) {
    test::TempDir folder;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.path().c_str());

    auto domains = blockedDomains(
        "! list\n||ads.example.com^\n||tracker.example.net^\n@@||ok.example.net^\n"
        "||cdn-1.example.org^\n");
    ASSERT_EQ(domains.size(), 3u);
    auto compiled = compile(store, "blocker-0", makeContentRuleJSON(domains));
    EXPECT_NE(compiled.filter, nullptr) << compiled.error;
    EXPECT_STREQ(webkit_user_content_filter_get_identifier(compiled.filter), "blocker-0");
    webkit_user_content_filter_unref(compiled.filter);

    // A full chunk of the blocker's list compiles as one rule list.
    std::string list;
    for (int i = 0; i < 35000; ++i) list += "||host" + std::to_string(i) + ".example.com^\n";
    auto chunk = compile(store, "blocker-1", makeContentRuleJSON(blockedDomains(list)));
    EXPECT_NE(chunk.filter, nullptr) << chunk.error;
    if (chunk.filter) webkit_user_content_filter_unref(chunk.filter);

    // The check is real: WebKit refuses rules it cannot read.
    auto broken = compile(store, "broken", R"([{"trigger":{"url-filter":"("},"action":{"type":"block"}}])");
    EXPECT_EQ(broken.filter, nullptr);
    EXPECT_FALSE(broken.error.empty());

    g_object_unref(store);
}
