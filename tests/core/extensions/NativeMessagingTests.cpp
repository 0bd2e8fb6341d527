/*
 * Checks how decideNativeMessage answers JSON messages that an extension sends to the native side,
 * and when nativePortRefusal turns a port away. A test builds a Sender, changes its record or
 * inputs, sends a message and inspects the returned decision: an error text, an immediate value,
 * or a kind that names work for the caller. Deciding is kept apart from doing, so state such as an
 * open hidden document changes between sends only when the test sets it. Statements within a test
 * build on each other, because a permission or flag stays changed until the end of that test.
 */
#include <gtest/gtest.h>

#include "core/extensions/ExtensionThemes.h"
#include "core/extensions/NativeMessaging.h"

namespace mirl {
namespace {

using Kind = NativeMessageDecision::Kind;

// A ready-made extension with the permissions that most cases need. The inputs point at the record
// in the same object, so an edit to the record is seen by the next send. A copied Sender would
// still point at the first one's record, so use it in place.
struct Sender {
    InstalledExtension record;
    NativeMessageInputs inputs;
    Sender() {
        record.permissions = {"offscreen", "theme", "fontSettings"};
        inputs.record = &record;
        inputs.baseURL = "webkit-extension://abc/";
    }
    // Parses the text and decides on it under the current inputs. Leaving the host out selects the
    // compatibility host; passing std::nullopt explicitly tests a message that names no host.
    NativeMessageDecision send(const std::string& message,
                               const std::optional<std::string>& host = compatibilityHost) {
        return decideNativeMessage(parseJson(message), host, inputs);
    }
};

// Turns a missing error into a visible text, so a failed comparison prints what happened instead
// of reading an empty optional.
std::string errorOf(const NativeMessageDecision& decision) { return decision.error.value_or("(no error)"); }

// One refusal text covers a missing host, a foreign host, a malformed message and an unknown
// sender, so the reply doesn't tell these apart. The user-scripts host is refused here too, as it
// is accepted only for ports, and the capitalised name shows that hosts are compared
// case-sensitively.
TEST(NativeMessaging, RefusesEveryOtherHostAndUnknownSenders) {
    Sender sender;
    for (std::optional<std::string> host :
         {std::optional<std::string>(), std::optional<std::string>("org.example.echo"),
          std::optional<std::string>(userScriptsHost),
          std::optional<std::string>("APP.QUORVEL.MIRL.COMPATIBILITY")})
        EXPECT_EQ(errorOf(sender.send(R"({"operation": "runtime.getPlatformInfo"})", host)),
                  arbitraryHostRefusal);
    // Valid JSON isn't enough: a bare string is no object, and in the next line the operation is a
    // number rather than a string.
    EXPECT_EQ(errorOf(sender.send(R"("runtime.getPlatformInfo")")), arbitraryHostRefusal);
    EXPECT_EQ(errorOf(sender.send(R"({"operation": 3})")), arbitraryHostRefusal);
    sender.inputs.record = nullptr;
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "runtime.getPlatformInfo"})")), arbitraryHostRefusal);

    // For ports the roles swap: the compatibility host is refused even with true, and the
    // user-scripts host passes only with true. std::nullopt means that there is no objection.
    EXPECT_EQ(nativePortRefusal(std::string(compatibilityHost), true), arbitraryHostRefusal);
    EXPECT_EQ(nativePortRefusal(std::string(userScriptsHost), false), arbitraryHostRefusal);
    EXPECT_EQ(nativePortRefusal(std::string("org.example.echo"), true), arbitraryHostRefusal);
    EXPECT_EQ(nativePortRefusal(std::string(userScriptsHost), true), std::nullopt);
}

TEST(NativeMessaging, NamesLinuxAndThisBuildsProcessor) {
    Sender sender;
    auto decision = sender.send(R"({"operation": "runtime.getPlatformInfo"})");
    // The assertion stops the test here, because the next line dereferences a member that an error
    // decision need not have.
    ASSERT_FALSE(decision.error);
    EXPECT_EQ(*stringMember(decision.value, "os"), "linux");
#if defined(__x86_64__)
    // The comparison is on text, so it also fixes the member order: os, arch, nacl_arch isn't
    // alphabetical and must survive writing.
    EXPECT_EQ(writeJson(decision.value), R"({"os":"linux","arch":"x86-64","nacl_arch":"x86-64"})");
#endif
    sender.inputs.version = "0.1.0";
    EXPECT_EQ(writeJson(sender.send(R"({"operation": "runtime.getBrowserInfo"})").value),
              R"({"name":"mirl","vendor":"Tavi","version":"0.1.0","buildID":"1"})");
}

TEST(NativeMessaging, NamesTheUnsupportedAPI) {
    Sender sender;
    // The prefix "unsupported." is cut off, so "unsupported.downloads.download" is reported as
    // "downloads.download".
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "unsupported.downloads.download"})")),
              "unsupported extension API: downloads.download");
    // Without a user-script manager the whole operation is named.
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "userScripts.register"})")),
              "unsupported extension API: userScripts.register");
    // With the flag set, the same operation is handed on instead of refused: the part after
    // "userScripts." becomes the method and the args object goes along.
    sender.inputs.hasUserScripts = true;
    auto decision = sender.send(R"({"operation": "userScripts.register", "args": {"a": 1}})");
    EXPECT_EQ(decision.kind, Kind::userScripts);
    EXPECT_EQ(decision.method, "register");
    EXPECT_EQ(writeJson(decision.arguments), R"({"a":1})");
    // Arguments that aren't an object, here the number 5, are replaced by an empty object, so the
    // receiver gets an object either way.
    EXPECT_EQ(writeJson(sender.send(R"({"operation": "userScripts.getScripts", "args": 5})").arguments),
              "{}");
}

TEST(NativeMessaging, ChecksHiddenDocumentRequests) {
    std::string longURL = "webkit-extension://abc/" + std::string(4096 - 23, 'a');
    ASSERT_EQ(longURL.size(), 4096u);
    // An empty error means that the request must be accepted.
    struct Case {
        std::string args;
        std::optional<std::string> error;
    };
    // The URL must be absolute, with the extension's own scheme and host and no user or password.
    // At least one reason is required, and a single unknown one spoils the list: "BLOBS" with
    // "AUDIO" fails although "BLOBS" alone passes. The justification must be present and not
    // empty.
    const Case cases[] = {
        {R"({"url": "webkit-extension://abc/doc.html", "reasons": ["BLOBS"], "justification": "x"})",
         std::nullopt},
        {R"({"url": "webkit-extension://abc/doc.html", "reasons": ["BLOBS", "DOM_PARSER"], "justification": "x"})",
         std::nullopt},
        {R"({"url": ")" + longURL + R"(", "reasons": ["BLOBS"], "justification": "x"})", std::nullopt},
        {R"({"url": ")" + longURL + R"(a", "reasons": ["BLOBS"], "justification": "x"})",
         hiddenDocumentRefusal},
        {R"({"url": "doc.html", "reasons": ["BLOBS"], "justification": "x"})", hiddenDocumentRefusal},
        {R"({"url": "webkit-extension://other/doc.html", "reasons": ["BLOBS"], "justification": "x"})",
         hiddenDocumentRefusal},
        {R"({"url": "https://abc/doc.html", "reasons": ["BLOBS"], "justification": "x"})",
         hiddenDocumentRefusal},
        {R"({"url": "webkit-extension://u:p@abc/doc.html", "reasons": ["BLOBS"], "justification": "x"})",
         hiddenDocumentRefusal},
        {R"({"url": "webkit-extension://abc/doc.html", "reasons": ["BLOBS", "AUDIO"], "justification": "x"})",
         hiddenDocumentRefusal},
        {R"({"url": "webkit-extension://abc/doc.html", "reasons": [], "justification": "x"})",
         hiddenDocumentRefusal},
        {R"({"url": "webkit-extension://abc/doc.html", "reasons": ["BLOBS"], "justification": ""})",
         hiddenDocumentRefusal},
        {R"({"url": "webkit-extension://abc/doc.html", "reasons": ["BLOBS"]})", hiddenDocumentRefusal},
    };
    Sender sender;
    for (const auto& c : cases) {
        auto decision = sender.send(R"({"operation": "offscreen.createDocument", "args": )" + c.args + "}");
        // Comparing the optionals themselves covers acceptance and refusal in one line; the
        // arguments are printed because the cases have no names.
        EXPECT_EQ(decision.error, c.error) << c.args;
        if (!c.error) {
            EXPECT_EQ(decision.kind, Kind::createHiddenDocument);
        }
    }
    // Nothing in the loop opened a document, since a decision only asks for one. The answer
    // therefore stays false until the flag below is set.
    EXPECT_EQ(sender.send(R"({"operation": "offscreen.hasDocument"})").value, JsonValue(false));
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "offscreen.closeDocument"})")),
              "The extension has no hidden document to close.");
    sender.inputs.hasHiddenDocument = true;
    EXPECT_EQ(sender.send(R"({"operation": "offscreen.hasDocument"})").value, JsonValue(true));
    // These arguments were accepted in the loop, so the refusal can only come from the document
    // that is now open.
    EXPECT_EQ(errorOf(sender.send(std::string(R"({"operation": "offscreen.createDocument", "args": )") +
                                  cases[0].args + "}")),
              "The extension already has a hidden document.");
    EXPECT_EQ(sender.send(R"({"operation": "offscreen.closeDocument"})").kind, Kind::closeHiddenDocument);
    // The permission is checked before anything else.
    sender.record.permissions = {};
    // The flag is still true, so without the permission check this request would be answered with
    // true.
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "offscreen.hasDocument"})")),
              "offscreen permission was not granted");
}

TEST(NativeMessaging, KeepsAFewDistinctErrorReports) {
    Sender sender;
    // The raw string hands the backslash escapes to the JSON parser, which turns them into a line
    // break and a tab. A message of nothing but white space counts as missing.
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "runtime.reportError", "args": {"message": " \n\t "}})")),
              "Missing background error message");
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "runtime.reportError"})")),
              "Missing background error message");
    auto first = sender.send(R"({"operation": "runtime.reportError", "args": {"message": "boom"}})");
    EXPECT_EQ(first.kind, Kind::reportError);
    EXPECT_EQ(first.diagnostic, "Background error: boom");
    // Once the record holds the same text, prefix included, a repeated report yields no diagnostic
    // to add.
    sender.record.diagnostics = std::vector<std::string>{"Background error: boom"};
    EXPECT_EQ(sender.send(R"({"operation": "runtime.reportError", "args": {"message": "boom"}})").diagnostic,
              std::nullopt);
    // The limit of 512 applies to the message alone; the prefix "Background error: " comes on top
    // of it.
    std::string longMessage(600, 'x');
    EXPECT_EQ(
        sender.send(R"({"operation": "runtime.reportError", "args": {"message": ")" + longMessage + "\"}}")
            .diagnostic,
        "Background error: " + std::string(512, 'x'));
    // "boom" plus 1 to 4 makes five background errors on record.
    for (int i = 1; i < 5; ++i)
        sender.record.diagnostics->push_back("Background error: " + std::to_string(i));
    sender.record.diagnostics->push_back("WebKit error: not counted");
    auto sixth = sender.send(R"({"operation": "runtime.reportError", "args": {"message": "sixth"}})");
    // A report beyond the limit isn't an error for the sender: the kind stays reportError and only
    // the diagnostic is left out.
    EXPECT_EQ(sixth.kind, Kind::reportError);
    EXPECT_EQ(sixth.diagnostic, std::nullopt);
}

TEST(NativeMessaging, ThemesApplyPerProfile) {
    Sender sender;
    // The mere presence of windowId is refused, even when it is null. The second case also has a
    // theme without colors, so the window check must come before the theme check.
    for (const char* args : {R"({"windowId": 3})", R"({"windowId": null, "theme": {}})"})
        EXPECT_EQ(errorOf(sender.send(std::string(R"({"operation": "theme.update", "args": )") + args + "}")),
                  "mirl applies extension themes per profile; window-specific themes are unsupported");
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "theme.update", "args": {}})")),
              "A theme with interface colors is required.");
    // Channels are written as two hex digits each: 10, 20 and 30 become 0a, 14 and 1e.
    auto update = sender.send(
        R"({"operation": "theme.update", "args": {"theme": {"colors": {"frame": [10, 20, 30]}}}})");
    ASSERT_EQ(update.kind, Kind::setTheme) << errorOf(update);
    ASSERT_TRUE(update.theme);
    EXPECT_EQ(hexColors(*update.theme).at("frame"), "#0a141e");
    // Resetting uses the same kind as updating; the absent theme is what tells the caller to go
    // back to the default.
    auto reset = sender.send(R"({"operation": "theme.reset"})");
    EXPECT_EQ(reset.kind, Kind::setTheme);
    EXPECT_FALSE(reset.theme);
    sender.record.permissions = {};
    // The request has two faults, no permission and a windowId, and the permission is reported.
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "theme.reset", "args": {"windowId": 1}})")),
              "theme permission was not granted");

    // The permissions are still empty here, so reading the current theme works without the theme
    // permission. No theme is set, and the answer follows the system's light or dark setting.
    auto current = sender.send(R"({"operation": "theme.getCurrent"})");
    EXPECT_EQ(writeJson(current.value["properties"]), R"({"color_scheme":"light"})");
    sender.inputs.systemDark = true;
    current = sender.send(R"({"operation": "theme.getCurrent"})");
    EXPECT_EQ(writeJson(current.value["properties"]), R"({"color_scheme":"dark"})");
    EXPECT_EQ(current.value["colors"].size(), defaultHexColors(true).size());
}

TEST(NativeMessaging, ListsFontsSorted) {
    Sender sender;
    // Given in the wrong order on purpose, so the expected list proves the sorting. The name
    // serves as both identifier and display name.
    sender.inputs.fonts = {"Sans", "DejaVu Serif"};
    EXPECT_EQ(
        writeJson(sender.send(R"({"operation": "fontSettings.getFontList"})").value),
        R"([{"fontId":"DejaVu Serif","displayName":"DejaVu Serif"},{"fontId":"Sans","displayName":"Sans"}])");
    sender.record.permissions = {};
    EXPECT_EQ(errorOf(sender.send(R"({"operation": "fontSettings.getFontList"})")),
              "fontSettings permission was not granted");
}

}  // namespace
}  // namespace mirl
