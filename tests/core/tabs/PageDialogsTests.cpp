#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tabs/PageDialogs.h"

using namespace mirl;
using DialogKind = SiteJavaScriptDialog::Kind;

TEST(PageDialogsTest, TitlesAndOriginLines) {
    struct Case {
        DialogKind kind;
        std::optional<DialogFrame> frame;
        const char* title;
        const char* originLine;
    };
    const Case cases[] = {
        {DialogKind::alert, DialogFrame{"https://a.test", true}, "a.test says", "website · https://a.test"},
        {DialogKind::alert, DialogFrame{"https://a.test:443", true}, "a.test says", "website · https://a.test"},
        {DialogKind::confirm, DialogFrame{"http://b.test:8080", false}, "b.test asks",
         "embedded website · http://b.test:8080"},
        {DialogKind::prompt, DialogFrame{"http://b.test:80", true}, "b.test asks", "website · http://b.test"},
        {DialogKind::alert, DialogFrame{"http://b.test:443", true}, "b.test says", "website · http://b.test:443"},
        {DialogKind::alert, DialogFrame{"file://", true}, "local file says", "website · local file"},
        {DialogKind::alert, DialogFrame{"null", false}, "embedded page says",
         "embedded website · embedded page · unknown origin"},
        {DialogKind::alert, DialogFrame{"http://[::1]:8000", true}, "[::1] says", "website · http://[::1]:8000"},
        // A frame the browser could not identify never poses as the site.
        {DialogKind::confirm, std::nullopt, "embedded page asks",
         "embedded website · embedded page · unknown origin"},
    };
    for (const auto& c : cases) {
        auto dialog = makeSiteJavaScriptDialog(c.kind, "hello", c.frame, std::nullopt, false);
        EXPECT_EQ(dialog.title, c.title) << c.originLine;
        EXPECT_EQ(dialog.originLine, c.originLine);
        EXPECT_EQ(dialog.secondButton.has_value(), c.kind != DialogKind::alert);
    }
}

TEST(PageDialogsTest, MessagesAreCutAndPromptsStartWithTheirText) {
    auto longAlert = makeSiteJavaScriptDialog(DialogKind::alert, std::string(2500, 'm'),
                                              DialogFrame{"https://a.test", true}, std::nullopt, false);
    EXPECT_EQ(longAlert.message.size(), 2000u);
    auto prompt = makeSiteJavaScriptDialog(DialogKind::prompt, "name?", DialogFrame{"https://a.test", true},
                                           std::nullopt, true);
    EXPECT_EQ(prompt.defaultText, "");
    EXPECT_EQ(prompt.fieldPlaceholder, "your response");
    EXPECT_EQ(prompt.fieldAccessibilityLabel, "your response to a.test");
    EXPECT_EQ(prompt.originAccessibilityLabel, "requesting website: https://a.test");
    EXPECT_TRUE(prompt.privateStyle);
    EXPECT_EQ(prompt.windowTitle, "website prompt");
}

TEST(PageDialogsTest, LeavePageQuestions) {
    struct Case {
        LeaveReason reason;
        const char* title;
        const char* button;
    };
    const Case cases[] = {
        {LeaveReason::close, "close this tab?", "close tab"},
        {LeaveReason::reload, "reload this page?", "reload"},
        {LeaveReason::navigate, "leave this page?", "leave page"},
    };
    for (const auto& c : cases) {
        auto dialog = makeLeavePageDialog(c.reason, DialogFrame{"https://a.test", true}, false);
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.firstButton, c.button);
        EXPECT_EQ(dialog.secondButton, "keep page open");
        EXPECT_TRUE(dialog.secondButtonIsEscape);
        EXPECT_TRUE(dialog.destructive);
        EXPECT_EQ(dialog.message, "changes on this page may not be saved.");
    }
}

TEST(PageDialogsTest, APagesMainFrameIsItsAddressesOrigin) {
    struct Case {
        const char* address;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/form?x=1", "http://127.0.0.1:8080"},
        {"HTTPS://Example.COM/a", "https://example.com"},
        {"https://example.com:443/", "https://example.com:443"},
        {"file:///home/me/page.html", "file://"},
        {"about:blank", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto frame = pageMainFrame(c.address);
        EXPECT_EQ(frame ? std::optional<std::string>(frame->origin) : std::nullopt, c.origin) << c.address;
        if (frame) {
            EXPECT_TRUE(frame->mainFrame) << c.address;
        }
    }
    // The question then names the site, its default port left out.
    auto dialog = makeLeavePageDialog(LeaveReason::navigate, pageMainFrame("https://example.com:443/"), false);
    EXPECT_EQ(dialog.originLine, "website · https://example.com");
    dialog = makeLeavePageDialog(LeaveReason::navigate, pageMainFrame("http://127.0.0.1:8080/"), false);
    EXPECT_EQ(dialog.originLine, "website · http://127.0.0.1:8080");
}

TEST(PageDialogsTest, ARequestIsCurrentOnlyWhileEverythingHolds) {
    DialogCurrency all{true, true, true, false, true, true, true, true};
    EXPECT_TRUE(isDialogRequestCurrent(all));
    bool DialogCurrency::*required[] = {
        &DialogCurrency::tabAlive,       &DialogCurrency::windowAlive, &DialogCurrency::requestingPageAlive,
        &DialogCurrency::sameNavigation, &DialogCurrency::samePage,    &DialogCurrency::profileShown,
        &DialogCurrency::selected};
    for (auto field : required) {
        auto facts = all;
        facts.*field = false;
        EXPECT_FALSE(isDialogRequestCurrent(facts));
    }
    auto disposed = all;
    disposed.disposed = true;
    EXPECT_FALSE(isDialogRequestCurrent(disposed));
    // The sign-in sheet does not follow the page.
    auto otherPage = all;
    otherPage.samePage = false;
    otherPage.requestingPageAlive = false;
    EXPECT_TRUE(isDialogRequestCurrent(otherPage, false));
    EXPECT_EQ(finalSheetResponse(sheetResponse::first, false), sheetResponse::abort);
    EXPECT_EQ(finalSheetResponse(sheetResponse::second, true), sheetResponse::second);
}

TEST(PageDialogsTest, TheSheetQueueShowsOneAtATimeAndCancelsTheRestWithTheWindow) {
    std::vector<std::string> events;
    SheetQueue::Done firstDone;
    {
        SheetQueue queue;
        queue.enqueue(
            [&](SheetQueue::Done done) {
                events.push_back("first");
                firstDone = done;
            },
            [&] { events.push_back("first cancelled"); });
        queue.enqueue([&](SheetQueue::Done done) { events.push_back("second"), done(); },
                      [&] { events.push_back("second cancelled"); });
        queue.enqueue([&](SheetQueue::Done) { events.push_back("third"); },
                      [&] { events.push_back("third cancelled"); });
        EXPECT_EQ(events, std::vector<std::string>{"first"});
        firstDone();
        // A second call of a turn's `done` ends nothing more.
        firstDone();
        EXPECT_EQ(events, (std::vector<std::string>{"first", "second", "third"}));
        queue.enqueue([&](SheetQueue::Done) { events.push_back("fourth"); },
                      [&] { events.push_back("fourth cancelled"); });
    }
    EXPECT_EQ(events.back(), "fourth cancelled");
    // The queue is gone: a late `done` is harmless.
    firstDone();
}

TEST(PageDialogsTest, AForwardingQueueHandsEveryRequestToTheWindowsQueue) {
    std::vector<std::pair<SheetQueue::Start, std::function<void()>>> handed;
    SheetQueue queue([&](SheetQueue::Start start, std::function<void()> cancel) {
        handed.emplace_back(std::move(start), std::move(cancel));
    });
    std::vector<std::string> events;
    queue.enqueue([&](SheetQueue::Done) { events.push_back("first"); }, [&] { events.push_back("first cancelled"); });
    queue.enqueue([&](SheetQueue::Done) { events.push_back("second"); }, [&] { events.push_back("second cancelled"); });
    // Nothing waits here: the other queue decides when each starts.
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(queue.waiting(), 0u);
    handed[1].second();
    handed[0].first([] {});
    EXPECT_EQ(events, (std::vector<std::string>{"second cancelled", "first"}));
    // A closed window's queue refuses at once.
    queue.cancelAll();
    queue.enqueue([&](SheetQueue::Done) { events.push_back("late"); }, [&] { events.push_back("late cancelled"); });
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_EQ(events.back(), "late cancelled");
}
