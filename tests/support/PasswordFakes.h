#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/base/Uuid.h"
#include "core/passwords/ConcealedCopy.h"
#include "core/passwords/PasswordOffer.h"
#include "core/passwords/PasswordVault.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryLoginKeyring.h"

namespace mirl::test {

// The clipboard as the password manager sees it: what was written, and whether someone copied
// since.
class RecordingPasswordClipboard : public PasswordClipboard {
public:
    std::optional<std::string> text;
    bool ours = false;
    void writeConcealed(const std::string& value) override {
        text = value;
        ours = true;
    }
    bool holdsWrittenText() override { return ours; }
    void clear() override {
        text.reset();
        ours = false;
    }
    // Another program copies something.
    void copyElsewhere(const std::string& value) {
        text = value;
        ours = false;
    }
};

// A login offered for saving in `profileID`.
inline PasswordOffer passwordOffer(const Uuid& profileID, std::string origin, std::string username,
                                   std::string password = "pw", std::string title = "",
                                   std::string notes = "") {
    PasswordOffer offer;
    offer.profileID = profileID;
    offer.origin = std::move(origin);
    offer.username = std::move(username);
    offer.password = std::move(password);
    offer.title = std::move(title);
    offer.notes = std::move(notes);
    return offer;
}

// A password vault over `Keyring` on queues the test runs by hand.
template <class Keyring = MemoryLoginKeyring>
struct ManualQueuesPasswordVault {
    ManualClock clock;
    ManualMainQueue mainQueue{clock};
    ManualBackgroundQueue background;
    Keyring keyring;
    PasswordVault vault{keyring, background, mainQueue};

    // Runs both queues until neither has work left.
    void settle() {
        do mainQueue.runUntilIdle();
        while (background.runAll() > 0);
    }
};

}  // namespace mirl::test
