/*
 * Answers the sessions calls of extensions by turning the host's facts about closed, synced and
 * reopened tabs and windows into JSON. A call enters through perform, which picks a branch by the
 * call's name, asks the host and resolves the reply. Arguments of the wrong kind, and a restore
 * that finds nothing, leave as a thrown ExtensionCallError before any reply is given, while an
 * unknown name is answered with a rejection. Apart from the calls, the object listens to the
 * host's changed signal for as long as it lives and passes each emission on as an event.
 */
#include "core/extensions/api/SessionsApi.h"

#include <cmath>

#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

constexpr const char* noSessions = "There are no recently closed sessions.";

// Rounds down on both sides of 1970: 12.9 gives 12 and -0.5 gives -1, where the cast alone would
// give 0.
std::int64_t epochSeconds(const Date& date) {
    return static_cast<std::int64_t>(std::floor(date.unixSeconds()));
}

// A tab that is no live tab: known by its session id, or by nothing.
JsonValue closedTab(const ExtensionTabFacts& facts, const InstalledExtension& record,
                    const std::optional<std::string>& sessionID) {
    // The description is the one live tabs get, so the number extensions would address a live tab
    // by has to come out again.
    JsonValue tab = describeExtensionTab(facts, record);
    tab.erase("id");
    if (sessionID) tab["sessionId"] = *sessionID;
    return tab;
}

// Describes a window that isn't live. Its tabs are built here, because each of them must lose its
// live id too; they carry no session id, only the window does, and only when one is given.
JsonValue closedWindow(const ExtensionWindowFacts& facts, const InstalledExtension& record,
                       const std::optional<std::string>& sessionID) {
    JsonValue window = describeExtensionWindow(facts, record, false);
    window.erase("id");
    if (sessionID) window["sessionId"] = *sessionID;
    JsonValue tabs = JsonValue::array();
    for (const auto& tab : facts.tabs) tabs.push_back(closedTab(tab, record, std::nullopt));
    window["tabs"] = std::move(tabs);
    return window;
}

// The filter's maxResults: every entry up to the most one answer lists when absent.
std::size_t resultLimit(const JsonValue& filter, const std::string& api) {
    if (filter.isNull()) return maxSessionResults;
    if (!filter.isObject()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    const JsonValue* given = filter.find("maxResults");
    if (!given || given->isNull()) return maxSessionResults;
    // The range is checked while the number is still signed, since a negative one cast to size_t
    // would become huge. With a most of 25, 0 and 25 pass, while -1 and 26 throw.
    if (!given->isInteger() || given->asInteger() < 0 ||
        given->asInteger() > static_cast<std::int64_t>(maxSessionResults))
        throw ExtensionCallError("Wrong arguments for " + api + ".");
    return static_cast<std::size_t>(given->asInteger());
}

class SessionsApi final : public ExtensionApiNamespace {
public:
    SessionsApi(std::shared_ptr<SessionsHost> host, ExtensionApiEvents events)
        : host_(std::move(host)), events_(std::move(events)) {
        // The slot holds its own copy of the event sender, so it never reaches into this object.
        changes_ = host_->changed.connect([events = events_] {
            events("sessions.onChanged", [](const InstalledExtension& record) -> std::optional<JsonValue> {
                // Asked for each extension's record: none keeps the event from it, the empty array
                // is an event without arguments.
                if (!holdsApiPermission(record, "sessions")) return std::nullopt;
                return JsonValue::array();
            });
        });
    }
    // The host is shared and can outlive this object; without the disconnect its signal would go
    // on sending events.
    ~SessionsApi() override { changes_.disconnect(); }

    std::string_view name() const override { return "sessions"; }
    std::string_view permission() const override { return "sessions"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& argument = request.call.args[0];
        if (api == "sessions.getRecentlyClosed")
            return reply(ExtensionApiAnswer::resolve(
                describeRecentlyClosed(host_->recentlyClosed(), argument, request.record)));
        if (api == "sessions.getDevices") {
            std::size_t limit = resultLimit(argument, api);
            JsonValue devices = JsonValue::array();
            for (const auto& device : host_->devices()) {
                JsonValue sessions = JsonValue::array();
                // A device has a single session, one window made of all its tabs, so the limit
                // only decides whether that session is listed. With maxResults 0 each device still
                // appears, with an empty list; 1 and 25 give the same answer.
                if (limit > 0) {
                    ExtensionWindowFacts window;
                    window.tabs = device.tabs;
                    sessions.push_back(
                        JsonValue::object({{"lastModified", epochSeconds(device.updatedAt)},
                                           {"window", closedWindow(window, request.record, {})}}));
                }
                devices.push_back(
                    JsonValue::object({{"deviceName", device.name}, {"sessions", std::move(sessions)}}));
            }
            return reply(ExtensionApiAnswer::resolve(std::move(devices)));
        }
        if (api == "sessions.restore") {
            // Stays none for a null argument, which asks the host for the latest closed entry.
            std::optional<std::string> sessionID;
            if (argument.isString())
                sessionID = argument.asString();
            else if (!argument.isNull())
                throw ExtensionCallError("Wrong arguments for " + api + ".");
            auto restored = host_->restore(sessionID);
            if (!restored)
                throw ExtensionCallError(sessionID ? "Invalid session id: \"" + *sessionID + "\"."
                                                   : noSessions);
            JsonValue session = JsonValue::object({{"lastModified", epochSeconds(restored->restoredAt)}});
            // What was reopened is live again, so unlike the closed entries it keeps its id.
            if (restored->tab) session["tab"] = describeExtensionTab(*restored->tab, request.record);
            if (restored->window)
                session["window"] = describeExtensionWindow(*restored->window, request.record, true);
            return reply(ExtensionApiAnswer::resolve(std::move(session)));
        }
        reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
    }

private:
    std::shared_ptr<SessionsHost> host_;
    ExtensionApiEvents events_;
    sigc::connection changes_;
};

}  // namespace

JsonValue describeRecentlyClosed(const std::vector<ClosedSession>& closed, const JsonValue& filter,
                                 const InstalledExtension& record) {
    const std::size_t limit = resultLimit(filter, "sessions.getRecentlyClosed");
    JsonValue sessions = JsonValue::array();
    // The limit counts the entries listed, not those read: one with neither tab nor window is
    // skipped and uses up no place. The host's order is kept, so cutting off at the limit drops
    // the entries closed longest ago.
    for (const auto& entry : closed) {
        if (sessions.size() >= limit) break;
        JsonValue session = JsonValue::object({{"lastModified", epochSeconds(entry.closedAt)}});
        if (entry.tab)
            session["tab"] = closedTab(*entry.tab, record, entry.sessionID);
        else if (entry.window)
            session["window"] = closedWindow(*entry.window, record, entry.sessionID);
        else
            continue;
        sessions.push_back(std::move(session));
    }
    return sessions;
}

std::unique_ptr<ExtensionApiNamespace> makeSessionsApi(std::shared_ptr<SessionsHost> host,
                                                       ExtensionApiEvents events) {
    return std::make_unique<SessionsApi>(std::move(host), std::move(events));
}

}  // namespace mirl
