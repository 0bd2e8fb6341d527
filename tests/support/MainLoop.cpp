#include "support/MainLoop.h"

#include <glib.h>

namespace mirl::test {

bool runMainLoopUntil(const std::function<bool()>& done, double limitSeconds) {
    bool expired = false;
    guint limit = g_timeout_add(static_cast<guint>(limitSeconds * 1000), [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(limit);
    return done();
}

}  // namespace mirl::test
