// A "userscripts.json" from disk: loaded or refused with an error, and a loaded store holds at
// most its limits of registrations and worlds, each registration in its normalized form.
#include <unistd.h>

#include <fstream>

#include "FuzzSupport.h"
#include "core/extensions/UserScriptRegistrations.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path root = [] {
        auto folder =
            std::filesystem::temp_directory_path() / ("userscripts-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "runtime");
        return folder;
    }();
    {
        std::ofstream out(root / userScriptsFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    UserScriptRegistrations store(root, {});
    try {
        store.load();
    } catch (const std::exception&) {
        return 0;
    }
    fuzz::require(store.scripts().size() <= UserScriptRegistrations::mostRegistrations);
    fuzz::require(store.configurations().size() <= UserScriptRegistrations::mostWorlds);
    for (const auto& script : store.scripts()) {
        fuzz::require(script.isObject() && stringMember(script, "id") && stringMember(script, "runAt"));
        fuzz::require(store.validatedScript(script) == script);
    }
    return 0;
}
