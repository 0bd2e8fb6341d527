#include "support/MainLoop.h"

#include <glib.h>

namespace mirl::test {

bool runMainLoopUntil(const std::function<bool()>& done, double limitSeconds) {
    bool expired = false;
    guint limit = g_timeout_add(static_cast<guint>(limitSeconds * 1000), [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    // The answer is the one that ended the wait: asking again could read a later state (a
    // condition on the X server can change between two questions) and report a met condition as
    // never met.
    bool met = false;
    while (!(met = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(limit);
    return met;
}

}  // namespace mirl::test
