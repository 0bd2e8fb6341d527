/*
 * Answers an extension's calls on its request rules by passing them to that extension's rule set.
 * A call that only reads is answered straight from the outcome, while one that changes rules is
 * answered from the callback given to the port's apply. The call for matched rules takes another
 * path: it checks its filter and the permissions, then reads the match log. The object keeps no
 * state but the port, so each call looks up its rules or log afresh by record ID.
 */
#include "core/extensions/api/DeclarativeNetRequestApi.h"

#include <algorithm>

#include "core/extensions/DeclarativeNetRequestMatches.h"
#include "core/extensions/DeclarativeNetRequestRules.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

namespace {

bool holds(const InstalledExtension& record, std::string_view permission) {
    return std::find(record.permissions.begin(), record.permissions.end(), permission) !=
           record.permissions.end();
}

class DeclarativeNetRequestApi final : public ExtensionApiNamespace {
public:
    explicit DeclarativeNetRequestApi(DeclarativeNetRequestApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "declarativeNetRequest"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // Either "declarativeNetRequest" or "declarativeNetRequestWithHostAccess" gives the rules.
        auto* rules = port_.rules(request.recordID);
        // The rule set is looked up before the call is told apart, so getMatchedRules is refused
        // here too when there is none.
        if (!rules)
            return reply(
                ExtensionApiAnswer::reject("The extension has no “declarativeNetRequest” permission."));
        if (request.call.api == "declarativeNetRequest.getMatchedRules")
            return reply(matchedRules(request));
        auto outcome = rules->perform(request.call.api, request.call.args[0]);
        // The outcome's result is used on this path alone; after a change the call resolves with
        // an empty value or rejects with the failure's text.
        if (!outcome.changed) return reply(ExtensionApiAnswer::resolve(outcome.result));
        port_.apply(request.recordID, [reply](std::optional<std::string> failure) {
            reply(failure ? ExtensionApiAnswer::reject(*failure) : ExtensionApiAnswer::resolve(JsonValue()));
        });
    }

private:
    ExtensionApiAnswer matchedRules(const ExtensionApiRequest& request) {
        const std::string& api = request.call.api;
        const JsonValue& filter = request.call.args[0];
        if (!filter.isNull() && !filter.isObject())
            return ExtensionApiAnswer::reject("Wrong arguments for " + api + ".");
        // A null filter, or a null or absent member, leaves these unset. An unset tab can't pass
        // the activeTab test below, nor can a negative one: tabId -1 needs the feedback
        // permission.
        std::optional<std::int64_t> tab;
        std::optional<double> since;
        if (filter.isObject()) {
            if (const JsonValue* given = filter.find("tabId"); given && !given->isNull()) {
                if (!given->isInteger()) return ExtensionApiAnswer::reject("Wrong arguments for " + api + ".");
                tab = given->asInteger();
            }
            if (const JsonValue* given = filter.find("minTimeStamp"); given && !given->isNull()) {
                if (!given->isNumber()) return ExtensionApiAnswer::reject("Wrong arguments for " + api + ".");
                since = given->asDouble();
            }
        }
        // The feedback permission reads every tab's matches; activeTab only those of the tab named.
        bool permitted = holds(request.record, "declarativeNetRequestFeedback") ||
                         (holds(request.record, "activeTab") && tab && *tab >= 0);
        if (!permitted)
            return ExtensionApiAnswer::reject(
                "The extension must have the declarativeNetRequestFeedback permission or have activeTab "
                "granted for the specified tab ID in order to call this function.");
        // Both callbacks may be empty: without a log the answer is an empty rulesMatchedInfo list,
        // and without a clock the time counts as 0.
        auto* log = port_.matches ? port_.matches(request.recordID) : nullptr;
        double now = port_.now ? port_.now() : 0;
        if (!log) return ExtensionApiAnswer::resolve(JsonValue::object({{"rulesMatchedInfo", JsonValue::array()}}));
        return ExtensionApiAnswer::resolve(log->matched(tab, since, now));
    }

    DeclarativeNetRequestApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeDeclarativeNetRequestApi(DeclarativeNetRequestApiPort port) {
    return std::make_unique<DeclarativeNetRequestApi>(std::move(port));
}

}  // namespace mirl
