/*
 * Checks how running downloads are summed into one progress figure, how that figure is worded, and
 * how it is kept per profile. Items backed by scripted transfers go into
 * DownloadProgressSummary::of or DownloadProgressState::update as raw pointers, while the shared
 * pointers in the test keep them alive.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadProgress.h"
#include "support/FakeDownloads.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// Sets both sources a summary can draw on: the transfer's byte counts and the item's own fraction.
// A total of zero or less means no known size, and the fraction stays 0 rather than being divided.
std::shared_ptr<DownloadItem> running(const Uuid& profile, std::int64_t done, std::int64_t total) {
    auto item = std::make_shared<DownloadItem>(Uuid::make(), profile, Uuid::make(), Date{});
    auto transfer = std::make_shared<ScriptedTransfer>();
    transfer->received = done;
    transfer->expected = total;
    item->download = transfer;
    item->fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
    return item;
}

}  // namespace

// Bytes are added up before dividing: (50 + 0) / (100 + 300) is 0.125, where averaging the two
// fractions would give 0.25.
TEST(DownloadProgressSummary, WeighsByBytesWhereSizesAreKnown) {
    const Uuid profile = Uuid::make();
    auto a = running(profile, 50, 100), b = running(profile, 0, 300);
    auto summary = DownloadProgressSummary::of({a.get(), b.get()});
    EXPECT_EQ(summary.count, 2);
    EXPECT_DOUBLE_EQ(summary.fraction, 0.125);
    EXPECT_FALSE(summary.indeterminate);

    auto starting = std::make_shared<DownloadItem>(Uuid::make(), profile, Uuid::make(), Date{});
    // With no transfer attached, this item adds to the count and makes the sum indeterminate, but
    // leaves the fraction at 50/100.
    starting->starting = true;
    auto mixed = DownloadProgressSummary::of({starting.get(), a.get()});
    EXPECT_TRUE(mixed.indeterminate);
    EXPECT_EQ(mixed.count, 2);
    EXPECT_DOUBLE_EQ(mixed.fraction, 0.5);

    auto unsized = running(profile, 40, -1);
    unsized->fraction = 0.3;
    auto guess = DownloadProgressSummary::of({unsized.get()});
    EXPECT_TRUE(guess.indeterminate);
    EXPECT_DOUBLE_EQ(guess.fraction, 0.3);
    // More bytes than announced would give 5, so the result is capped at 1.
    auto over = running(profile, 500, 100);
    EXPECT_DOUBLE_EQ(DownloadProgressSummary::of({over.get()}).fraction, 1);
    EXPECT_EQ(DownloadProgressSummary::of({}), DownloadProgressSummary{});
}

// The percentage is cut, not rounded: 0.426 reads as 42%. The inner parentheses keep the macro
// from splitting the braces at their commas.
TEST(DownloadProgressSummary, SpokenAndLauncherForms) {
    EXPECT_EQ((DownloadProgressSummary{2, 0.426, false}).accessibilityText(), "2 downloads, 42%");
    EXPECT_EQ((DownloadProgressSummary{1, 0.2, true}).accessibilityText(), "1 download in progress");
    EXPECT_EQ(DownloadProgressSummary{}.accessibilityText(), "");
    EXPECT_EQ((DownloadProgressSummary{1, 0.4, false}).launcherProgress(), (LauncherProgress{0.4, true, 1, false}));
    EXPECT_EQ((DownloadProgressSummary{3, 0.1, true}).launcherProgress(), (LauncherProgress{0.1, true, 3, true}));
    EXPECT_EQ(DownloadProgressSummary{}.launcherProgress(), LauncherProgress{});
}

TEST(DownloadProgressState, KeepsOneSummaryPerProfileAndPublishesOnlyChanges) {
    const Uuid mine = Uuid::make(), theirs = Uuid::make();
    auto a = running(mine, 10, 100), b = running(theirs, 5, 10);
    DownloadProgressState state;
    int published = 0;
    state.changed.connect([&] { ++published; });
    state.update({a.get(), b.get()});
    EXPECT_EQ(published, 1);
    EXPECT_EQ(state.summary(mine), (DownloadProgressSummary{1, 0.1, false}));
    EXPECT_EQ(state.summary(theirs).fraction, 0.5);
    state.update({a.get(), b.get()});
    EXPECT_EQ(published, 1);
    // An update replaces the whole set, so a profile missing from the list loses its summary and
    // reads as the default one.
    state.update({a.get()});
    EXPECT_EQ(published, 2);
    EXPECT_EQ(state.summary(theirs), DownloadProgressSummary{});
    EXPECT_EQ(state.profiles().size(), 1u);
}
