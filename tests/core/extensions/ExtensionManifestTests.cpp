/*
 * Checks how the text of an extension's manifest becomes the fields the program works with. Most
 * tests hand parseExtensionManifest the manifest as a string, the message files as pairs of locale
 * and text, and the preferred locales in order; the last two go through readExtensionManifest,
 * which takes a folder instead. Faults show in two ways that the tests keep apart: text that is no
 * JSON throws std::runtime_error, while a readable document with an unsupported version or a
 * broken message file still gives a manifest, with a note in its errors.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/extensions/ExtensionManifest.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(ExtensionManifest, ReadsVersionThreePermissionsAndPatterns) {
    auto manifest = parseExtensionManifest(R"({
        "manifest_version": 3, "name": "Reader", "version": "1.2",
        "permissions": ["tabs", "storage", "tabs", "<all_urls>", "https://a.example/*"],
        "host_permissions": ["*://b.example/*"],
        "content_scripts": [{"matches": ["https://c.example/*", "*://b.example/*"], "js": ["c.js"]}, {"js": ["d.js"]}]
    })",
                                           {});
    EXPECT_EQ(manifest.manifestVersion, 3);
    EXPECT_EQ(manifest.displayName, "Reader");
    EXPECT_EQ(manifest.version, "1.2");
    EXPECT_EQ(manifest.requestedPermissions, (std::vector<std::string>{"storage", "tabs"}));
    EXPECT_EQ(manifest.requestedPermissionMatchPatterns,
              (std::vector<std::string>{"*://b.example/*", "<all_urls>", "https://a.example/*",
                                        "https://c.example/*"}));
    EXPECT_TRUE(manifest.errors.empty());
}

// A version number no int can hold is no version at all, never a wrapped one.
TEST(ExtensionManifest, AVersionOutOfRangeIsNone) {
    // 2147483648 is one more than a 32-bit int can hold. 3.0 has a decimal point but is still the
    // whole number 3, so it is accepted, while the other three give 0.
    for (const char* version : {"1e30", "-1e30", "3.0", "2147483648"}) {
        auto manifest = parseExtensionManifest(std::string(R"({"manifest_version": )") + version + "}", {});
        EXPECT_EQ(manifest.manifestVersion, std::string(version) == "3.0" ? 3 : 0) << version;
    }
}

// Message names match whatever their case: "appName" finds "APPNAME" in the German file, and
// "short" finds "Short" in the English one.
TEST(ExtensionManifest, TakesNamesFromTheFirstLocaleItHas) {
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"en", R"({"appName": {"message": "Dark Reader"}, "Short": {"message": "DR"}})"},
        {"de", R"({"APPNAME": {"message": "Dunkler Leser"}})"},
        {"fr", "not json"},
    };
    // The raw string needs its own delimiter because the name ends in a bracket and a quote, which
    // would close a plain R"( literal early.
    const char* manifest = R"json({"manifest_version": 2, "name": "__MSG_appName__ (__MSG_short__)",
                                   "version": "4", "default_locale": "en"})json";
    struct Case {
        std::vector<std::string> locales;
        std::string name;
    };
    // Locales are tried in order. No file exists for de_AT, so de is used; neither it nor es has
    // one, so the default en answers, as it does for an empty list.
    const Case cases[] = {
        {{}, "Dark Reader (DR)"},
        // A message the chosen locale lacks comes from the default locale.
        {{"de_AT", "de"}, "Dunkler Leser (DR)"},
        {{"it", "es"}, "Dark Reader (DR)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseExtensionManifest(manifest, messages, c.locales).displayName, c.name) << c.name;
    }
    // A message file that is not JSON costs one error but not the manifest: the name still comes
    // from the default locale.
    auto unreadable = parseExtensionManifest(manifest, messages, {"fr"});
    EXPECT_EQ(unreadable.displayName, "Dark Reader (DR)");
    ASSERT_EQ(unreadable.errors.size(), 1u);
    // An unknown message leaves a name that is present but empty, which differs from a name of the
    // wrong type, where there is no value at all.
    EXPECT_EQ(parseExtensionManifest(R"({"name": "__MSG_x__", "manifest_version": 3})", {}).displayName, "");
}

// What the extension's API shows: every text of the manifest localized, the messages by
// lower-cased name with the preferred locale's first, and the locale that supplied them.
TEST(ExtensionManifest, GivesTheRuntimeALocalizedManifestAndMergedMessages) {
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"en", R"({"appName": {"message": "Dark Reader"}, "Short": {"message": "DR", "description": "d"}})"},
        {"de", R"({"APPNAME": {"message": "Dunkler Leser", "placeholders": {"n": {"content": "$1"}}}})"},
    };
    auto manifest = parseExtensionManifest(
        R"json({"manifest_version": 2, "name": "__MSG_appName__", "default_locale": "en",
                "browser_action": {"default_title": "__MSG_short__"}, "list": ["__MSG_appname__", 3]})json",
        messages, {"de"});
    EXPECT_EQ(manifest.locale, "de");
    // The comparison is on written text, so the order of the keys counts too. Texts nested in
    // objects and lists are localized as well, and the number 3 passes through unchanged.
    EXPECT_EQ(writeJson(manifest.localizedManifest),
              R"({"manifest_version":2,"name":"Dunkler Leser","default_locale":"en",)"
              R"("browser_action":{"default_title":"DR"},"list":["Dunkler Leser",3]})");
    // A message is taken whole from one locale, with its placeholders or description and "$1" left
    // as it is. German supplies "appname" and English only fills in "short".
    EXPECT_EQ(writeJson(manifest.messages),
              R"({"appname":{"message":"Dunkler Leser","placeholders":{"n":{"content":"$1"}}},)"
              R"("short":{"message":"DR","description":"d"}})");
    // The languages are the caller's, with the underscore of a locale folder turned into the
    // hyphen of a language tag. The locale is the one the manifest was read with, so it stays "de"
    // although de_AT is listed first.
    auto data = extensionRuntimeData(manifest, {"de_AT", "de"});
    EXPECT_EQ(writeJson(data["languages"]), R"(["de-AT","de"])");
    EXPECT_EQ(data["locale"].asString(), "de");
    EXPECT_EQ(data["manifest"], manifest.localizedManifest);
    // Without locale files no locale is named, and an unknown message reads as nothing.
    auto plain = parseExtensionManifest(R"({"name": "__MSG_x__"})", {});
    EXPECT_EQ(plain.locale, "");
    EXPECT_EQ(writeJson(plain.localizedManifest), R"({"name":""})");
}

TEST(ExtensionManifest, KeepsOddDocumentsReadable) {
    // A document whose root is not an object is treated as an empty manifest instead of throwing.
    EXPECT_EQ(parseExtensionManifest("[1, 2]", {}).manifest, JsonValue::object());
    EXPECT_FALSE(
        parseExtensionManifest(R"({"name": 5, "version": 1, "manifest_version": 3})", {}).displayName);
    EXPECT_FALSE(parseExtensionManifest(R"({"name": 5, "version": 1, "manifest_version": 3})", {}).version);
    EXPECT_EQ(
        parseExtensionManifest(R"({"permissions": "tabs", "manifest_version": 3})", {}).requestedPermissions,
        std::vector<std::string>{});
    // The whole list is compared, so the missing name and version must not add errors of their
    // own.
    EXPECT_EQ(parseExtensionManifest(R"({"manifest_version": 1})", {}).errors,
              std::vector<std::string>{"Only manifest versions 2 and 3 are supported."});
    try {
        parseExtensionManifest("{", {});
        ADD_FAILURE() << "read broken JSON";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The data couldn’t be read because it isn’t in the correct format.");
    }
}

// Manifests and message files may carry comments, as some packaged extensions' do; a "//" or
// "/*" inside a text is part of the text.
TEST(ExtensionManifest, ReadsDocumentsWithComments) {
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"en",
         "{\r\n  \"name\": { \"message\": \"Proxy // Switcher\" },\r\n"
         "//  \"old\": { \"message\": \"Old\" },\r\n"
         "  /* kept for later\r\n  \"later\": {} */ \"tip\": { \"message\": \"a \\\"/*\\\" b\" }\r\n}"},
    };
    auto manifest = parseExtensionManifest(R"({
        // the store's name
        "manifest_version": 2, "name": "__MSG_name__", /* before "1" */ "version": "1",
        "homepage_url": "https://a.example/", "default_locale": "en" // last
    })",
                                           messages);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(manifest.errors.empty()) << manifest.errors.front();
    EXPECT_EQ(manifest.displayName, "Proxy // Switcher");
    EXPECT_EQ(manifest.version, "1");
    EXPECT_EQ(manifest.manifest["homepage_url"].asString(), "https://a.example/");
    EXPECT_EQ(manifest.messages["tip"]["message"].asString(), "a \"/*\" b");
    EXPECT_FALSE(manifest.messages.contains("old"));
    EXPECT_FALSE(manifest.messages.contains("later"));
    // A comment left open is no document.
    EXPECT_THROW(parseExtensionManifest(R"({"name": "x"} /* open)", {}), std::runtime_error);
    EXPECT_THROW(parseExtensionManifest(R"({"name": /* open "x"})", {}), std::runtime_error);
}

TEST(ExtensionManifest, ReadsAFolderWithItsLocales) {
    TempDir folder;
    // Each temporary stream is closed at the end of its statement, so the text is on disk before
    // the manifest is read. The locale folders have to be created first, since a stream makes no
    // directories.
    std::ofstream(folder / "manifest.json")
        << R"({"manifest_version": 3, "name": "__MSG_n__", "version": "1", "default_locale": "en"})";
    fs::create_directories(folder / "_locales/en");
    fs::create_directories(folder / "_locales/pt_BR");
    std::ofstream(folder / "_locales/en/messages.json") << R"({"n": {"message": "English"}})";
    std::ofstream(folder / "_locales/pt_BR/messages.json") << R"({"n": {"message": "Português"}})";
    EXPECT_EQ(readExtensionManifest(folder.path(), {"pt_BR"}).displayName, "Português");
    // There is no ja folder, so the default_locale of the manifest decides.
    EXPECT_EQ(readExtensionManifest(folder.path(), {"ja"}).displayName, "English");
    EXPECT_THROW(readExtensionManifest(folder / "missing"), std::runtime_error);
}

// A manifest far past what any extension needs is refused as too large, without reading it all.
TEST(ExtensionManifest, AHugeManifestIsRefusedAsTooLarge) {
    TempDir folder;
    std::ofstream(folder / "manifest.json") << R"({"manifest_version": 3, "name": "n", "version": "1"})";
    // Growing the file keeps the valid manifest at its start and pads it to 200,000,000 bytes. The
    // message checked below is about size and not about format, which shows which of the two
    // checks refused it.
    fs::resize_file(folder / "manifest.json", 200'000'000);
    try {
        readExtensionManifest(folder.path());
        FAIL() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The file “manifest.json” couldn’t be opened because it’s too large.");
    }
}

}  // namespace
}  // namespace mirl
