/*
 * Checks the cookie list at two levels. The snapshot tests are synchronous: cookies go in, are
 * sorted once, and each query yields header and cookie rows. The model tests run the same work
 * through a window whose profiles have fake stores, where loading and filtering finish only after
 * env.settle(). Until then the model is stale, keeps its old rows and refuses new deletions. A
 * deletion takes two steps, a request that opens the confirmation and performDeletion, and marks
 * the profile busy in the app while it runs.
 */
#include <gtest/gtest.h>

#include "core/privacy/CookieList.h"
#include "core/privacy/window/CookieManagerModel.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

WebsiteCookie cookie(std::string domain, std::string name, std::string path = "/") {
    WebsiteCookie made;
    made.domain = std::move(domain);
    made.path = std::move(path);
    made.name = std::move(name);
    made.value = "v";
    return made;
}

// Flattens rows to short text: a header becomes its domain and count, a cookie row the part of its
// id after the last line feed. The id "cookie\n.shop.test\n/\nid" thus gives "id".
std::vector<std::string> rowIDs(const std::vector<CookieListSnapshot::Item>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.kind == CookieListSnapshot::Item::Kind::domain
                          ? item.domain + " (" + std::to_string(item.count) + ")"
                          : item.id.substr(item.id.rfind('\n') + 1));
    return ids;
}

// Code point order puts '.' before '1' before 'a', and "B" before "b". Two cookies alike in
// domain, name and path keep their input order, which the differing values make visible.
TEST(CookieList, SortsByDomainNameAndPathInCodePointOrderAndKeepsTies) {
    WebsiteCookie first = cookie("a.test", "same");
    WebsiteCookie second = cookie("a.test", "same");
    second.value = "second";
    CookieListSnapshot snapshot({cookie("b.test", "z"), cookie("a.test", "b", "/x"), first,
                                 cookie("a.test", "b", "/"), cookie(".a.test", "z"), cookie("1.test", "n"),
                                 cookie("a.test", "B"), second});
    std::vector<std::string> order;
    for (const auto& c : snapshot.cookies())
        order.push_back(c.domain + " " + c.name + " " + c.path + " " + c.value);
    EXPECT_EQ(order, (std::vector<std::string>{".a.test z / v", "1.test n / v", "a.test B / v",
                                               "a.test b / v", "a.test b /x v", "a.test same / v",
                                               "a.test same / second", "b.test z / v"}));
    // The key puts the path before the name, whereas the sort compares the name first.
    EXPECT_EQ(cookieKey(cookie(".a.test", "id", "/p")), ".a.test\n/p\nid");
}

// A query matches the domain or the name, ignoring case. A match on the domain shows the cookies
// under it, while a match on a name shows that cookie alone, and the header counts just what is
// shown: "SESSION" leaves shop.test with 1 of its 2 cookies.
TEST(CookieList, RowsGroupEachDomainUnderOneHeaderCountingWhatMatches) {
    CookieListSnapshot snapshot({cookie("shop.test", "session"), cookie("shop.test", "cart"),
                                 cookie(".shop.test", "id"), cookie("news.test", "Sessionid", "/session"),
                                 cookie("other.test", "x", "/session")});
    struct Case {
        const char* query;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"",
         {".shop.test (1)", "id", "news.test (1)", "Sessionid", "other.test (1)", "x", "shop.test (2)",
          "cart", "session"}},
        {"SESSION", {"news.test (1)", "Sessionid", "shop.test (1)", "session"}},  // not the path
        {"shop", {".shop.test (1)", "id", "shop.test (2)", "cart", "session"}},
        {" shop", {}},  // blanks are searched for
        {"v", {}},      // nor the value
    };
    for (const auto& c : cases) EXPECT_EQ(rowIDs(snapshot.items(c.query)), c.rows) << c.query;
    auto items = snapshot.items("");
    EXPECT_EQ(items[0].id, "domain\n.shop.test");
    EXPECT_EQ(items[1].id, "cookie\n.shop.test\n/\nid");
    // A cookie row holds an index into the sorted cookies, not into the order they were passed in.
    EXPECT_EQ(snapshot.cookies()[items[1].cookie].name, "id");
}

TEST(CookieList, ACancelledPassGivesNoRowsAndIsAskedEvery256Cookies) {
    std::vector<WebsiteCookie> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(cookie("d" + std::to_string(i % 7) + ".test", std::to_string(i)));
    CookieListSnapshot snapshot(std::move(many));
    int asked = 0;
    // The third question answers yes, so the pass ends there and the rows gathered so far are
    // thrown away rather than returned in part.
    EXPECT_EQ(snapshot.items("", [&] { return ++asked > 2; }).size(), 0u);
    EXPECT_EQ(asked, 3);
    asked = 0;
    // Never cancelled, the pass gives 1000 cookie rows plus 7 domain headers. The 1000 cookies
    // span four blocks of 256, hence at least four questions.
    EXPECT_EQ(snapshot.items("", [&] { return ++asked < 0; }).size(), 1007u);
    EXPECT_GE(asked, 4);
}

TEST(CookieList, Texts) {
    EXPECT_EQ(cookieSummary(0, "work"), "0 cookies · work");
    EXPECT_EQ(cookieSummary(1, "work"), "1 cookie · work");
    EXPECT_EQ(cookieDeletionTitle(1), "delete 1 cookies?");
    EXPECT_EQ(cookieDeletionMessage("work"),
              "This can sign you out of websites in work. It cannot be undone.");
    WebsiteCookie flagged = cookie("a.test", "n", "/p");
    EXPECT_EQ(cookieDetail(flagged), "/p");
    flagged.secure = flagged.httpOnly = true;
    EXPECT_EQ(cookieDetail(flagged), "/p · secure · HTTP only");
    // Dots at both ends come off, because the leading dot of a cookie domain has no place in a
    // host name.
    EXPECT_EQ(cookieDomainIconAddress(".shop.test."), "https://shop.test");
}

// A change in any one field makes another source. The query is compared with its case, although
// matching ignores case, so going from "q" to "Q" counts as a change.
TEST(CookieList, FilterSourcesDifferInEachField) {
    using Source = CookieManagerModel::FilterSource;
    Uuid profile = Uuid::make();
    Source source{profile, 3, "q"};
    EXPECT_EQ(source, (Source{profile, 3, "q"}));
    EXPECT_NE(source, (Source{Uuid::make(), 3, "q"}));
    EXPECT_NE(source, (Source{profile, 4, "q"}));
    EXPECT_NE(source, (Source{profile, 3, "Q"}));
}

class CookieManager : public WindowTest {
protected:
    // The cast is unchecked and holds only while the fixture's runtimes hand out
    // FakeWebsiteDataStore.
    FakeWebsiteDataStore& store(const Uuid& profile) {
        return static_cast<FakeWebsiteDataStore&>(*runtime(profile).dataStore());
    }
    void SetUp() override {
        // Three spellings of one shop domain, plain, dotted and upper-case, let the tests tell
        // apart sorting, which keeps them separate, and deletion, which ignores case.
        store(first).cookies = {cookie("shop.test", "session"), cookie(".shop.test", "id"),
                                cookie("SHOP.test", "upper"), cookie("news.test", "n")};
        store(second).cookies = {cookie("second.test", "s")};
    }
    // Settles before returning, so the caller starts with loaded, fresh rows.
    std::unique_ptr<CookieManagerModel> open() {
        auto model = std::make_unique<CookieManagerModel>(*window);
        env.settle();
        return model;
    }
};

TEST_F(CookieManager, LoadsSortsAndFiltersOffTheMainThread) {
    CookieManagerModel model(*window);
    EXPECT_TRUE(model.loading());
    EXPECT_TRUE(model.isStale());
    // Running the main queue alone is not enough to finish a load, which shows that the sort does
    // not happen there.
    env.mainQueue.runUntilIdle();  // the sort waits for its worker
    EXPECT_TRUE(model.loading());
    env.settle();
    EXPECT_FALSE(model.isStale());
    EXPECT_EQ(model.snapshot().cookies().size(), 4u);
    EXPECT_EQ(rowIDs(model.items()),
              (std::vector<std::string>{".shop.test (1)", "id", "SHOP.test (1)", "upper", "news.test (1)",
                                        "n", "shop.test (1)", "session"}));
    model.setQuery("news");
    EXPECT_TRUE(model.isStale());
    // Four domains with one cookie each make 4 headers and 4 cookie rows.
    EXPECT_EQ(model.items().size(), 8u);  // the old rows stay until the pass commits
    env.settle();
    EXPECT_EQ(rowIDs(model.items()), (std::vector<std::string>{"news.test (1)", "n"}));
}

// Three queries are set with no settling between them, so the earlier passes may still be under
// way when the last begins. Six rows, 3 headers and 3 cookies, can only come from "shop"; "ne"
// would give two.
TEST_F(CookieManager, ASupersededPassIsDropped) {
    auto model = open();
    model->setQuery("n");
    model->setQuery("ne");
    model->setQuery("shop");
    env.settle();
    EXPECT_FALSE(model->isStale());
    EXPECT_EQ(model->items().size(), 6u);
    EXPECT_EQ(model->query(), "shop");
}

TEST_F(CookieManager, TheSelectionKeepsOnlyListedCookies) {
    auto model = open();
    model->selectAll();
    EXPECT_EQ(model->selectedCookies().size(), 4u);
    model->setQuery("shop");
    env.settle();
    EXPECT_EQ(model->selectedCookies().size(), 3u);
    // With false the click replaces the selection; with true it toggles one cookie. Adding the
    // second and then toggling the first off leaves just the second.
    model->select(model->visibleCookies()[0], false);
    EXPECT_EQ(model->selectedCookies(), std::set<std::string>{cookieKey(model->visibleCookies()[0])});
    model->select(model->visibleCookies()[1], true);
    model->select(model->visibleCookies()[0], true);
    EXPECT_EQ(model->selectedCookies(), std::set<std::string>{cookieKey(model->visibleCookies()[1])});
}

TEST_F(CookieManager, DeletingADomainTakesItsHiddenCookiesAndIgnoresCaseButNotTheDot) {
    auto model = open();
    model->setQuery("upper");
    env.settle();
    // The query shows only "upper", yet "session" under shop.test is taken too, since the request
    // looks through the whole snapshot. The cookie of .shop.test stays: the leading dot is part of
    // the domain.
    model->deleteDomain("shop.TEST");
    ASSERT_TRUE(model->confirmDeletion());
    std::vector<std::string> names;
    for (const auto& c : model->deletionCookies()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"upper", "session"}));
    EXPECT_EQ(model->deletionProfileName(), app.profile(first)->name);

    model->performDeletion();
    // Both marks are set before any queued work runs, so no other operation can find the profile
    // idle in between.
    EXPECT_TRUE(model->deleting());
    EXPECT_TRUE(app.busyProfileIDs->count(first));
    EXPECT_TRUE(model->selectedCookies().empty());
    env.settle();
    EXPECT_FALSE(model->deleting());
    EXPECT_FALSE(app.busyProfileIDs->count(first));
    EXPECT_EQ(store(first).deletedCookies.size(), 2u);
    model->setQuery("");
    env.settle();
    EXPECT_EQ(model->snapshot().cookies().size(), 2u);  // reloaded
}

// A request is dropped, not queued: after stale rows or a busy profile it has to be made again. A
// domain without cookies opens no confirmation either.
TEST_F(CookieManager, RequestsWaitForFreshRowsAndAnIdleProfile) {
    auto model = open();
    model->setQuery("x");
    model->deleteDomain("news.test");  // stale rows
    EXPECT_FALSE(model->confirmDeletion());
    env.settle();
    app.busyProfileIDs.modify([&](auto& busy) { busy.insert(first); });
    model->deleteDomain("news.test");
    EXPECT_FALSE(model->confirmDeletion());
    app.busyProfileIDs.modify([&](auto& busy) { busy.erase(first); });
    model->deleteDomain("nowhere.test");
    EXPECT_FALSE(model->confirmDeletion());
    model->deleteDomain("news.test");
    EXPECT_TRUE(model->confirmDeletion());
    // Another operation began after the dialog opened.
    app.busyProfileIDs.modify([&](auto& busy) { busy.insert(first); });
    // The busy mark is tested again at this step, as the dialog may have been open for a while,
    // and nothing reaches the store.
    model->performDeletion();
    EXPECT_FALSE(model->deleting());
    EXPECT_TRUE(store(first).deletedCookies.empty());
}

TEST_F(CookieManager, SwitchingProfileForgetsThePendingDeletionAndADeletionRunFinishesOnItsProfile) {
    auto model = open();
    model->deleteDomain("news.test");
    ASSERT_TRUE(model->confirmDeletion());
    window->selectedProfileID = second;
    // The pending deletion goes at once, before the other profile's cookies are loaded, so a
    // confirmation can never apply to the wrong profile.
    EXPECT_FALSE(model->confirmDeletion());
    EXPECT_TRUE(model->deletionCookies().empty());
    env.settle();
    EXPECT_EQ(rowIDs(model->items()), (std::vector<std::string>{"second.test (1)", "s"}));

    window->selectedProfileID = first;
    env.settle();
    model->deleteDomain("news.test");
    // Holding keeps the store's answer back until releaseAll(), which leaves time to switch
    // profiles in the middle of the deletion.
    store(first).holding = true;
    model->performDeletion();
    window->selectedProfileID = second;
    env.settle();
    // The mark belongs to the profile being deleted from, not to the one the window shows.
    EXPECT_TRUE(app.busyProfileIDs->count(first));
    store(first).releaseAll();
    env.settle();
    EXPECT_FALSE(app.busyProfileIDs->count(first));
    EXPECT_FALSE(model->deleting());
    EXPECT_EQ(store(first).deletedCookies.size(), 1u);
    // The end of the deletion on the first profile must not put that profile's rows into a window
    // now showing the second.
    EXPECT_EQ(rowIDs(model->items()), (std::vector<std::string>{"second.test (1)", "s"}));
}

}  // namespace
}  // namespace mirl::test
