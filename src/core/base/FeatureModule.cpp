/*
 * Loads feature modules on demand and remembers each one's table by name, so later calls skip the
 * loader.
 */
#include "core/base/FeatureModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "core/base/ProgramFolders.h"

namespace mirl {

const void* loadFeatureModule(const std::string& name, const std::string& feature) {
    static std::mutex lock;
    static std::map<std::string, const void*> loaded;
    // Held through the load as well, so two threads asking for the same module load it once; a
    // module's own initializers must not call back in here.
    std::lock_guard guard(lock);
    if (auto known = loaded.find(name); known != loaded.end()) return known->second;
    const std::filesystem::path& folder = runningProgramFolders().modules;
    const std::string file = (folder / ("libmirl-" + name + ".so")).string();
    // Kept loaded for the rest of the program: its functions may be running on any thread.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW, unresolved functions fail here rather than at their first call.
    if (!handle) {
        const char* reason = ::dlerror();
        throw FeatureUnavailable(feature + " isn’t available: " + (reason ? reason : file));
    }
    using TableFunction = const void* (*)();
    auto table = reinterpret_cast<TableFunction>(::dlsym(handle, "mirlModuleTable"));
    if (!table) throw FeatureUnavailable(feature + " isn’t available: " + file + " holds no table");
    // Only a success is remembered: after a throw, the next call tries again.
    return loaded[name] = table();
}

}  // namespace mirl
