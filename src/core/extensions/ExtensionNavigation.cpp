#include "core/extensions/ExtensionNavigation.h"

#include "core/base/Text.h"

namespace mirl {

std::string navigationEventName(NavigationEvent event) {
    switch (event) {
        case NavigationEvent::beforeNavigate:
            return "webNavigation.onBeforeNavigate";
        case NavigationEvent::committed:
            return "webNavigation.onCommitted";
        case NavigationEvent::domContentLoaded:
            return "webNavigation.onDOMContentLoaded";
        case NavigationEvent::completed:
            return "webNavigation.onCompleted";
        case NavigationEvent::errorOccurred:
            return "webNavigation.onErrorOccurred";
    }
    return {};
}

JsonValue navigationEventDetails(const NavigationEventFacts& facts) {
    JsonValue details = JsonValue::object({{"tabId", facts.tab},
                                           {"url", facts.url},
                                           {"frameId", std::int64_t{0}},
                                           {"parentFrameId", std::int64_t{-1}},
                                           {"processId", std::int64_t{-1}},
                                           {"timeStamp", facts.timeStamp},
                                           {"frameType", "outermost_frame"}});
    // A navigation that hasn't committed has no document yet.
    details["documentLifecycle"] = facts.event == NavigationEvent::beforeNavigate ? "prerender" : "active";
    if (facts.event == NavigationEvent::beforeNavigate) details["parentDocumentId"] = JsonValue();
    if (facts.event == NavigationEvent::committed) {
        // The engine doesn't say how the navigation came about.
        details["transitionType"] = "link";
        details["transitionQualifiers"] = JsonValue::array();
    }
    if (facts.event == NavigationEvent::errorOccurred)
        details["error"] = facts.error.value_or("net::ERR_FAILED");
    return details;
}

std::string navigationErrorText(bool cancelled, std::string_view message) {
    if (cancelled) return "net::ERR_ABORTED";
    std::string lower = asciiLowercased(std::string(message));
    struct Known {
        const char* part;
        const char* name;
    };
    const Known known[] = {
        {"connection refused", "net::ERR_CONNECTION_REFUSED"},
        {"could not resolve", "net::ERR_NAME_NOT_RESOLVED"},
        {"name or service not known", "net::ERR_NAME_NOT_RESOLVED"},
        {"timed out", "net::ERR_TIMED_OUT"},
        {"certificate", "net::ERR_CERT_INVALID"},
        {"connection reset", "net::ERR_CONNECTION_RESET"},
    };
    for (const auto& entry : known)
        if (lower.find(entry.part) != std::string::npos) return entry.name;
    return "net::ERR_FAILED";
}

JsonValue navigationFrame(const std::string& url, bool withIDs) {
    JsonValue frame = JsonValue::object({{"errorOccurred", false},
                                         {"url", url},
                                         {"parentFrameId", std::int64_t{-1}},
                                         {"frameType", "outermost_frame"},
                                         {"documentLifecycle", "active"}});
    if (withIDs) {
        frame["frameId"] = std::int64_t{0};
        frame["processId"] = std::int64_t{-1};
    }
    return frame;
}

}  // namespace mirl
