#include <gtest/gtest.h>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/ExtensionResources.h"

namespace mirl {
namespace {

TEST(ExtensionMatchPattern, MatchesAddressesByScheme_Host_PortAndPath) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"*://*.example.com/*", "https://example.com/", true},
        {"*://*.example.com/*", "http://a.b.example.com/x?y", true},
        {"*://*.example.com/*", "https://badexample.com/", false},
        {"*://*.example.com/*", "ftp://example.com/", false},
        {"https://example.com/docs/*", "https://example.com/docs/a", true},
        {"https://example.com/docs/*", "https://example.com/blog", false},
        {"https://example.com/docs/*", "http://example.com/docs/a", false},
        {"http://127.0.0.1/*", "http://127.0.0.1:8123/page", true},
        {"http://127.0.0.1:8123/*", "http://127.0.0.1:8123/page", true},
        {"http://127.0.0.1:8123/*", "http://127.0.0.1:9000/page", false},
        {"http://example.com:80/*", "http://example.com/", true},
        {"https://EXAMPLE.com/*", "https://example.COM/", true},
        {"https://example.com/*", "https://user@example.com/", true},
        {"https://example.com/*", "https://example.com.evil.test/", false},
        {"<all_urls>", "file:///home/a.html", true},
        {"<all_urls>", "about:blank", false},
        {"<all_urls>", "webkit-extension://abc/page.html", false},
        {"file:///*", "file:///tmp/a", true},
        {"*://*/*", "https://any.test/", true},
        {"*://*/*", "file:///tmp/a", false},
        {"https://*/*.pdf", "https://a.test/x/y.pdf", true},
        {"https://*/*.pdf", "https://a.test/x/y.pdfx", false},
    };
    for (const auto& c : cases) {
        auto pattern = ExtensionMatchPattern::parse(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " " << c.url;
    }
}

TEST(ExtensionMatchPattern, RefusesWhatIsNoPattern) {
    for (const char* text :
         {"", "example.com", "https://example.com", "chrome://settings/*", "https://a.*.com/*",
          "https://*example.com/*", "file://host/x", "http://a.test:x/*", "https://:80/*"})
        EXPECT_FALSE(ExtensionMatchPattern::parse(text)) << text;
}

TEST(ExtensionMatchPattern, CoversNarrowerPatterns) {
    struct Case {
        const char* wide;
        const char* narrow;
        bool covers;
    };
    const Case cases[] = {
        {"<all_urls>", "https://a.test/*", true},
        {"https://a.test/*", "<all_urls>", false},
        {"*://*/*", "https://*.a.test/x/*", true},
        {"*://*.a.test/*", "https://b.a.test/x", true},
        {"https://b.a.test/*", "https://*.a.test/*", false},
        {"https://a.test/x/*", "https://a.test/*", false},
        {"https://a.test/*", "http://a.test/*", false},
        {"http://a.test/*", "http://a.test:8080/*", true},
        {"http://a.test:8080/*", "http://a.test/*", false},
    };
    for (const auto& c : cases) {
        auto wide = ExtensionMatchPattern::parse(c.wide);
        auto narrow = ExtensionMatchPattern::parse(c.narrow);
        ASSERT_TRUE(wide && narrow) << c.wide << " " << c.narrow;
        EXPECT_EQ(wide->covers(*narrow), c.covers) << c.wide << " " << c.narrow;
    }
}

TEST(ExtensionMatchPattern, GivesTheEngineFormsWithoutPortsOrAllURLs) {
    struct Case {
        const char* pattern;
        std::vector<std::string> forms;
    };
    const Case cases[] = {
        {"<all_urls>", {"*://*/*", "file:///*"}},
        {"http://127.0.0.1:8080/a/*", {"http://127.0.0.1/a/*"}},
        {"*://*.example.com/*", {"*://*.example.com/*"}},
        {"file:///home/*", {"file:///home/*"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionMatchPattern::parse(c.pattern)->engineForms(), c.forms) << c.pattern;
}

TEST(ExtensionResources, FindsTheOptionsPageAndWhereItOpens) {
    struct Case {
        const char* manifest;
        std::optional<std::string> path;
        bool openInTab = false;
    };
    const Case cases[] = {
        {R"({"options_ui": {"page": "/options/o.html", "open_in_tab": true}})", "options/o.html", true},
        {R"({"options_ui": {"page": "o.html"}})", "o.html", false},
        {R"({"options_page": "old.html"})", "old.html", true},
        {R"({"options_ui": {"page": "o.html"}, "options_page": "old.html"})", "o.html", false},
        {R"({"options_ui": {"page": "../escape.html"}})", std::nullopt},
        {R"({"options_ui": {"page": 3}, "options_page": "old.html"})", "old.html", true},
        {R"({"options_ui": "o.html"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto page = extensionOptionsPage(parseJson(c.manifest));
        EXPECT_EQ(page ? std::optional<std::string>(page->path) : std::nullopt, c.path) << c.manifest;
        if (page) {
            EXPECT_EQ(page->openInTab, c.openInTab) << c.manifest;
        }
    }
}

TEST(ExtensionResources, NamesOnlyFilesInsideTheFolder) {
    struct Case {
        const char* path;
        std::optional<std::vector<std::string>> components;
    };
    const Case cases[] = {
        {"page.html", std::vector<std::string>{"page.html"}},
        {"a/./b%20c.js", std::vector<std::string>{"a", "b c.js"}},
        {"a//b.js", std::vector<std::string>{"a", "b.js"}},
        {"../secret", std::nullopt},
        {"a/../../secret", std::nullopt},
        {"%2e%2e/secret", std::nullopt},
        {"a%2F..%2F..%2Fsecret", std::nullopt},
        {"a%5c..%5csecret", std::nullopt},
        {"a%00.js", std::nullopt},
        {"a/%zz.js", std::nullopt},
        {"", std::nullopt},
        {"folder/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(extensionResourceComponents(c.path), c.components) << c.path;
}

TEST(ExtensionResources, SharesWithWebsitesOnlyWhatTheManifestLists) {
    auto version2 = parseJson(R"({"web_accessible_resources": ["images/*.png", "/shared.js"]})");
    auto version3 = parseJson(R"({"web_accessible_resources": [
        {"resources": ["inject/*"], "matches": ["https://*.example.com/*"]},
        {"resources": ["all.css"], "matches": ["<all_urls>"]}]})");
    struct Case {
        const JsonValue* manifest;
        const char* path;
        const char* page;
        bool shared;
    };
    const Case cases[] = {
        {&version2, "images/a.png", "https://any.test/", true},
        {&version2, "images/a.svg", "https://any.test/", false},
        {&version2, "shared.js", "https://any.test/", true},
        {&version2, "background.js", "https://any.test/", false},
        {&version3, "inject/x.js", "https://www.example.com/", true},
        {&version3, "inject/x.js", "https://other.test/", false},
        {&version3, "all.css", "http://127.0.0.1:4000/", true},
        {&version3, "private.js", "https://www.example.com/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWebAccessibleResource(*c.manifest, c.path, c.page), c.shared) << c.path << " " << c.page;
    EXPECT_FALSE(isWebAccessibleResource(parseJson("{}"), "a.js", "https://a.test/"));
}

TEST(ExtensionResources, KeepsTheManifestsPolicyElseBlocksInlineScript) {
    // Version 2's own policy lets WebAssembly compile; version 3's stays as written.
    struct Case {
        const char* manifest;
        const char* policy;
    };
    const Case wasm[] = {
        {R"({"manifest_version": 2, "content_security_policy": "script-src 'self'; object-src 'self'"})",
         "script-src 'self' 'wasm-unsafe-eval'; object-src 'self'"},
        {R"({"manifest_version": 2, "content_security_policy": "object-src 'self'; script-src 'self'"})",
         "object-src 'self'; script-src 'self' 'wasm-unsafe-eval'"},
        {R"({"manifest_version": 2, "content_security_policy": "script-src 'self' 'unsafe-eval'"})",
         "script-src 'self' 'unsafe-eval'"},
        {R"({"manifest_version": 2, "content_security_policy": "default-src 'self'"})", "default-src 'self'"},
        {R"({"manifest_version": 3, "content_security_policy": "script-src 'self'"})", "script-src 'self'"},
    };
    for (const auto& c : wasm) EXPECT_EQ(extensionPagePolicy(parseJson(c.manifest)), c.policy) << c.manifest;
    EXPECT_EQ(extensionPagePolicy(parseJson("{}")), defaultExtensionPagePolicy);
    EXPECT_EQ(extensionPagePolicy(parseJson(R"({"content_security_policy": "script-src 'self'"})")),
              "script-src 'self'");
    EXPECT_EQ(extensionPagePolicy(parseJson(
                  R"({"content_security_policy": {"extension_pages": "script-src 'self' https://x.test"}})")),
              "script-src 'self' https://x.test");
    EXPECT_EQ(extensionPagePolicy(parseJson(R"({"content_security_policy": {"sandbox": "x"}})")),
              defaultExtensionPagePolicy);
}

TEST(ExtensionResources, StartsEachKindOfBackground) {
    struct Case {
        const char* manifest;
        std::optional<std::string> document;
    };
    const Case cases[] = {
        {R"({"background": {"service_worker": "sw/main.js"}})",
         "_mirl_worker_host.html?worker=sw%2F_mirl_worker.js&type=classic"},
        {R"({"background": {"service_worker": "sw.js", "type": "module"}})",
         "_mirl_worker_host.html?worker=_mirl_worker.js&type=module"},
        {R"({"background": {"service_worker": "../sw.js"}})", std::nullopt},
        {R"({"background": {"page": "bg.html"}})", "bg.html"},
        {R"({"background": {"scripts": ["_mirl_bridge.js", "a.js"]}})", "_generated_background_page.html"},
        {R"({"background": {"scripts": []}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backgroundDocumentPath(extensionBackground(parseJson(c.manifest))), c.document)
            << c.manifest;
    EXPECT_EQ(generatedExtensionFile(parseJson(R"({"background": {"scripts": ["a.js", "b\".js"]}})"), "k",
                                     generatedBackgroundPageName),
              "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><script src=\"/a.js\"></script>"
              "<script src=\"/b&quot;.js\"></script></head><body></body></html>\n");
    EXPECT_FALSE(generatedExtensionFile(parseJson("{}"), "k", generatedBackgroundPageName));
    EXPECT_FALSE(generatedExtensionFile(parseJson("{}"), "k", "page.html"));
    EXPECT_TRUE(generatedExtensionFile(parseJson("{}"), "k", workerHostScriptName));
    // A worker starts with the API, then the extension's own script.
    auto classic = parseJson(R"({"background": {"service_worker": "sw/main.js"}})");
    auto module = parseJson(R"({"background": {"service_worker": "sw/main.js", "type": "module"}})");
    EXPECT_EQ(generatedExtensionFile(classic, "k", "sw/_mirl_worker.js"),
              "importScripts(\"\\/_mirl_worker_api.js\", \"\\/sw\\/main.js\");\n");
    EXPECT_FALSE(generatedExtensionFile(classic, "k", workerEntryName));
    EXPECT_EQ(generatedExtensionFile(module, "k", "sw/_mirl_worker.js"),
              "import \"\\/_mirl_worker_api.js\";\nimport \"\\/sw\\/main.js\";\n");
    EXPECT_FALSE(generatedExtensionFile(parseJson("{}"), "k", workerEntryName));
}

TEST(ExtensionResources, ServesScriptsWithAScriptType) {
    EXPECT_EQ(extensionFileType("a/b.JS"), "text/javascript");
    EXPECT_EQ(extensionFileType("w.mjs"), "text/javascript");
    EXPECT_EQ(extensionFileType("p.html"), "text/html");
    EXPECT_EQ(extensionFileType("x.html/readme"), std::nullopt);
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(ExtensionCalls, ReadsOnlyCallsOfTheirShape) {
    struct Case {
        std::string json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"api": "runtime.sendMessage", "args": [{"a": 1}]})", nullptr},
        {R"({"api": "runtime.sendNativeMessage", "args": ["org.example.echo", {}]})", nullptr},
        {R"({"api": "runtime.getPlatformInfo", "args": []})", nullptr},
        {R"({"api": "runtime.sendNativeMessage", "args": [3, {}]})",
         "Wrong arguments for runtime.sendNativeMessage."},
        {R"({"api": "runtime.sendMessage", "args": []})", "Wrong arguments for runtime.sendMessage."},
        {R"({"api": "runtime.getPlatformInfo"})", "The extension call is malformed."},
        {R"({"api": "runtime.getPlatformInfo", "args": {}})", "The extension call is malformed."},
        {R"(["runtime.getPlatformInfo"])", "The extension call is malformed."},
        {R"({"api": "tts.speak", "args": [{}]})", "unsupported extension API: tts.speak"},
        {R"({"api": "topSites.get", "args": [{}]})", "Wrong arguments for topSites.get."},
        {R"({"api": "declarativeNetRequest.updateDynamicRules", "args": [{}]})", nullptr},
        {R"({"api": "declarativeNetRequest.updateDynamicRules", "args": []})",
         "Wrong arguments for declarativeNetRequest.updateDynamicRules."},
        {"{not json", "The extension call is malformed."},
        {R"({"api": "runtime.sendMessage", "args": [")" + std::string(largestExtensionCall, 'x') + "\"]}",
         "The extension call is too large."},
    };
    for (const auto& c : cases) {
        std::string shown = c.json.substr(0, 80);
        if (!c.error) {
            EXPECT_NO_THROW(decodeExtensionCall(c.json)) << shown;
            continue;
        }
        try {
            decodeExtensionCall(c.json);
            ADD_FAILURE() << "read " << shown;
        } catch (const ExtensionCallError& error) {
            EXPECT_STREQ(error.what(), c.error) << shown;
        }
    }
}

TEST(ExtensionCalls, NameTheSendersFrameAsTheWebProcessReportsIt) {
    ExtensionCallSource source{"abc", true, 77, true, "http://127.0.0.1:8000", "http://127.0.0.1:8000/page"};
    EXPECT_EQ(
        writeJson(messageSender(source)),
        R"({"id":"abc","url":"http:\/\/127.0.0.1:8000\/page","origin":"http:\/\/127.0.0.1:8000","frameId":0})");
    source.mainFrame = false;
    EXPECT_EQ(*numberMember(messageSender(source), "frameId"), 77);
    source.documentID = "0123456789ABCDEF0123456789ABCDEF";
    EXPECT_EQ(*stringMember(messageSender(source), "documentId"), source.documentID);
}

}  // namespace
}  // namespace mirl
