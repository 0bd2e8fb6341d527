#include "core/base/Resources.h"

#include <gio/gio.h>

extern "C" GResource* mirl_get_resource(void);
extern "C" void mirl_register_resource(void);

namespace mirl {

std::optional<std::string> resourceBytes(std::string_view path) {
    // The bundle is compiled in with manual registration: it has no GResource until registered.
    static const bool registered = (mirl_register_resource(), true);
    (void)registered;
    std::string full = "/app/quorvel/mirl/" + std::string(path);
    GBytes* bytes =
        g_resource_lookup_data(mirl_get_resource(), full.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data, size);
    g_bytes_unref(bytes);
    return out;
}

}  // namespace mirl
