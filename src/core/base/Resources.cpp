#include "core/base/Resources.h"

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "core/base/GLibHandle.h"

extern "C" void mirl_register_resource(void);

namespace mirl {

std::optional<std::string> resourceBytes(std::string_view path) {
    // The bundle is compiled in with manual registration: it has no GResource until registered.
    static const bool registered = (mirl_register_resource(), true);
    (void)registered;
    std::string full = "/app/quorvel/mirl/" + std::string(path);
    // Looked up among all registered bundles, under GLib's lock: while another thread (the
    // toolkit's icon loading) registers the pending bundles, asking for ours alone gives null.
    GLibHandle<GBytes, g_bytes_unref> bytes(
        g_resources_lookup_data(full.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

const std::string& pageScript(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> scripts;
    std::lock_guard guard(mutex);
    if (auto it = scripts.find(name); it != scripts.end()) return it->second;
    auto bytes = resourceBytes("scripts/" + std::string(name));
    if (!bytes) throw std::logic_error("no page script " + std::string(name));
    return scripts.emplace(std::string(name), std::move(*bytes)).first->second;
}

}  // namespace mirl
