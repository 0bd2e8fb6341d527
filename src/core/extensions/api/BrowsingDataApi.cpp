/*
 * Turns a browsingData call into one DataRemoval and hands it to the remover, which reports back
 * when the data has gone. perform reads the options first, then the kinds: from the second
 * argument for `remove`, or from the call's own name for a shorthand such as `removeCache`. Both
 * forms look the kinds up in `dataTypes`. Bad input is thrown as std::invalid_argument by the
 * helpers and becomes a rejection in perform, before anything is removed.
 */
#include "core/extensions/api/BrowsingDataApi.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// What each kind of data an extension names removes here; the kinds mirl keeps no store for
// (form data, plug-in data, certificates) and passwords remove nothing.
enum class Target { none, history, cookies, storage, cache, downloads };

struct DataType {
    const char* name;
    const char* shorthand;  // the call that removes this kind alone; empty for none
    Target target;
};

// Several names share one target: seven of them map to storage, so asking for `localStorage` alone
// requests the same removal as asking for all seven. Kinds with Target::none stay in the table so
// that naming them is accepted, and so that settings() lists them.
constexpr DataType dataTypes[] = {
    {"appcache", "removeAppcache", Target::storage},
    {"cache", "removeCache", Target::cache},
    {"cacheStorage", "removeCacheStorage", Target::storage},
    {"cookies", "removeCookies", Target::cookies},
    {"downloads", "removeDownloads", Target::downloads},
    {"fileSystems", "removeFileSystems", Target::storage},
    {"formData", "removeFormData", Target::none},
    {"history", "removeHistory", Target::history},
    {"indexedDB", "removeIndexedDB", Target::storage},
    {"localStorage", "removeLocalStorage", Target::storage},
    {"passwords", "removePasswords", Target::none},
    {"pluginData", "removePluginData", Target::none},
    {"serverBoundCertificates", "", Target::none},
    {"serviceWorkers", "removeServiceWorkers", Target::storage},
    {"webSQL", "removeWebSQL", Target::storage},
};

// Sets flags and clears none, so calls for several kinds add up and a repeated target changes
// nothing.
void choose(DataRemoval& removal, Target target) {
    switch (target) {
        case Target::none:
            break;
        case Target::history:
            removal.history = true;
            break;
        case Target::cookies:
            removal.cookies = true;
            break;
        case Target::storage:
            removal.storage = true;
            break;
        case Target::cache:
            removal.cache = true;
            break;
        case Target::downloads:
            removal.downloads = true;
            break;
    }
}

// The hosts of a list of origins ("https://example.com") or, in Firefox's form, bare host names.
std::vector<std::string> hostsOf(const JsonValue& list, std::string_view key, bool origins) {
    // `key` serves the error texts alone; `origins` picks how the items are read.
    if (!list.isArray()) throw std::invalid_argument("“" + std::string(key) + "” must be a list of texts.");
    std::vector<std::string> hosts;
    for (const auto& item : list.asArray()) {
        if (!item.isString())
            throw std::invalid_argument("“" + std::string(key) + "” must be a list of texts.");
        std::string host;
        if (origins) {
            auto url = Url::parse(item.asString());
            if (!url || !url->host() || url->host()->empty())
                throw std::invalid_argument("Invalid origin: " + item.asString());
            host = *url->host();
        } else {
            host = item.asString();
        }
        // Catches an empty bare host name; the branch for origins has already refused an empty
        // host.
        if (host.empty()) throw std::invalid_argument("Invalid host name: " + item.asString());
        hosts.push_back(asciiLowercased(host));
    }
    return hosts;
}

// The removal options: when from, and which sites.
void readOptions(DataRemoval& removal, const JsonValue& options) {
    // Set before the early return, so a call without options reaches back to 1970.
    removal.since = Date::fromUnixSeconds(0);
    if (options.isNull()) return;
    if (!options.isObject()) throw std::invalid_argument("The removal options must be an object.");
    if (const JsonValue* since = options.find("since"); since && !since->isNull()) {
        if (!since->isNumber()) throw std::invalid_argument("“since” must be a number.");
        // `since` counts milliseconds and the date takes seconds: 1500 becomes 1.5. A negative
        // value is raised to 0.
        removal.since = Date::fromUnixSeconds(std::max(0.0, since->asDouble() / 1000.0));
    }
    const JsonValue* origins = options.find("origins");
    const JsonValue* hostnames = options.find("hostnames");
    const JsonValue* excluded = options.find("excludeOrigins");
    // An explicit null counts as an absent option from here on, so `origins: null` beside a list
    // of `excludeOrigins` passes the check below.
    if (origins && origins->isNull()) origins = nullptr;
    if (hostnames && hostnames->isNull()) hostnames = nullptr;
    if (excluded && excluded->isNull()) excluded = nullptr;
    if (origins && excluded)
        throw std::invalid_argument("“origins” and “excludeOrigins” can’t be used together.");
    if (origins || hostnames) {
        std::vector<std::string> sites;
        if (origins) sites = hostsOf(*origins, "origins", true);
        if (hostnames)
            for (auto& host : hostsOf(*hostnames, "hostnames", false)) sites.push_back(std::move(host));
        removal.sites = std::move(sites);
    }
    if (excluded) removal.exceptSites = hostsOf(*excluded, "excludeOrigins", true);
}

// The answer is the same for each extension and call: no kind is preselected, and `since` is 0.
JsonValue settings() {
    JsonValue chosen = JsonValue::object(), permitted = JsonValue::object();
    for (const auto& type : dataTypes) {
        chosen[type.name] = false;
        // Saved passwords are the one kind an extension may not remove here.
        permitted[type.name] = std::string_view(type.name) != "passwords";
    }
    return JsonValue::object({{"options", JsonValue::object({{"since", 0}})},
                              {"dataToRemove", std::move(chosen)},
                              {"dataRemovalPermitted", std::move(permitted)}});
}

class BrowsingDataApi final : public ExtensionApiNamespace {
public:
    explicit BrowsingDataApi(DataRemover remove) : remove_(std::move(remove)) {}

    std::string_view name() const override { return "browsingData"; }
    std::string_view permission() const override { return "browsingData"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& args = request.call.args;
        if (api == "browsingData.settings") return reply(ExtensionApiAnswer::resolve(settings()));
        DataRemoval removal;
        try {
            // Options are checked before the call's name, so a shorthand with bad options is
            // rejected for those options.
            readOptions(removal, args[0]);
            if (api == "browsingData.remove") {
                // `remove` takes the kinds as its second argument, after the options. Names in it
                // that the table lacks are ignored, since the loop looks up the table's names and
                // not the object's.
                const JsonValue& chosen = args[1];
                if (!chosen.isObject()) throw std::invalid_argument("The data to remove must be an object.");
                for (const auto& type : dataTypes)
                    if (const JsonValue* value = chosen.find(type.name); value && value->asBool())
                        choose(removal, type.target);
            } else {
                const auto* type =
                    std::find_if(std::begin(dataTypes), std::end(dataTypes), [&](const DataType& type) {
                        // The first test skips the row whose shorthand is empty; otherwise the
                        // bare name "browsingData." would match it.
                        return *type.shorthand && api == std::string("browsingData.") + type.shorthand;
                    });
                if (type == std::end(dataTypes))
                    return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
                choose(removal, type->target);
            }
        } catch (const std::invalid_argument& error) {
            return reply(ExtensionApiAnswer::reject(error.what()));
        }
        // Only the site-bound kinds can be limited to sites; history and downloads can't, and
        // removing all of them instead would take more than the extension asked.
        if ((removal.sites || !removal.exceptSites.empty()) && (removal.history || removal.downloads))
            return reply(ExtensionApiAnswer::reject(
                "Origin filtering is only supported for cookies, storage and cache."));
        // Nothing is left to do when no kind was chosen or just kinds with Target::none, such as
        // `passwords`. The call then succeeds without reaching the remover.
        if (!removal.history && !removal.cookies && !removal.storage && !removal.cache && !removal.downloads)
            return reply(ExtensionApiAnswer::resolve(JsonValue()));
        // The callback holds its own copy of `reply`, because the removal may finish after perform
        // has returned.
        remove_(removal, [reply] { reply(ExtensionApiAnswer::resolve(JsonValue())); });
    }

private:
    DataRemover remove_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeBrowsingDataApi(DataRemover remove) {
    return std::make_unique<BrowsingDataApi>(std::move(remove));
}

}  // namespace mirl
