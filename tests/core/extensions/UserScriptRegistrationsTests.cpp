/*
 * Checks how user script registrations are normalized, refused, resolved to source text, saved and
 * loaded. Each fixture test starts with its own temp folder, a runtime subfolder inside it and a
 * stub in place of a real syntax checker. Bad input is expected to throw, and failure() turns the
 * exception into text so that accepted and refused input can share one table. Files a test needs
 * on disk must be written before the call that reads them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/extensions/PackageError.h"
#include "core/extensions/UserScriptRegistrations.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// Parent folders come first because an ofstream does not create them and would fail here without a
// word. The temporary stream closes at the end of its statement, so the whole file is on disk when
// the next step reads it.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Gives the exception's text, or "(passed)" when run returns normally, so a table can expect
// success and refusal in the same column. Anything thrown that is not a std::exception passes
// through to the test runner.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(passed)";
}

// Member order matters: registrations is built from temp.path() and its callback appends to
// compiled, so both must be declared before it. The constructor body runs after all members exist,
// which is why it can already use temp.
struct UserScriptsFixture : ::testing::Test {
    UserScriptsFixture() { fs::create_directories(temp / "runtime"); }
    test::TempDir temp;
    std::vector<std::string> compiled;
    UserScriptRegistrations registrations{temp.path(),
                                          [this](const std::string& source) -> std::optional<std::string> {
                                              compiled.push_back(source);
                                              // Any source holding "(((" counts as a syntax error,
                                              // and nullopt means the source compiles. The "f((("
                                              // row of the refusal table relies on this.
                                              if (source.find("(((") != std::string::npos)
                                                  return std::string("SyntaxError: Unexpected end of script");
                                              return std::nullopt;
                                          }};
};

TEST_F(UserScriptsFixture, NormalizesARegistration) {
    // The unknown key "other" is dropped, and a runAt that is not a string falls back to
    // document_idle instead of being refused. A string that names no known time, such as "later",
    // is an error in the next test.
    auto stored = registrations.validatedScript(parseJson(
        R"({"id": "a", "matches": ["https://*/*"], "js": [{"code": "1"}], "other": true, "runAt": 4})"));
    EXPECT_EQ(
        writeJson(stored),
        R"({"id":"a","matches":["https:\/\/*\/*"],"js":[{"code":"1"}],"runAt":"document_idle","world":"USER_SCRIPT"})");
    // Optional values that were given stay even when empty, here worldId and excludeMatches. The
    // output has its own key order: runAt comes before allFrames in the input and after it in the
    // result.
    EXPECT_EQ(
        writeJson(registrations.validatedScript(parseJson(
            R"({"id": "b", "matches": ["https://*/*"], "js": [{"code": "1"}], "runAt": "document_end",
                      "worldId": "", "excludeMatches": [], "allFrames": true})"))),
        R"({"id":"b","matches":["https:\/\/*\/*"],"js":[{"code":"1"}],"excludeMatches":[],"allFrames":true,)"
        R"("runAt":"document_end","world":"USER_SCRIPT","worldId":""})");
}

TEST_F(UserScriptsFixture, RefusesBadRegistrationsWithTheirTexts) {
    // Builds the text of a JSON array with count copies of item, with a comma before each but the
    // first: list(2, "3") gives [3,3].
    auto list = [](std::size_t count, const std::string& item) {
        std::string out = "[";
        for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + item;
        return out + "]";
    };
    // A valid matches and js pair, so that a row built on it fails only for the one property it
    // adds or for its ID.
    const std::string base = R"("matches": ["https://*/*"], "js": [{"code": "1"}])";
    struct Case {
        std::string registration;
        const char* error;
    };
    // Limits are tested on both sides: an ID of 1024 characters passes and 1025 fails, a glob of
    // 8192 passes and 8193 fails. Lists of 1001 match patterns are refused. ID, matches and js
    // share one error text, so that text alone does not tell which of them was wrong.
    const Case cases[] = {
        {R"({"id": ")" + std::string(1024, 'i') + "\", " + base + "}", "(passed)"},
        {R"({"id": ")" + std::string(1025, 'i') + "\", " + base + "}",
         "Invalid user script ID, matches, or JavaScript sources."},
        {R"({"id": "", )" + base + "}", "Invalid user script ID, matches, or JavaScript sources."},
        {R"({"id": "_a", )" + base + "}", "Invalid user script ID, matches, or JavaScript sources."},
        {R"({"id": "a", "matches": )" + list(1001, "\"https://*/*\"") + R"(, "js": [{"code": "1"}]})",
         "Invalid user script ID, matches, or JavaScript sources."},
        {R"({"id": "a", )" + base + R"(, "excludeMatches": )" + list(1001, "\"https://*/*\"") + "}",
         "Invalid user script match patterns."},
        {R"({"id": "a", "matches": ["nope"], "js": [{"code": "1"}]})",
         "“nope” is not a valid match pattern."},
        {R"({"id": "a", )" + base + R"(, "includeGlobs": [")" + std::string(8192, 'g') + "\"]}", "(passed)"},
        {R"({"id": "a", )" + base + R"(, "excludeGlobs": [")" + std::string(8193, 'g') + "\"]}",
         "Invalid user script globs."},
        {R"({"id": "a", )" + base + R"(, "allFrames": "yes"})", "Invalid allFrames setting."},
        {R"({"id": "a", )" + base + R"(, "runAt": "later"})", "Invalid user script execution time or world."},
        {R"({"id": "a", )" + base + R"(, "world": "ISOLATED"})",
         "Invalid user script execution time or world."},
        {R"({"id": "a", )" + base + R"(, "world": "MAIN", "worldId": ""})",
         "MAIN scripts cannot specify worldId."},
        {R"({"id": "a", )" + base + R"(, "worldId": "_x"})", "Invalid user script world ID."},
        {R"({"id": "a", "matches": ["https://*/*"], "js": [{"code": "1", "file": "a.js"}]})",
         "Each user script source needs exactly one of code or file."},
        {R"({"id": "a", "matches": ["https://*/*"], "js": [{}]})",
         "Each user script source needs exactly one of code or file."},
        {R"({"id": "a", "matches": ["https://*/*"], "js": [{"code": 3}]})", "Invalid user script source."},
        {R"({"id": "a", "matches": ["https://*/*"], "js": [{"code": "f((("}]})",
         "User script syntax error: SyntaxError: Unexpected end of script"},
    };
    // The label is cut to 90 characters because some rows carry thousands.
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { registrations.validatedScript(parseJson(c.registration)); }), c.error)
            << c.registration.substr(0, 90);
    // No file is created in this test, so the refusal must come from the path's text alone. The
    // last entry is two backslashes in the JSON, which parse to one. A single leading slash is
    // allowed, as the next test shows with "/lib/a.js".
    for (const char* path : {"../x.js", "//x.js", "a%2e.js", "a?.js", "a#.js", "c:x.js", "a\\\\b.js"})
        EXPECT_EQ(failure([&] {
                      registrations.validatedScript(parseJson(
                          std::string(R"({"id": "a", "matches": ["https://*/*"], "js": [{"file": ")") + path +
                          "\"}]}"));
                  }),
                  "Unsafe user script resource path.")
            << path;
}

TEST_F(UserScriptsFixture, ResolvesSourcesInsideTheRuntimeFolderOnly) {
    write(temp / "runtime" / "lib" / "a.js", "fileA()");
    write(temp / "outside.js", "outside()");
    // The link's own path lies inside the runtime folder and only its target is outside, so a
    // check of the name alone would let it through.
    fs::create_symlink(temp / "outside.js", temp / "runtime" / "link.js");
    write(temp / "runtime" / "big.js", std::string(UserScriptRegistrations::largestSource + 1, 'x'));
    // Sources are joined in list order, code and files mixed, with a newline after each. The raw
    // string needs the delimiter j because one()" contains the sequence that would end a plain
    // one.
    EXPECT_EQ(registrations.resolvedSource(
                  parseJson(R"j([{"code": "one()"}, {"file": "/lib/a.js"}, {"code": "two()"}])j")),
              "one()\nfileA()\ntwo()\n");
    EXPECT_EQ(failure([&] { registrations.resolvedSource(parseJson(R"([{"file": "link.js"}])")); }),
              "Unsafe or oversized user script resource.");
    EXPECT_EQ(failure([&] { registrations.resolvedSource(parseJson(R"([{"file": "big.js"}])")); }),
              "Unsafe or oversized user script resource.");
    // Each half fits, and the two together hold at most largestSource characters. The newline
    // after each source takes the joined text over the limit, so the total must be checked as well
    // as each source.
    std::string half(UserScriptRegistrations::largestSource / 2, 'y');
    EXPECT_EQ(failure([&] {
                  registrations.resolvedSource(
                      parseJson(R"([{"code": ")" + half + R"("}, {"code": ")" + half + "\"}]"));
              }),
              "User script exceeds the source size limit.");
    // Only the refusal is fixed here, not its wording.
    EXPECT_NE(failure([&] { registrations.resolvedSource(parseJson(R"([{"file": "missing.js"}])")); }),
              "(passed)");
}

TEST_F(UserScriptsFixture, ChecksWorldConfigurationsAndIDFilters) {
    struct Case {
        const char* configuration;
        const char* error;
    };
    // A missing worldId is accepted, as is an unknown key. The accepted policies allow every
    // script source, with or without 'unsafe-eval', while 'none' is refused.
    const Case cases[] = {
        {R"({"worldId": "w", "messaging": true, "csp": "script-src 'self' 'unsafe-inline' *", "x": 1})",
         "(passed)"},
        {R"({"csp": "script-src 'self' 'unsafe-inline' 'unsafe-eval' *"})", "(passed)"},
        {R"({"csp": "script-src 'none'"})", "Custom restrictive user script CSP is unsupported by WebKit."},
        {R"({"csp": 3})", "Invalid user script content security policy."},
        {R"({"messaging": "yes"})", "Invalid messaging setting."},
        {R"({"worldId": 5})", "Invalid user script world ID."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] {
                      UserScriptRegistrations::validatedWorldConfiguration(parseJson(c.configuration));
                  }),
                  c.error)
            << c.configuration;
    // The unknown x is dropped, the empty worldId stays, and no defaults are filled in for
    // messaging or csp.
    EXPECT_EQ(writeJson(UserScriptRegistrations::validatedWorldConfiguration(
                  parseJson(R"({"worldId": "", "x": 1})"))),
              R"({"worldId":""})");
    // No ids key gives nullopt, while an empty list gives an empty set, so callers can tell "no
    // filter" from "a filter naming nothing".
    EXPECT_EQ(UserScriptRegistrations::scriptIDFilter(parseJson("{}")), std::nullopt);
    EXPECT_EQ(UserScriptRegistrations::scriptIDFilter(parseJson(R"({"ids": []})")), std::set<std::string>{});
    EXPECT_EQ(UserScriptRegistrations::scriptIDFilter(parseJson(R"({"ids": ["a", "b"]})")),
              (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(failure([] { UserScriptRegistrations::scriptIDFilter(parseJson(R"({"ids": "a"})")); }),
              "Invalid user script IDs.");
}

TEST_F(UserScriptsFixture, SavesPrivatelyWithinTheLimitsAndLoadsBack) {
    // Scripts s0 to s32 each name their own world, w0 to w32, which makes 33 worlds, one too many.
    std::vector<JsonValue> scripts;
    for (int i = 0; i < 33; ++i)
        scripts.push_back(registrations.validatedScript(
            parseJson(R"({"id": "s)" + std::to_string(i) +
                      R"(", "matches": ["https://*/*"], "js": [{"code": "1"}], "worldId": "w)" +
                      std::to_string(i) + "\"}")));
    EXPECT_EQ(failure([&] { registrations.save(scripts, {}); }), "User script registration limit exceeded.");
    // 32 named worlds and the default one.
    scripts.pop_back();
    // This script names no worldId, yet it still brings the count back to 33.
    scripts.push_back(registrations.validatedScript(
        parseJson(R"({"id": "plain", "matches": ["https://*/*"], "js": [{"code": "1"}]})")));
    EXPECT_EQ(failure([&] { registrations.save(scripts, {}); }), "User script registration limit exceeded.");
    // A refused save must leave no file behind.
    EXPECT_FALSE(fs::exists(temp / "userscripts.json"));

    // Back to worlds w0 to w31, exactly 32. The configuration is for w1, which is already among
    // them.
    scripts.pop_back();
    auto world = UserScriptRegistrations::validatedWorldConfiguration(
        parseJson(R"({"worldId": "w1", "messaging": true})"));
    registrations.save(scripts, {world});
    struct stat status {};
    ASSERT_EQ(stat((temp / "userscripts.json").c_str(), &status), 0);
    // The mask strips the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // save() writes what it is handed without taking it into the object, so the object still lists
    // no scripts.
    EXPECT_TRUE(registrations.scripts().empty());

    // A second object with no syntax checker shows that the data comes from the file.
    UserScriptRegistrations loaded(temp.path(), {});
    loaded.load();
    EXPECT_EQ(loaded.scripts(), scripts);
    ASSERT_EQ(loaded.configurations().size(), 1u);
    EXPECT_EQ(loaded.configurations()[0], world);
}

TEST_F(UserScriptsFixture, RefusesStoresOfTheWrongShape) {
    // A folder without a store file loads without an error.
    UserScriptRegistrations none(temp.path(), {});
    EXPECT_EQ(failure([&] { none.load(); }), "(passed)");
    const std::string script = R"({"id": "a", "matches": ["https://*/*"], "js": [{"code": "1"}]})";
    struct Case {
        std::string store;
        const char* error;
    };
    // The first three rows break the outer shape: no worlds list, an entry that is not an object,
    // and an array at the top. The last two show that saved entries meet the same checks, with the
    // same texts, as new ones.
    const Case cases[] = {
        {R"({"scripts": []})", "Invalid saved user script registrations."},
        {R"({"scripts": [3], "worlds": []})", "Invalid saved user script registrations."},
        {"[]", "Invalid saved user script registrations."},
        {R"({"scripts": [)" + script + "," + script + R"(], "worlds": []})",
         "Duplicate saved user script IDs."},
        {R"({"scripts": [{"id": "_a"}], "worlds": []})",
         "Invalid user script ID, matches, or JavaScript sources."},
        {R"({"scripts": [], "worlds": [{"csp": "x"}]})",
         "Custom restrictive user script CSP is unsupported by WebKit."},
    };
    for (const auto& c : cases) {
        // Each round overwrites the store and uses a new object, so nothing carries over between
        // rows.
        write(temp / "userscripts.json", c.store);
        UserScriptRegistrations loading(temp.path(), {});
        EXPECT_EQ(failure([&] { loading.load(); }), c.error) << c.store;
    }
}

}  // namespace
}  // namespace mirl
