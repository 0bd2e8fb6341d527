/*
 * Checks what extensions are answered when they read or change a profile's bookmarks, and which
 * events tell them of changes made elsewhere. Each case starts from a fresh copy of the same small
 * profile, so none depends on another. Ids and dates are swapped for short names on the way in and
 * out, which keeps the expected JSON readable. Queries are compared with the tree left as it was,
 * changes with an outline of the tree afterwards. Events and dates are derived by comparing a
 * snapshot taken before a change with the profile after it, so the snapshot has to come first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/base/Json.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/ExtensionBookmarks.h"
#include "core/library/BookmarkEdits.h"

namespace mirl {
namespace {

// The call's time and the fixture's dates differ in their leading digits, 18 against 17, which is
// how the answers can be rewritten as "now" and "then" without mixing them up.
const Date bookmarksNow = Date::fromUnixSeconds(1'800'000'000);
const Date earlier = Date::fromUnixSeconds(1'700'000'000);

// The fixture's ids, written back as their names in the answers.
const char* const reading = "F0000000-0000-4000-8000-000000000001";
const char* const work = "F0000000-0000-4000-8000-000000000002";
// The ids are in capitals because the patterns that turn them back into names match capital
// letters only.
const char* const alpha = "B0000000-0000-4000-8000-000000000001";
const char* const beta = "B0000000-0000-4000-8000-000000000002";
const char* const gamma = "B0000000-0000-4000-8000-000000000003";

// No folder means the top level, and no date means a bookmark that was never dated. The id must be
// a valid one, since the parsed result is used without a check.
Favorite bookmark(const char* id, const char* title, const char* address, std::optional<const char*> folder,
                  std::optional<Date> added) {
    Favorite made;
    made.id = *Uuid::fromString(id);
    made.title = title;
    made.address = address;
    if (folder) made.folderID = Uuid::fromString(*folder);
    made.added = added;
    return made;
}

// Two folders ("reading" holds Beta, "work" nothing) and two bookmarks at the top level, one of
// them older than the record of dates.
Profile bookmarksFixture() {
    Profile profile;
    profile.bookmarkFolders = std::vector<BookmarkFolder>{
        BookmarkFolder{*Uuid::fromString(reading), "reading", earlier, earlier.addingSeconds(2)},
        BookmarkFolder{*Uuid::fromString(work), "work", earlier.addingSeconds(3), std::nullopt}};
    // Beta stands between the other two in this list but counts only inside its folder. At the top
    // level the two folders take 0 and 1, so Alpha is at 2 and Gamma at 3, the indexes expected
    // throughout.
    profile.favorites = {
        bookmark(alpha, "Alpha", "https://a.example/", std::nullopt, earlier.addingSeconds(1)),
        bookmark(beta, "Beta", "https://b.example/page", reading, earlier.addingSeconds(2)),
        bookmark(gamma, "Gamma", "http://c.example/", std::nullopt, std::nullopt)};
    return profile;
}

// Ids as names, an id made by the call as "new", and dates as "then" (the fixture's) or "now".
std::string readable(std::string text) {
    // The known ids have to be replaced before the general pattern below. The other way round,
    // each of them would become "new" too.
    const std::vector<std::pair<std::string, std::string>> names = {
        {reading, "reading"}, {work, "work"}, {alpha, "alpha"}, {beta, "beta"}, {gamma, "gamma"}};
    for (const auto& [id, name] : names) text = std::regex_replace(text, std::regex(id), name);
    text = std::regex_replace(
        text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"), "new");
    // The call's time in milliseconds is 1800000000000. The optional ".0" lets a number written
    // with a fraction match as well.
    text = std::regex_replace(
        text,
        std::regex(std::to_string(static_cast<long long>(bookmarksNow.unixSeconds() * 1000)) + "(\\.0)?"),
        "now");
    // Eight fixed digits and five free ones cover 1,700,000,000,000 to 1,700,000,099,999, the
    // first hundred seconds from the fixture's base date. Its dates lie within three seconds of
    // it, so they all read alike here and their exact values need another check.
    text = std::regex_replace(text, std::regex("17000000[0-9]{5}(\\.0)?"), "then");
    // Slashes the JSON writer may have escaped are put back, so addresses can be written plainly
    // in the tables.
    return std::regex_replace(text, std::regex("\\\\/"), "/");
}

// The fixture's ids where the arguments name them as "$name".
std::string withIDs(std::string text) {
    // The dollar sign is escaped because a regular expression would otherwise take it for the end
    // of the text.
    const std::vector<std::pair<std::string, std::string>> names = {{"\\$reading", reading},
                                                                    {"\\$work", work},
                                                                    {"\\$alpha", alpha},
                                                                    {"\\$beta", beta},
                                                                    {"\\$gamma", gamma}};
    for (const auto& [name, id] : names) text = std::regex_replace(text, std::regex(name), id);
    return text;
}

// The call's answer, or its error.
std::string performBookmarks(Profile& profile, const std::string& api, const std::string& args) {
    // Names become ids before the call and ids become names after it, so the tables never show a
    // real id. A refusal comes back as text with "error: " before it, which lets one column hold
    // answers and errors alike. The profile is the caller's own and keeps what the call changed.
    try {
        return readable(writeJson(performBookmarkCall(profile, api, parseJson(withIDs(args)), bookmarksNow)));
    } catch (const ExtensionCallError& error) {
        return std::string("error: ") + error.what();
    }
}

// Each node of the tree as "title@parent/index", in tree order.
std::string outline(const Profile& profile) {
    std::string text;
    // A std::function and not a plain lambda, since the walk has to call itself for the children.
    std::function<void(const JsonValue&)> walk = [&](const JsonValue& node) {
        // The root has no parent and the top level is the same in each profile, so both are left
        // out, though their children are still walked. Beta in its folder gives "Beta@reading/0".
        if (node.contains("parentId") && node["id"].asString() != bookmarkTopLevelID)
            text += (text.empty() ? "" : " ") + node["title"].asString() + "@" + node["parentId"].asString() +
                    "/" + std::to_string(node["index"].asInteger());
        if (node.contains("children"))
            for (const auto& child : node["children"].asArray()) walk(child);
    };
    // The answer is a list whose single entry is the root.
    walk(answerBookmarkQuery(profile, "bookmarks.getTree", JsonValue::array())[0]);
    return readable(text);
}

// A query and its answer, written with the short names for ids and dates.
struct Case {
    const char* api;
    const char* args;
    const char* answer;
};

TEST(ExtensionBookmarks, TheQueriesAnswerTheProfilesTreeOfNodes) {
    // Beta was added at second 2 and Alpha at second 1, so the two most recent are Beta, then
    // Alpha. Gamma has no date, and its node therefore has no dateAdded. A search answers in tree
    // order: "EXAMPLE a" finds all three bookmarks, with Beta first because its folder comes
    // first. When a search names several things they must all match, so the query "alpha" with
    // Beta's address finds nothing.
    const Case cases[] = {
        // The root holds the profile's top level, which holds its folders, then its bookmarks.
        {"bookmarks.getTree", "[]",
         R"([{"id":"0","title":"","unmodifiable":"managed","children":[{"id":"1","parentId":"0","index":0,)"
         R"("title":"favorites","unmodifiable":"managed","children":[{"id":"reading","parentId":"1","index":0,)"
         R"("title":"reading","dateAdded":then,"dateGroupModified":then,"children":[{"id":"beta","parentId":)"
         R"("reading","index":0,"title":"Beta","url":"https://b.example/page","dateAdded":then}]},{"id":"work",)"
         R"("parentId":"1","index":1,"title":"work","dateAdded":then,"children":[]},{"id":"alpha","parentId":)"
         R"("1","index":2,"title":"Alpha","url":"https://a.example/","dateAdded":then},{"id":"gamma",)"
         R"("parentId":"1","index":3,"title":"Gamma","url":"http://c.example/"}]}]}])"},
        {"bookmarks.getSubTree", R"(["$reading"])",
         R"([{"id":"reading","parentId":"1","index":0,"title":"reading","dateAdded":then,"dateGroupModified":)"
         R"(then,"children":[{"id":"beta","parentId":"reading","index":0,"title":"Beta","url":)"
         R"("https://b.example/page","dateAdded":then}]}])"},
        {"bookmarks.getSubTree", R"(["nothing"])", "error: Can't find bookmark for id."},
        // get answers nodes without their children, one or a list, each of which must exist.
        {"bookmarks.get", R"(["1"])",
         R"([{"id":"1","parentId":"0","index":0,"title":"favorites","unmodifiable":"managed"}])"},
        {"bookmarks.get", R"([["$gamma","$beta"]])",
         R"([{"id":"gamma","parentId":"1","index":3,"title":"Gamma","url":"http://c.example/"},{"id":"beta",)"
         R"("parentId":"reading","index":0,"title":"Beta","url":"https://b.example/page","dateAdded":then}])"},
        {"bookmarks.get", R"([["$gamma","nothing"]])", "error: Can't find bookmark for id."},
        {"bookmarks.get", "[[]]", "error: Wrong arguments for bookmarks.get."},
        {"bookmarks.getChildren", R"(["0"])",
         R"([{"id":"1","parentId":"0","index":0,"title":"favorites","unmodifiable":"managed"}])"},
        {"bookmarks.getChildren", R"(["$work"])", "[]"},
        {"bookmarks.getChildren", R"(["$alpha"])", "[]"},
        {"bookmarks.getChildren", R"(["B0000000-0000-4000-8000-00000000000F"])",
         "error: Can't find bookmark for id."},
        // Newest first; a bookmark older than the record of dates comes after the dated ones.
        {"bookmarks.getRecent", "[2]",
         R"([{"id":"beta","parentId":"reading","index":0,"title":"Beta","url":"https://b.example/page",)"
         R"("dateAdded":then},{"id":"alpha","parentId":"1","index":2,"title":"Alpha","url":)"
         R"("https://a.example/","dateAdded":then}])"},
        {"bookmarks.getRecent", "[0]", "error: numberOfItems cannot be less than 1."},
        {"bookmarks.getRecent", "[1.5]", "error: Wrong arguments for bookmarks.getRecent."},
        // A text's words each match a title or an address, in any case; folders match by title.
        {"bookmarks.search", R"(["EXAMPLE a"])",
         R"([{"id":"beta","parentId":"reading","index":0,"title":"Beta","url":"https://b.example/page",)"
         R"("dateAdded":then},{"id":"alpha","parentId":"1","index":2,"title":"Alpha","url":)"
         R"("https://a.example/","dateAdded":then},{"id":"gamma","parentId":"1","index":3,"title":"Gamma",)"
         R"("url":"http://c.example/"}])"},
        {"bookmarks.search", R"(["page beta"])",
         R"([{"id":"beta","parentId":"reading","index":0,"title":"Beta","url":"https://b.example/page",)"
         R"("dateAdded":then}])"},
        // An address matches whole, in any case and without its trailing slash; a title exactly.
        {"bookmarks.search", R"([{"url":"HTTP://C.EXAMPLE"}])",
         R"([{"id":"gamma","parentId":"1","index":3,"title":"Gamma","url":"http://c.example/"}])"},
        {"bookmarks.search", R"([{"title":"work"}])",
         R"([{"id":"work","parentId":"1","index":1,"title":"work","dateAdded":then}])"},
        {"bookmarks.search", R"([{"title":"Work"}])", "[]"},
        {"bookmarks.search", R"([{"query":"alpha","url":"https://b.example/page"}])", "[]"},
        {"bookmarks.search", R"([{"url":"not an address"}])", "error: Invalid URL."},
        {"bookmarks.search", "[7]", "error: Wrong arguments for bookmarks.search."},
    };
    for (const auto& [api, args, answer] : cases) {
        // A new profile for each case, so that a query that did change something couldn't affect
        // the next one.
        Profile profile = bookmarksFixture();
        EXPECT_EQ(performBookmarks(profile, api, args), answer) << api << " " << args;
        // Queries go through the same function as changes and get a profile they could alter, so
        // the tree is compared with an untouched fixture.
        EXPECT_EQ(bookmarkTreeState(profile), bookmarkTreeState(bookmarksFixture()))
            << api << " changed the bookmarks";
    }
    // Every node but the two fixed ones, for an empty query.
    Profile profile = bookmarksFixture();
    // Two folders and three bookmarks make five. The root and the top level are not counted.
    EXPECT_EQ(answerBookmarkQuery(profile, "bookmarks.search", parseJson(R"([{}])")).size(), 5u);
}

// The answer alone can't show what happened to the neighbours of the node, so each change also
// names the whole tree it should leave.
struct ChangeCase {
    const char* api;
    const char* args;
    const char* answer;
    // The tree after the call, as `outline` shows it.
    const char* tree;
};

TEST(ExtensionBookmarks, TheChangesKeepTheLibrarysRulesAndRefuseWithTheDocumentedErrors) {
    // A refused call must leave the tree exactly like this, with nothing half done.
    const char* const unchanged = "reading@1/0 Beta@reading/0 work@1/1 Alpha@1/2 Gamma@1/3";
    // The top level has four children, so 4 is the highest index a move there can name and 5 is
    // out of bounds. Moving Alpha from 2 to 4 means after Gamma; once Alpha is taken out of its
    // old place the end is 3, and that is what the answer says. Beta comes from another folder, so
    // its index 3 needs no such correction. An empty folder takes index 0 but not 1. A creation
    // that refreshes a kept bookmark moves it to the named folder and keeps its id and its old
    // date.
    const ChangeCase cases[] = {
        // A bookmark goes last into the top level unless told where; its address is normalised,
        // its title cleaned (the host for none).
        {"bookmarks.create", R"([{"url":"Example.COM:443/x","title":"  one\n\ntwo  "}])",
         R"({"id":"new","parentId":"1","index":4,"title":"one two","url":"https://example.com/x","dateAdded":now})",
         "reading@1/0 Beta@reading/0 work@1/1 Alpha@1/2 Gamma@1/3 one two@1/4"},
        {"bookmarks.create", R"([{"parentId":"$work","url":"https://d.example/"}])",
         R"({"id":"new","parentId":"work","index":0,"title":"d.example","url":"https://d.example/","dateAdded":now})",
         "reading@1/0 Beta@reading/0 work@1/1 d.example@work/0 Alpha@1/2 Gamma@1/3"},
        // In the top level the folders come first: an index among them puts a bookmark first of
        // the bookmarks.
        {"bookmarks.create", R"([{"parentId":"1","index":0,"url":"https://d.example/","title":"D"}])",
         R"({"id":"new","parentId":"1","index":2,"title":"D","url":"https://d.example/","dateAdded":now})",
         "reading@1/0 Beta@reading/0 work@1/1 D@1/2 Alpha@1/3 Gamma@1/4"},
        // An address the profile keeps refreshes that bookmark, as the editor's save does.
        {"bookmarks.create", R"([{"parentId":"$work","url":"a.example","title":"Alpha again"}])",
         R"({"id":"alpha","parentId":"work","index":0,"title":"Alpha again","url":"https://a.example/","dateAdded":then})",
         "reading@1/0 Beta@reading/0 work@1/1 Alpha again@work/0 Gamma@1/2"},
        // A folder: into the top level only, named, the name trimmed and cut to 80 characters.
        {"bookmarks.create", R"([{"title":"  news  ","index":1}])",
         R"({"id":"new","parentId":"1","index":1,"title":"news","dateAdded":now})",
         "reading@1/0 Beta@reading/0 news@1/1 work@1/2 Alpha@1/3 Gamma@1/4"},
        {"bookmarks.create", R"([{"parentId":"$reading","title":"deeper"}])",
         "error: A bookmark folder can't hold another folder.", unchanged},
        {"bookmarks.create", R"([{"title":"   "}])", "error: A bookmark folder needs a name.", unchanged},
        {"bookmarks.create", R"([{"url":"ftp://files.example/"}])", "error: Invalid URL.", unchanged},
        {"bookmarks.create", R"([{"url":"https://user:pw@a.example/"}])", "error: Invalid URL.", unchanged},
        {"bookmarks.create", R"([{"parentId":"0","url":"https://d.example/"}])",
         "error: The bookmark root cannot be modified", unchanged},
        {"bookmarks.create", R"([{"parentId":"$alpha","url":"https://d.example/"}])",
         "error: Can't find parent bookmark for id.", unchanged},
        {"bookmarks.create", R"([{"parentId":"nothing","url":"https://d.example/"}])",
         "error: Can't find parent bookmark for id.", unchanged},
        {"bookmarks.create", R"([{"parentId":"$work","index":1,"url":"https://d.example/"}])",
         "error: Index out of bounds.", unchanged},
        {"bookmarks.create", R"([{"type":"separator"}])", "error: mirl keeps no bookmark separators.",
         unchanged},
        // A move counts its index among the folder's children as they stand, the node among them.
        {"bookmarks.move", R"(["$gamma",{"index":2}])",
         R"({"id":"gamma","parentId":"1","index":2,"title":"Gamma","url":"http://c.example/"})",
         "reading@1/0 Beta@reading/0 work@1/1 Gamma@1/2 Alpha@1/3"},
        {"bookmarks.move", R"(["$alpha",{"index":4}])",
         R"({"id":"alpha","parentId":"1","index":3,"title":"Alpha","url":"https://a.example/","dateAdded":then})",
         "reading@1/0 Beta@reading/0 work@1/1 Gamma@1/2 Alpha@1/3"},
        {"bookmarks.move", R"(["$beta",{"parentId":"$work"}])",
         R"({"id":"beta","parentId":"work","index":0,"title":"Beta","url":"https://b.example/page","dateAdded":then})",
         "reading@1/0 work@1/1 Beta@work/0 Alpha@1/2 Gamma@1/3"},
        {"bookmarks.move", R"(["$beta",{"parentId":"1","index":3}])",
         R"({"id":"beta","parentId":"1","index":3,"title":"Beta","url":"https://b.example/page","dateAdded":then})",
         "reading@1/0 work@1/1 Alpha@1/2 Beta@1/3 Gamma@1/4"},
        {"bookmarks.move", R"(["$work",{"index":0}])",
         R"({"id":"work","parentId":"1","index":0,"title":"work","dateAdded":then})",
         "work@1/0 reading@1/1 Beta@reading/0 Alpha@1/2 Gamma@1/3"},
        {"bookmarks.move", R"(["$work",{"parentId":"$reading"}])",
         "error: A bookmark folder can't hold another folder.", unchanged},
        {"bookmarks.move", R"(["1",{"index":0}])", "error: The bookmark root cannot be modified", unchanged},
        {"bookmarks.move", R"(["nothing",{"index":0}])", "error: Can't find bookmark for id.", unchanged},
        {"bookmarks.move", R"(["$alpha",{"index":5}])", "error: Index out of bounds.", unchanged},
        {"bookmarks.move", R"(["$alpha",{"index":-1}])", "error: Index out of bounds.", unchanged},
        // An update changes the title and address it names, by the same rules.
        {"bookmarks.update", R"(["$alpha",{"title":"A"}])",
         R"({"id":"alpha","parentId":"1","index":2,"title":"A","url":"https://a.example/","dateAdded":then})",
         "reading@1/0 Beta@reading/0 work@1/1 A@1/2 Gamma@1/3"},
        {"bookmarks.update", R"(["$gamma",{"url":"HTTP://E.example:80","title":""}])",
         R"({"id":"gamma","parentId":"1","index":3,"title":"e.example","url":"http://e.example/"})",
         "reading@1/0 Beta@reading/0 work@1/1 Alpha@1/2 e.example@1/3"},
        {"bookmarks.update", R"(["$work",{"title":" play "}])",
         R"({"id":"work","parentId":"1","index":1,"title":"play","dateAdded":then})",
         "reading@1/0 Beta@reading/0 play@1/1 Alpha@1/2 Gamma@1/3"},
        {"bookmarks.update", R"(["$work",{"url":"https://a.example/"}])",
         "error: Can't set URL of a bookmark folder.", unchanged},
        {"bookmarks.update", R"(["$alpha",{"url":"mirl://history"}])", "error: Invalid URL.", unchanged},
        {"bookmarks.update", R"(["0",{"title":"mine"}])", "error: The bookmark root cannot be modified",
         unchanged},
        {"bookmarks.update", R"(["1",{"title":"mine"}])", "error: The bookmark root cannot be modified",
         unchanged},
        // A folder that holds bookmarks goes only with them, through removeTree.
        {"bookmarks.remove", R"(["$alpha"])", "null", "reading@1/0 Beta@reading/0 work@1/1 Gamma@1/2"},
        {"bookmarks.remove", R"(["$work"])", "null", "reading@1/0 Beta@reading/0 Alpha@1/1 Gamma@1/2"},
        {"bookmarks.remove", R"(["$reading"])",
         "error: Can't remove non-empty folder (use recursive to force).", unchanged},
        {"bookmarks.removeTree", R"(["$reading"])", "null", "work@1/0 Alpha@1/1 Gamma@1/2"},
        {"bookmarks.remove", R"(["1"])", "error: The bookmark root cannot be modified", unchanged},
        {"bookmarks.removeTree", R"(["0"])", "error: The bookmark root cannot be modified", unchanged},
        {"bookmarks.remove", R"(["nothing"])", "error: Can't find bookmark for id.", unchanged},
    };
    for (const auto& [api, args, answer, tree] : cases) {
        Profile profile = bookmarksFixture();
        EXPECT_EQ(performBookmarks(profile, api, args), answer) << api << " " << args;
        // The tree is checked after refusals too, not only after changes that went through.
        EXPECT_EQ(outline(profile), tree) << api << " " << args;
    }
    // A folder name keeps its first 80 characters, as the library's prompt does.
    Profile profile = bookmarksFixture();
    // The call is made directly here, so a refusal would be thrown and fail the test instead of
    // coming back as text.
    performBookmarkCall(profile, "bookmarks.create",
                        parseJson(R"([{"title":")" + std::string(100, 'f') + R"("}])"), bookmarksNow);
    // With no index given the new folder goes after the others, so it is the last in the list. Of
    // its 100 letters 80 are kept.
    EXPECT_EQ(profile.bookmarkFolders->back().name, std::string(80, 'f'));
}

// Events as "name id {details}", with the node of a creation or removal as its title alone.
std::string told(const BookmarkTreeState& before, const Profile& after) {
    std::string text;
    // The events come only from comparing the two states. Nothing has to record the changes as
    // they are made.
    for (const auto& [name, arguments] : bookmarkChangeEvents(before, bookmarkTreeState(after))) {
        JsonValue details = arguments[1];
        // A creation's details are the node itself, with both an id and a title, and shrink to the
        // title. A change's details have a title but no id, so they stay whole.
        if (details.contains("title") && details.contains("id")) details = details["title"];
        // The line above may have turned the details into plain text, so they have to be checked
        // for being an object before a node is looked for.
        if (details.isObject() && details.contains("node")) {
            std::string node = details["node"]["title"].asString();
            // The number of children is added to a removed folder's title, to show whether its
            // bookmarks went with it: "reading+1" if Beta did, "reading+0" if it had left before.
            if (details["node"].contains("children"))
                node += "+" + std::to_string(details["node"]["children"].size());
            details["node"] = node;
        }
        // The first ten characters are "bookmarks.", the same in each event's name.
        text += (text.empty() ? "" : " ") + name.substr(10) + " " + arguments[0].asString() + " " +
                writeJson(details);
    }
    return readable(text);
}

TEST(ExtensionBookmarks, ChangesOfTheProfileAreToldAsTheEventsThatMakeThem) {
    // The change is a function on the profile, so a case can use the library's own edits, an
    // extension's call or a plain assignment. The events have to come out right whichever way the
    // profile was altered.
    struct EventCase {
        const char* what;
        std::function<void(Profile&)> change;
        const char* events;
    };
    // Deleting a folder tells of Beta's move before the folder's removal, so a listener never
    // loses a bookmark that still exists. Beta's new index is 2 because the old folder still
    // counts at that moment, beside the other one. Removing the folder with its contents gives one
    // event for the whole branch and none for Beta. When Alpha leaves, Gamma slides from 3 to 2,
    // but that follows from the removal and isn't told as a move.
    const EventCase cases[] = {
        {"nothing", [](Profile&) {}, ""},
        {"the editor's save of a new page",
         [](Profile& p) {
             // The address is given without a scheme, as someone would type it, and is prepared
             // for saving first. The result is used without a check, so a refused address would
             // break the test here.
             updateOrAppendBookmark(p, *bookmarkToSave(p, {"Delta", "d.example", std::nullopt}));
         },
         R"(onCreated new "Delta")"},
        {"a rename", [](Profile& p) { p.favorites[0].title = "A"; },
         R"(onChanged alpha {"title":"A","url":"https://a.example/"})"},
        {"a folder renamed", [](Profile& p) { saveBookmarkFolder(p, *Uuid::fromString(work), "play"); },
         R"(onChanged work {"title":"play"})"},
        {"a move into a folder",
         [](Profile& p) { moveBookmark(p, *Uuid::fromString(gamma), Uuid::fromString(work)); },
         R"(onMoved gamma {"parentId":"work","index":0,"oldParentId":"1","oldIndex":3})"},
        // Moving one of two swaps them; the one told of is the one whose order changed.
        {"a reorder", [](Profile& p) { std::swap(p.favorites[0], p.favorites[2]); },
         R"(onMoved gamma {"parentId":"1","index":2,"oldParentId":"1","oldIndex":3})"},
        {"a bookmark removed", [](Profile& p) { removeFavorite(p, *Uuid::fromString(alpha)); },
         R"(onRemoved alpha {"parentId":"1","index":2,"node":"Alpha"})"},
        // A new folder comes before the bookmarks of the top level, whose order stays: no moves.
        {"a folder made", [](Profile& p) { saveBookmarkFolder(p, std::nullopt, "news"); },
         R"(onCreated new "news")"},
        // The library's folder deletion keeps the folder's bookmarks at the top level.
        {"a folder deleted", [](Profile& p) { deleteBookmarkFolder(p, *Uuid::fromString(reading)); },
         R"(onMoved beta {"parentId":"1","index":2,"oldParentId":"reading","oldIndex":0} )"
         R"(onRemoved reading {"parentId":"1","index":0,"node":"reading+0"})"},
        {"a folder removed with its bookmarks",
         [](Profile& p) {
             // The real id is passed, since this path doesn't go through the replacement of "$"
             // names.
             performBookmarkCall(p, "bookmarks.removeTree", JsonValue::array({reading}), bookmarksNow);
         },
         R"(onRemoved reading {"parentId":"1","index":0,"node":"reading+1"})"},
    };
    for (const auto& [what, change, events] : cases) {
        Profile profile = bookmarksFixture();
        // The snapshot must be taken before the change runs. Taken after it, both sides would be
        // equal and no events would come out.
        auto before = bookmarkTreeState(profile);
        change(profile);
        EXPECT_EQ(told(before, profile), events) << what;
    }
}

TEST(ExtensionBookmarks, NewBookmarksAndFoldersAreDatedAndAFolderWhoseBookmarksChanged) {
    Profile profile = bookmarksFixture();
    // Dating works by comparison as well, so this is the state that decides what counts as new.
    auto before = bookmarkTreeState(profile);
    // The new bookmark goes into the folder that was empty, so that one folder's contents change
    // while the other's stay as they were.
    updateOrAppendBookmark(profile, *bookmarkToSave(profile, {"Delta", "d.example", Uuid::fromString(work)}));
    saveBookmarkFolder(profile, std::nullopt, "news");
    // A rename is a change to a bookmark the profile already had. It must not give Gamma a date as
    // though it had just been added.
    profile.favorites[2].title = "Gamma renamed";
    // The edits above set no dates that this test relies on. One call after all of them stamps
    // what is new with the time it is given.
    dateBookmarkChanges(profile, before, bookmarksNow);
    EXPECT_EQ(profile.favorites.back().added, bookmarksNow);
    // The new folder is added at the end of the list, as the new bookmark is in its own.
    EXPECT_EQ(profile.bookmarkFolders->back().added, bookmarksNow);
    // Those the profile had keep their dates, and so does one older than the record of dates.
    EXPECT_EQ(profile.favorites[0].added, earlier.addingSeconds(1));
    EXPECT_EQ(profile.favorites[2].added, std::nullopt);
    // This folder had no such date in the fixture and gets one by gaining a bookmark. The other
    // folder gained and lost nothing, so it keeps its own from second 2.
    EXPECT_EQ((*profile.bookmarkFolders)[1].contentsChanged, bookmarksNow);
    EXPECT_EQ((*profile.bookmarkFolders)[0].contentsChanged, earlier.addingSeconds(2));
    // The dates are kept with the profile.
    Profile read = decodeDocument<Profile>(encodeDocument(profile));
    // The profile is written out and read back, which would lose a date that was left out of
    // either step. The dates must come back equal, not merely present.
    EXPECT_EQ(read.favorites.back().added, bookmarksNow);
    EXPECT_EQ(read.bookmarkFolders->back().added, bookmarksNow);
    EXPECT_EQ((*read.bookmarkFolders)[1].contentsChanged, bookmarksNow);
}

}  // namespace
}  // namespace mirl
