// An extension's API call from a page's world: read or refused with an ExtensionCallError, and a
// read call names an API the browser knows with an argument list; the resource paths a page asks
// for never leave the extension's folder.
#include "FuzzSupport.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionResources.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    if (auto components = extensionResourceComponents(input))
        for (const auto& component : *components) {
            fuzz::require(!component.empty() && component != "." && component != "..");
            fuzz::require(component.find('/') == std::string::npos &&
                          component.find('\0') == std::string::npos);
        }
    try {
        auto call = decodeExtensionCall(input);
        fuzz::require(call.api.starts_with("runtime."));
        fuzz::require(call.args.isArray());
    } catch (const ExtensionCallError&) {
    }
    return 0;
}
