#include "core/base/Resources.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/base/GLibHandle.h"

extern "C" void mirl_register_resource(void);

namespace mirl {

namespace {

// Copies this large are taken of lists read once (the blocker's shipped domains, 1.7 MB).
constexpr gsize releasedSize = 256 * 1024;

// Lets go of the program file's pages under a resource just copied out, so that the program
// does not keep both: the kernel reads them again from its cache when one is touched. Only for
// data inside the program's own read-only image; a resource the bundle keeps elsewhere (in
// memory it allocated) is left alone.
void releasePages(const char* data, gsize size) {
    Dl_info inData{}, inProgram{};
    if (!::dladdr(data, &inData) || !::dladdr(reinterpret_cast<const void*>(&releasePages), &inProgram) ||
        inData.dli_fbase != inProgram.dli_fbase)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace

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
    std::string copy(data, size);
    if (size >= releasedSize) releasePages(data, size);
    return copy;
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
