/*
 * Fills an in-memory keyring with logins, unlocks a password manager over it and times its search
 * as a query grows letter by letter. Filling and unlocking come before the timed loop, so the
 * measured work is setting the search text and asking for the visible entries.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/passwords/PasswordManager.h"
#include "support/FakePasswordSaving.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryLoginKeyring.h"

namespace {

using namespace mirl;

// Typing a search into the passwords pane over 5,000 saved logins; the goal is under 5 ms a
// keystroke.
void BM_PasswordSearchKeystroke(benchmark::State& state) {
    test::ManualClock clock;
    test::ManualMainQueue mainQueue{clock};
    test::ManualBackgroundQueue background;
    background.runsAtOnce = true;
    test::MemoryLoginKeyring keyring;
    PasswordVault vault{keyring, background, mainQueue};
    test::HeldOwnerCheck owner;
    const Uuid profile = Uuid::make();
    for (int i = 0; i < 5000; ++i) {
        PasswordOffer login;
        login.profileID = profile;
        login.origin = "https://accounts.site" + std::to_string(i) + ".example";
        login.username = (i % 7 == 0 ? "Jörg." : "user") + std::to_string(i) + "@example.com";
        login.password = "pw";
        login.title = i % 3 == 0 ? "Café " + std::to_string(i) : "";
        PasswordVault::write(keyring, login, false);
    }
    PasswordManager manager({vault, owner, mainQueue, background, nullptr, {}}, profile, false);
    manager.unlock();
    // The order matters: the unlock, the owner's answer, then the main queue run until idle, and
    // only after that are the entries counted.
    owner.answer(OwnerAuthentication::Outcome::success);
    mainQueue.runUntilIdle();
    if (manager.entries->size() != 5000) state.SkipWithError("the logins didn’t load");

    const std::string query = "cafe 12";
    std::size_t shown = 0;
    for (auto _ : state) {
        // One iteration searches for all seven prefixes, from "c" to "cafe 12", so it counts as
        // seven keystrokes below.
        for (std::size_t length = 1; length <= query.size(); ++length) {
            manager.search = query.substr(0, length);
            shown += manager.visibleEntries().size();
        }
    }
    benchmark::DoNotOptimize(shown);
    // A rate inverted is seconds per keystroke: 100 iterations are 700 keystrokes, and 1.4 s spent
    // on them gives 0.002.
    state.counters["seconds_per_keystroke"] = benchmark::Counter(
        static_cast<double>(state.iterations() * query.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PasswordSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
