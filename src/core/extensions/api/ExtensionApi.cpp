/*
 * Routes an extension's API call to the handler registered for the part of its name before the
 * dot. find picks the handler, and dispatch checks the caller's kind and then its permission
 * before perform runs. What perform throws becomes a rejection, so the caller still gets an
 * answer.
 */
#include "core/extensions/api/ExtensionApi.h"

#include <algorithm>
#include <stdexcept>

#include "core/model/InstalledExtension.h"

namespace mirl {

std::string unsupportedCall(const std::string& api) { return "unsupported extension API: " + api; }

bool holdsApiPermission(const InstalledExtension& record, std::string_view permission) {
    return std::find(record.permissions.begin(), record.permissions.end(), permission) !=
           record.permissions.end();
}

void ExtensionApiTable::add(std::unique_ptr<ExtensionApiNamespace> handler) {
    std::string name(handler->name());
    if (handlers_.count(name)) throw std::logic_error("two handlers for the namespace " + name);
    handlers_.emplace(std::move(name), std::move(handler));
}

ExtensionApiNamespace* ExtensionApiTable::find(std::string_view api) const {
    auto dot = api.find('.');
    // A name without a dot names no namespace: "downloads.search" looks up "downloads", while
    // "downloads" alone finds nothing.
    if (dot == std::string_view::npos) return nullptr;
    auto found = handlers_.find(api.substr(0, dot));
    return found == handlers_.end() || !found->second->takes(api) ? nullptr : found->second.get();
}

bool ExtensionApiTable::dispatch(const ExtensionApiRequest& request, const ExtensionApiReply& reply) const {
    auto* handler = find(request.call.api);
    if (!handler) return false;
    if (request.source.contentScript && !handler->reachesContentScripts()) {
        reply(ExtensionApiAnswer::reject(unsupportedCall(request.call.api)));
        return true;
    }
    if (auto permission = handler->permission();
        !permission.empty() && !holdsApiPermission(request.record, permission)) {
        reply(
            ExtensionApiAnswer::reject("The extension has no “" + std::string(permission) + "” permission."));
        return true;
    }
    try {
        // The catch covers what is thrown before perform returns; a handler that answers later has
        // to report its failures through the reply itself.
        handler->perform(request, reply);
    } catch (const std::exception& error) {
        // ExtensionCallError's documented texts, and what a store refused.
        reply(ExtensionApiAnswer::reject(error.what()));
    }
    return true;
}

}  // namespace mirl
