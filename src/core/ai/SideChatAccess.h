#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/passwords/PasswordSaving.h"

namespace mirl {

class AuthenticationContext;
class Desktop;

// The one lock in front of every window's side chat, while the user asks for it: the side chat
// shows once the user's own password was given, and locks again when the computer sleeps, the
// session goes to another user, the setting changes or an opening is called off while asking.
// Being unlocked lives in memory only: every start begins locked. Main thread.
class SideChatAccess {
public:
    static constexpr const char* reason = "unlock side chat in mirl";
    static constexpr const char* failureText = "couldn\u2019t unlock side chat. try again.";

    // `owner` asks for the password (none: every unlock fails with the text); `desktop` tells
    // when the computer sleeps or the session goes inactive.
    SideChatAccess(OwnerAuthentication* owner, Desktop* desktop, std::function<void()> onLock);
    explicit SideChatAccess(std::function<void()> onLock) : SideChatAccess(nullptr, nullptr, std::move(onLock)) {}
    ~SideChatAccess();
    SideChatAccess(const SideChatAccess&) = delete;
    SideChatAccess& operator=(const SideChatAccess&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<bool> unlocked{objectWillChange, false};
    Published<bool> authenticating{objectWillChange, false};
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};

    // Answers true when the side chat may show: at once when not `required` (the setting's value
    // at the call) or already unlocked; otherwise after the password prompt, which callers
    // arriving meanwhile share. Never fails: a cancelled or refused prompt answers false.
    void unlock(bool required, std::function<void(bool)> done);
    // Ends an unlocked period and a running prompt (whose answer is then dropped), then runs the
    // on-lock action, every time.
    void lock();

    const Uuid& generation() const { return generation_; }

private:
    void finish(const Uuid& generation, const OwnerAuthentication::Result& result);

    OwnerAuthentication* owner_;
    std::function<void()> onLock_;
    Uuid generation_ = Uuid::make();
    // The callers waiting for the prompt in progress; empty exactly while none runs.
    std::vector<std::function<void(bool)>> waiting_;
    std::shared_ptr<AuthenticationContext> context_;
    std::vector<sigc::connection> observers_;
    Lifetime<SideChatAccess> lifetime_{this};
};

}  // namespace mirl
