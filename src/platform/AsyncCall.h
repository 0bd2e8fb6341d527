#pragma once

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "core/base/Lifetime.h"

namespace mirl {

// One asynchronous GIO or WebKit call. `start(callback, data)` passes the two on to the call's
// C function; `finish(source, result)` runs once when the call ends, and is freed with it.
template <class Start, class Finish>
void startAsyncCall(Start&& start, Finish finish) {
    struct Call {
        Finish finish;
        static void ready(GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            call->finish(source, result);
        }
    };
    start(&Call::ready, static_cast<gpointer>(new Call{std::move(finish)}));
}

// The same for a call an owner waits for: `finish(owner, source, result)` runs only while the
// owner's lifetime lasts; the end of a call that outlived its owner is dropped unread.
template <class Owner, class Start, class Finish>
void startAsyncCall(const Lifetime<Owner>& lifetime, Start&& start, Finish finish) {
    startAsyncCall(std::forward<Start>(start), lifetime.guard(std::move(finish)));
}

}  // namespace mirl
