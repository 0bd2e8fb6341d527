#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"
#include "core/base/Uuid.h"
#include "core/extensions/ExtensionCalls.h"

namespace mirl {

struct InstalledExtension;
struct Profile;

// One call of an extension's API as its namespace's handler sees it: who calls, from where.
struct ExtensionApiRequest {
    Uuid recordID;
    const InstalledExtension& record;
    const ExtensionCall& call;
    const ExtensionCallSource& source;
    // The calling page as the engine knows it, for the engine's ports that answer from it; none
    // elsewhere.
    void* page = nullptr;
};

// The answer to a call: a value its promise resolves with, or the text it rejects with.
struct ExtensionApiAnswer {
    bool ok = true;
    JsonValue value;
    std::string error;

    static ExtensionApiAnswer resolve(JsonValue value) { return {true, std::move(value), {}}; }
    static ExtensionApiAnswer reject(std::string error) { return {false, JsonValue(), std::move(error)}; }
};

using ExtensionApiReply = std::function<void(ExtensionApiAnswer)>;

// Hands an event to every page and worker of one loaded extension.
using ExtensionPageEvents =
    std::function<void(const Uuid& recordID, const std::string& name, const JsonValue& arguments)>;

// Hands an event to every loaded extension of the profile that `arguments` gives arguments for
// (none: it doesn't hear it, say for lack of a permission).
using ExtensionApiEvents =
    std::function<void(const std::string& name,
                       const std::function<std::optional<JsonValue>(const InstalledExtension&)>& arguments)>;

// The profile a namespace reads and changes: none to read once it's gone; a change goes through
// the application's update, which saves it and tells who shows it.
struct ExtensionProfileAccess {
    std::function<const Profile*()> read;
    std::function<void(const std::function<void(Profile&)>&)> update;
};

// The calls of one namespace ("downloads", "bookmarks"): what a caller needs, and the calls.
class ExtensionApiNamespace {
public:
    virtual ~ExtensionApiNamespace() = default;

    // The part of the call's name before its dot.
    virtual std::string_view name() const = 0;
    // The manifest permission a caller must hold; empty for none.
    virtual std::string_view permission() const { return {}; }
    // Content scripts reach only a few namespaces, as in other browsers.
    virtual bool reachesContentScripts() const { return false; }
    // Whether the namespace serves the call; the ones it leaves are the engine's to carry.
    virtual bool takes(std::string_view api) const {
        (void)api;
        return true;
    }
    // Answers the call, now or later; a call the namespace lacks is refused with
    // `unsupportedCall`.
    virtual void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) = 0;
};

// The text a call no handler serves is refused with.
std::string unsupportedCall(const std::string& api);

// Whether the record lists `permission` among the ones it holds.
bool holdsApiPermission(const InstalledExtension& record, std::string_view permission);

// A profile's namespaces, each found by the name its calls begin with.
class ExtensionApiTable {
public:
    void add(std::unique_ptr<ExtensionApiNamespace> handler);

    // The namespace that takes `api` ("downloads.search" → "downloads"); none when no handler does.
    ExtensionApiNamespace* find(std::string_view api) const;

    bool empty() const { return handlers_.empty(); }

    // Performs the call with its namespace after the checks every namespace shares (the caller's
    // kind and permission); false, with nothing replied, when no namespace takes it.
    bool dispatch(const ExtensionApiRequest& request, const ExtensionApiReply& reply) const;

private:
    std::map<std::string, std::unique_ptr<ExtensionApiNamespace>, std::less<>> handlers_;
};

}  // namespace mirl
