/*
 * Checks how an unpacked extension is adapted to WebKit on disk. rewritePackageForWebKit adds a
 * bridge script to the package and makes the service worker, background scripts, content scripts
 * and HTML pages load it first, while rewriteExtensionURLs turns the extension's own
 * chrome-extension addresses into webkit-extension ones. Tests write a small package into a
 * TempDir, run the rewrite and compare the files byte by byte or the manifest as parsed JSON. The
 * helpers for paths, string literals and page injection are also tested directly, without a
 * folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ExtensionTestFiles.h"
#include "core/extensions/PackageError.h"
#include "core/extensions/PackageRewriting.h"
#include "support/NlohmannJson.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Writes the manifest, rewrites the package and returns the manifest as it then stands on disk.
// Other files the rewrite should find must be in the folder beforehand. The notes it returns are
// dropped here.
nlohmann::json rewritten(const std::string& manifest, const fs::path& folder,
                         std::optional<std::string> storeID = std::nullopt) {
    writeTestFile(folder / "manifest.json", manifest);
    rewritePackageForWebKit(folder, storeID);
    return nlohmann::json::parse(fileContents(folder / "manifest.json"));
}

TEST(PackageRewriting, AddsNativeMessagingAndScriptingAfterTheExistingPermissions) {
    struct Case {
        const char* manifest;
        Lines permissions;
    };
    // "scripting" is added only beside "userScripts", and nothing already listed is added twice. A
    // list with a member that isn't a string is discarded as a whole: ["tabs", 5] loses "tabs"
    // too.
    const Case cases[] = {
        {R"({"name": "a"})", {"nativeMessaging"}},
        {R"({"permissions": ["userScripts", "tabs"]})",
         {"userScripts", "tabs", "nativeMessaging", "scripting"}},
        {R"({"permissions": ["nativeMessaging", "scripting", "userScripts"]})",
         {"nativeMessaging", "scripting", "userScripts"}},
        {R"({"permissions": ["tabs", 5]})", {"nativeMessaging"}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        EXPECT_EQ(rewritten(c.manifest, folder.path())["permissions"].get<Lines>(), c.permissions)
            << c.manifest;
        // The bridge file is written in each case, even when the manifest names no script at all.
        EXPECT_EQ(fileContents(folder / "_mirl_bridge.js"), bridgeScript());
    }
    TempDir folder;
    writeTestFile(folder / "manifest.json", R"({"permissions": ["userScripts"]})");
    auto notes = rewritePackageForWebKit(folder.path(), std::nullopt);
    // The assertion guards the indexing below. The third note is compared by its beginning only.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "mirl bridge: runtime browser metadata and permission-gated font listing");
    EXPECT_EQ(notes[1], "Native messaging is limited to mirl's own compatibility adapter.");
    EXPECT_TRUE(notes[2].starts_with("User scripts run in profile-local WebKit worlds"));
}

TEST(PackageRewriting, WrapsTheServiceWorker) {
    // A null type leaves the key out of the manifest.
    struct Case {
        const char* worker;
        const char* type;
        const char* wrapperPath;
        const char* wrapper;
    };
    // The wrapper sits in the worker's own folder and climbs to the bridge, one ".." per folder:
    // two for "js/bg/sw.js". Classic workers use importScripts and modules use import, where the
    // worker's name needs a leading "./" because a bare name isn't a relative module path. Slashes
    // inside the script strings are written as "\/". Paths are tidied first, so "/js//bg.js" ends
    // up in "js".
    const Case cases[] = {
        {"background.js", nullptr, "_mirl_background.js",
         "importScripts(\"_mirl_bridge.js\");\nimportScripts(\"background.js\");\n"},
        {"background.js", "module", "_mirl_background.js",
         "import \"_mirl_bridge.js\";\nimport \".\\/background.js\";\n"},
        {"js/bg/sw.js", nullptr, "js/bg/_mirl_background.js",
         "importScripts(\"..\\/..\\/_mirl_bridge.js\");\nimportScripts(\"sw.js\");\n"},
        {"/js//bg.js", nullptr, "js/_mirl_background.js",
         "importScripts(\"..\\/_mirl_bridge.js\");\nimportScripts(\"bg.js\");\n"},
        {"./js/./bg.js", "classic", "js/_mirl_background.js",
         "importScripts(\"..\\/_mirl_bridge.js\");\nimportScripts(\"bg.js\");\n"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        // nlohmann reads a list of pairs that start with a string as an object, and {"x.js"} as an
        // array with one element.
        nlohmann::json manifest = {{"background", {{"service_worker", c.worker}, {"scripts", {"x.js"}}}}};
        if (c.type) manifest["background"]["type"] = c.type;
        // The dereference relies on each worker path in the table being one that safeRelativePath
        // accepts.
        writeTestFile(folder / *safeRelativePath(c.worker), "self.x = 1;");
        auto result = rewritten(manifest.dump(), folder.path());
        EXPECT_EQ(result["background"]["service_worker"], c.wrapperPath) << c.worker;
        EXPECT_EQ(result["background"]["scripts"], nlohmann::json({"x.js"})) << "only the worker is wrapped";
        EXPECT_EQ(fileContents(folder / c.wrapperPath), c.wrapper) << c.worker;
    }
    // None of these is a usable path inside the package: they climb, name a drive or host, carry a
    // query or an escape, or leave no file name.
    for (const char* unsafe :
         {"../bg.js", "a/../bg.js", "c:bg.js", "bg.js?x", "//host/bg.js", "bg%2Ejs", "/", ""}) {
        TempDir folder;
        nlohmann::json manifest = {{"background", {{"service_worker", unsafe}}}};
        writeTestFile(folder / "manifest.json", manifest.dump());
        try {
            rewritePackageForWebKit(folder.path(), std::nullopt);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << unsafe;
        } catch (const PackageError& error) {
            EXPECT_EQ(error.reason(), "Unsafe service worker path.") << unsafe;
        }
        // The dump is on one line while a rewritten manifest is indented, so even a rewrite
        // without any other change would be caught.
        EXPECT_EQ(fileContents(folder / "manifest.json"), manifest.dump()) << "the manifest stays as it was";
    }
}

TEST(PackageRewriting, PutsTheBridgeFirstInBackgroundAndContentScripts) {
    TempDir folder;
    // Content scripts for the world "MAIN" are left without the bridge. The name must match
    // exactly: "main" in lower case is treated like a missing world and gets the bridge.
    auto result = rewritten(R"({"background": {"scripts": ["a.js", "b.js"]}, "content_scripts": [
        {"js": ["c.js"], "world": "MAIN"}, {"js": ["d.js"], "world": "ISOLATED"}, {"js": ["e.js"]}, {"css": ["f.css"]},
        {"js": ["g.js"], "world": "main"}]})",
                            folder.path());
    EXPECT_EQ(result["background"]["scripts"], nlohmann::json({"_mirl_bridge.js", "a.js", "b.js"}));
    auto scripts = result["content_scripts"];
    EXPECT_EQ(scripts[0]["js"], nlohmann::json({"c.js"}));
    EXPECT_EQ(scripts[1]["js"], nlohmann::json({"_mirl_bridge.js", "d.js"}));
    EXPECT_EQ(scripts[2]["js"], nlohmann::json({"_mirl_bridge.js", "e.js"}));
    // An entry with styles only must not gain a script list.
    EXPECT_FALSE(scripts[3].contains("js"));
    EXPECT_EQ(scripts[4]["js"], nlohmann::json({"_mirl_bridge.js", "g.js"}));
}

TEST(PackageRewriting, WritesTheManifestWithSortedKeys) {
    TempDir folder;
    // Keys are given out of order at the top, inside "z" and inside an object in an array, so
    // sorting is checked at each depth. Output is indented by two spaces and has no line break at
    // the end.
    rewritten(R"({"z": {"b": 1, "a": [{"y": 2, "x": 1}]}, "name": "n", "version": "1.0"})", folder.path());
    EXPECT_EQ(fileContents(folder / "manifest.json"),
              "{\n  \"name\": \"n\",\n  \"permissions\": [\n    \"nativeMessaging\"\n  ],\n  \"version\": "
              "\"1.0\",\n"
              "  \"z\": {\n    \"a\": [\n      {\n        \"x\": 1,\n        \"y\": 2\n      }\n    ],\n    "
              "\"b\": 1\n"
              "  }\n}");
    // A manifest that can't be parsed must raise an exception derived from std::runtime_error.
    writeTestFile(folder / "manifest.json", "{ not json");
    EXPECT_THROW(rewritePackageForWebKit(folder.path(), std::nullopt), std::runtime_error);
}

TEST(PackageRewriting, InjectsTheBridgeIntoPages) {
    // The expected tag for a page at the package root. Deeper pages need a longer path.
    const std::string tag = "<script src=\"_mirl_bridge.js\"></script>";
    struct Case {
        const char* name;
        std::string page;
        std::string expected;
    };
    // The tag goes right after the first real head tag, else after the doctype, else at the very
    // start. Tag names match in any case and with attributes or line breaks, but "header" isn't
    // taken for "head". A head inside a comment is passed over, and an unclosed comment hides the
    // rest of the page.
    const Case cases[] = {
        {"head with attributes in capitals", "<html><HEAD lang=en><title>x</title>",
         "<html><HEAD lang=en>" + tag + "<title>x</title>"},
        {"no head", "<p>hi</p>", tag + "<p>hi</p>"},
        {"no head after a doctype", "<!DOCTYPE html>\n<p>hi</p>", "<!DOCTYPE html>" + tag + "\n<p>hi</p>"},
        {"header is no head", "<!doctype html><header>x</header>",
         "<!doctype html>" + tag + "<header>x</header>"},
        {"head in a comment", "<!-- <head> --><head><b>", "<!-- <head> --><head>" + tag + "<b>"},
        {"head only in a comment", "<!-- <head> -->x", tag + "<!-- <head> -->x"},
        {"unclosed comment", "<!-- <head>", tag + "<!-- <head>"},
        {"head with a line break", "<head\n>x", "<head\n>" + tag + "x"},
        {"second head", "<head><head>", "<head>" + tag + "<head>"},
    };
    for (const auto& c : cases) EXPECT_EQ(injectingBridge(c.page, 0), c.expected) << c.name;
    // The number is the page's depth in folders, and each level adds one "../".
    EXPECT_EQ(injectingBridge("<head>", 2), "<head><script src=\"../../_mirl_bridge.js\"></script>");

    TempDir folder;
    // The files cover depth, an extension in capitals, the size limit and the encoding. The limit
    // is exclusive: 1,999,999 bytes are still rewritten, 2,000,000 are not.
    writeTestFile(folder / "popup/inner/page.html", "<head></head>");
    writeTestFile(folder / "Index.HTML", "<head></head>");
    writeTestFile(folder / "big.html", std::string(2'000'000, 'x'));
    writeTestFile(folder / "limit.html", std::string(1'999'999, 'x'));
    // The byte E9 followed by "<" isn't valid UTF-8, so the page must stay as it is, although it
    // has a head.
    writeTestFile(folder / "latin1.html", "<head>\xE9</head>");
    writeTestFile(folder / "manifest.json", "{}");
    rewritePackageForWebKit(folder.path(), std::nullopt);
    EXPECT_EQ(fileContents(folder / "popup/inner/page.html"),
              "<head><script src=\"../../_mirl_bridge.js\"></script></head>");
    EXPECT_EQ(fileContents(folder / "Index.HTML"), "<head>" + tag + "</head>");
    EXPECT_EQ(fileContents(folder / "big.html").size(), 2'000'000u);
    EXPECT_EQ(fileContents(folder / "limit.html"), tag + std::string(1'999'999, 'x'));
    EXPECT_EQ(fileContents(folder / "latin1.html"), "<head>\xE9</head>");
}

TEST(PackageRewriting, ChecksPathsFromManifests) {
    struct Case {
        const char* path;
        std::optional<std::string> safe;
    };
    // One leading slash, doubled slashes, "." parts and a trailing slash are tidied away, so
    // "a//b/./c.js/" gives "a/b/c.js". Two leading slashes, any "..", a backslash and the
    // characters : % ? # are refused rather than repaired. "./." leaves nothing after tidying and
    // counts as no path.
    const Case cases[] = {
        {"sw.js", "sw.js"},          {"/sw.js", "sw.js"},    {"a//b/./c.js/", "a/b/c.js"},
        {"//x/sw.js", std::nullopt}, {"a\\b", std::nullopt}, {"a:b", std::nullopt},
        {"a%2e", std::nullopt},      {"a?b", std::nullopt},  {"a#b", std::nullopt},
        {"a/../b", std::nullopt},    {"./.", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(safeRelativePath(c.path), c.safe) << c.path;
    // The slash is escaped as well as the quote, backslash and line break, which is why the
    // wrapper scripts above contain "\/".
    EXPECT_EQ(jsonStringLiteral("a/b\"c\\\n"), "\"a\\/b\\\"c\\\\\\n\"");
}

TEST(PackageRewriting, RewritesTheExtensionsOwnAddresses) {
    TempDir folder;
    const std::string id = "abcdefghijklmnopabcdefghijklmnop";
    // The placeholder stands for the extension's identifier, so it is replaced by the real one
    // along with the scheme.
    writeTestFile(folder / "style.css", "a{background:url(chrome-extension://__MSG_@@extension_id__/i.png)}");
    writeTestFile(folder / "page.html", "<a href=\"chrome-extension://" + id + "/x.html\">");
    // An address of another extension must be left alone, even in a file type that is otherwise
    // rewritten.
    writeTestFile(folder / "other.js", "fetch('chrome-extension://ppppppppppppppppppppppppppppppp/x.js')");
    // The scheme with "://" has 19 characters, the identifier 32 and the slash 1, together 52. The
    // file is thus 2,000,001 bytes long and too big to be rewritten.
    writeTestFile(folder / "big.js", "chrome-extension://" + id + "/" + std::string(2'000'001 - 52, 'x'));
    // It holds a matching address, but plain text files aren't searched.
    writeTestFile(folder / "note.txt", "chrome-extension://" + id + "/x");
    auto before = fs::last_write_time(folder / "other.js");
    rewriteExtensionURLs(folder.path(), id);
    EXPECT_EQ(fileContents(folder / "style.css"), "a{background:url(webkit-extension://" + id + "/i.png)}");
    EXPECT_EQ(fileContents(folder / "page.html"), "<a href=\"webkit-extension://" + id + "/x.html\">");
    EXPECT_EQ(fileContents(folder / "other.js"),
              "fetch('chrome-extension://ppppppppppppppppppppppppppppppp/x.js')");
    // An equal time shows that a file without matches isn't written again, which the content alone
    // couldn't prove.
    EXPECT_EQ(fs::last_write_time(folder / "other.js"), before);
    EXPECT_TRUE(fileContents(folder / "big.js").starts_with("chrome-extension://"));
    EXPECT_EQ(fileContents(folder / "note.txt"), "chrome-extension://" + id + "/x");

    // A record without a store identifier goes by its UUID, whose upper case becomes lower.
    writeTestFile(folder / "uuid.js", "chrome-extension://0A1B2C3D-0000-4000-8000-000000000000/x.js");
    // The address and the identifier are both in upper case here, and the rewritten address must
    // use the lower-case form.
    rewriteExtensionURLs(folder.path(), "0A1B2C3D-0000-4000-8000-000000000000");
    EXPECT_EQ(fileContents(folder / "uuid.js"),
              "webkit-extension://0a1b2c3d-0000-4000-8000-000000000000/x.js");
}

}  // namespace
}  // namespace mirl
