/*
 * Drives a tab's response decisions and download hand-off against a fake window, with the clock
 * moved by hand. Responses and downloads name the web page they come from, and the tests show that
 * the tab acts on those of its current page. A press stored in the tab's helper gives a later
 * download its click origin, provided the press is recent enough. What reaches the window is read
 * back from a recording list, so a download left to the engine shows up as a count that did not
 * grow.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadRequests.h"
#include "support/FakeDownloads.h"
#include "support/TabFixture.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

using FakeDownload = test::ScriptedTransfer;

// Keeps requests in arrival order, so `back()` is the latest one. The window holds a plain pointer
// to it.
struct RecordingRequests final : DownloadRequests {
    void registerDownload(DownloadRequest request) override { requests.push_back(std::move(request)); }
    std::vector<DownloadRequest> requests;
};

// The mixed-case type is deliberate: the tab is expected to keep it as "application/zip".
NavigationResponse unshowable(bool mainFrame) {
    return {200, {{"content-type", "Application/Zip"}}, "Application/Zip", false, mainFrame};
}

class BrowserTabDownloadsTest : public test::TabTest {};

}  // namespace

TEST_F(BrowserTabDownloadsTest, ResponsesOfTheTabsCurrentWebPageOnlyAreDecidedAndTheMainFramesTypeIsKept) {
    auto tab = openTab("https://example.com/");
    const WebPage* current = tab->existingWebView().get();
    test::FakeWebPage other;
    struct Case {
        const char* what;
        const WebPage* source;
        NavigationResponse response;
        NavigationPolicy policy;
        std::optional<std::string> documentMIMEType;
    };
    // The order matters, because all cases run on one tab and each starts from the type the last
    // one left. The style sheet in a sub-frame must leave "application/zip" standing, the typeless
    // main frame then clears it, and the foreign page must not bring it back.
    const Case cases[] = {
        {"a main frame's unshowable type", current, unshowable(true), NavigationPolicy::download, "application/zip"},
        {"a sub-frame's leaves the document's type", current, {200, {}, "text/css", true, false},
         NavigationPolicy::allow, "application/zip"},
        {"a main frame without a type", current, {200, {}, std::nullopt, false, true}, NavigationPolicy::allow,
         std::nullopt},
        {"another page's", &other, unshowable(true), NavigationPolicy::cancel, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tab->decideResponsePolicy(c.source, c.response), c.policy) << c.what;
        EXPECT_EQ(tab->documentMIMEType, c.documentMIMEType) << c.what;
    }
    // The web page pointer still matches here; showing a built-in page is enough to turn the same
    // response from download into cancel.
    tab->page = BrowserPage::history;
    EXPECT_EQ(tab->decideResponsePolicy(current, unshowable(true)), NavigationPolicy::cancel);
}

TEST_F(BrowserTabDownloadsTest, ADownloadGoesToTheWindowsListWithAPressOfAtMostEightSecondsAgo) {
    RecordingRequests requests;
    host.downloads = &requests;
    auto tab = openTab("https://example.com/");
    const WebPage* current = tab->existingWebView().get();
    struct Case {
        std::chrono::milliseconds sincePress;
        bool clickOrigin;
    };
    // The limit includes its end: a press exactly 8000ms old still counts, one of 8500ms does not.
    // Every round presses anew, so ages do not add up.
    const Case cases[] = {{0ms, true}, {8000ms, true}, {8500ms, false}};
    for (const auto& c : cases) {
        tab->pagePressed(3, 4);
        clock.advance(c.sincePress);
        tab->pageStartedDownload(current, std::make_shared<FakeDownload>());
        ASSERT_FALSE(requests.requests.empty());
        const auto& request = requests.requests.back();
        EXPECT_EQ(request.clickOrigin.has_value(), c.clickOrigin) << c.sincePress.count();
        EXPECT_EQ(request.profileID, profileID);
        EXPECT_EQ(request.ownerWindowID, host.windowID());
        EXPECT_EQ(request.sourceWebView.lock(), tab->existingWebView());
        // The tab keeps its press.
        EXPECT_TRUE(TabDownloads::of(*tab)->clickOrigin);
    }
    // A press in the future (the clock went back) is no origin.
    TabDownloads::of(*tab)->clickOrigin = DownloadClickOrigin{1, 2, clock.monotonic() + 1s};
    tab->pageStartedDownload(current, std::make_shared<FakeDownload>());
    EXPECT_FALSE(requests.requests.back().clickOrigin);

    // Another page's download, and one of a tab gone from its window or disposed, stay the engine's.
    std::size_t count = requests.requests.size();
    test::FakeWebPage other;
    tab->pageStartedDownload(&other, std::make_shared<FakeDownload>());
    // Membership is taken away and given back so that the disposed case below is refused for its
    // own reason.
    host.members.erase(tab.get());
    tab->pageStartedDownload(current, std::make_shared<FakeDownload>());
    host.members.insert(tab.get());
    tab->dispose();
    tab->pageStartedDownload(current, std::make_shared<FakeDownload>());
    EXPECT_EQ(requests.requests.size(), count);
}

TEST_F(BrowserTabDownloadsTest, APageTheTabOpensCarriesItsPressOnAndAnotherKindOfHelperIsKeptBeside) {
    auto opener = openTab("https://example.com/");
    auto opened = openTab("https://example.org/");
    opener->pagePressed(7, 8);
    ASSERT_TRUE(TabDownloads::of(*opener));
    TabDownloads::of(*opener)->openedTab(*opened);
    EXPECT_EQ(TabDownloads::of(*opened)->clickOrigin, TabDownloads::of(*opener)->clickOrigin);

    // One helper of a kind: attaching another answers the tab's one.
    auto& again = TabDownloads::attach(*opener, clock, host);
    EXPECT_EQ(&again, TabDownloads::of(*opener));
    // The clock has not moved since the press, so its present time equals the press time.
    EXPECT_EQ(again.clickOrigin, (DownloadClickOrigin{7, 8, clock.monotonic()}));
}

TEST_F(BrowserTabDownloadsTest, WithoutADownloadListTheDownloadStaysTheEngines) {
    auto tab = openTab("https://example.com/");
    auto download = std::make_shared<FakeDownload>();
    // A second pointer to the same transfer, compared after the call to show that a refused
    // download is left in the caller's hands.
    std::shared_ptr<DownloadTransfer> handed = download;
    EXPECT_FALSE(TabDownloads::of(*tab)->pageStartedDownload(tab->existingWebView().get(), handed));
    EXPECT_EQ(handed, download);
}
