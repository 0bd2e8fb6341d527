/*
 * Turns what is known of a frame's navigation into the name and the details object of a
 * webNavigation event, and answers the API's frame queries from a list of frames. Both kinds of
 * result treat frame id 0 as the main frame and give -1 as the process id wherever they carry one.
 * The functions share no state: each builds its result from its arguments alone, and the text
 * navigationErrorText picks has the form the event facts carry as their error. A key whose value
 * isn't known is mostly left out, so a listener may find it missing rather than empty.
 */
#include "core/extensions/ExtensionNavigation.h"

#include "core/base/Text.h"
#include "core/extensions/ExtensionCalls.h"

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
    // Each enumerator returns above, so only a value outside the enumeration gets here and yields
    // an empty name.
    return {};
}

JsonValue navigationEventDetails(const NavigationEventFacts& facts) {
    // Frame 0 decides three things below: the parent is reported as -1 whatever the facts hold,
    // the type is "outermost_frame", and the parent's document id is never copied.
    bool main = facts.frameID == 0;
    JsonValue details = JsonValue::object({{"tabId", facts.tab},
                                           {"url", facts.url},
                                           {"frameId", facts.frameID},
                                           {"parentFrameId", main ? std::int64_t{-1} : facts.parentFrameID},
                                           {"processId", std::int64_t{-1}},
                                           {"timeStamp", facts.timeStamp},
                                           {"frameType", main ? "outermost_frame" : "sub_frame"}});
    // A navigation that hasn't committed has no document yet.
    details["documentLifecycle"] = facts.event == NavigationEvent::beforeNavigate ? "prerender" : "active";
    // At beforeNavigate an id in the facts is held back even when it is set, in keeping with the
    // lifecycle above. Later events carry it if it is known.
    if (facts.event != NavigationEvent::beforeNavigate && !facts.documentID.empty())
        details["documentId"] = facts.documentID;
    // Three outcomes: a sub-frame whose parent document is known gets that id at every event;
    // otherwise beforeNavigate carries the key with an explicit null, and the other events have no
    // such key at all.
    if (!main && !facts.parentDocumentID.empty())
        details["parentDocumentId"] = facts.parentDocumentID;
    else if (facts.event == NavigationEvent::beforeNavigate)
        details["parentDocumentId"] = JsonValue();
    if (facts.event == NavigationEvent::committed) {
        // The engine doesn't say how the navigation came about.
        details["transitionType"] = "link";
        details["transitionQualifiers"] = JsonValue::array();
    }
    // An error event always has an error text, the general failure name standing in where the
    // facts hold none.
    if (facts.event == NavigationEvent::errorOccurred)
        details["error"] = facts.error.value_or("net::ERR_FAILED");
    return details;
}

std::string navigationErrorText(bool cancelled, std::string_view message) {
    // Cancelling wins over the message, which isn't looked at then.
    if (cancelled) return "net::ERR_ABORTED";
    // The table's parts are in lower case, so the message must be too: "Could not resolve host"
    // becomes "could not resolve host" and gives net::ERR_NAME_NOT_RESOLVED.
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
        // The server closed the connection without an answer.
        {"terminated unexpectedly", "net::ERR_EMPTY_RESPONSE"},
    };
    // The first entry found anywhere in the message wins, so the table's order matters: a text
    // with both "timed out" and "certificate" gives net::ERR_TIMED_OUT. A new part has to be in
    // lower case, and a broad one belongs after the narrower ones.
    for (const auto& entry : known)
        if (lower.find(entry.part) != std::string::npos) return entry.name;
    return "net::ERR_FAILED";
}

namespace {

JsonValue describedFrame(const InjectionFrame& frame, const std::vector<InjectionFrame>& frames,
                         bool withIDs) {
    bool main = frame.frameID == 0;
    JsonValue described = JsonValue::object({{"errorOccurred", false},
                                             {"url", frame.url},
                                             {"parentFrameId", frame.parentFrameID.value_or(-1)},
                                             {"frameType", main ? "outermost_frame" : "sub_frame"},
                                             {"documentLifecycle", "active"}});
    if (!frame.documentID.empty()) described["documentId"] = frame.documentID;
    // The frame itself holds only its parent's frame id, so the parent's document id is looked up
    // in the whole list. If the parent isn't listed or has no document id, the key stays out.
    if (frame.parentFrameID)
        for (const auto& other : frames)
            if (other.frameID == *frame.parentFrameID && !other.documentID.empty())
                described["parentDocumentId"] = other.documentID;
    // Set for getAllFrames, whose caller has to tell the entries apart; getFrame's caller gets
    // neither id.
    if (withIDs) {
        described["frameId"] = frame.frameID;
        described["processId"] = std::int64_t{-1};
    }
    return described;
}

}  // namespace

JsonValue answerFrameQuery(const std::string& api, const JsonValue& details,
                           const std::vector<InjectionFrame>& frames) {
    if (api == "webNavigation.getAllFrames") {
        auto all = JsonValue::array();
        for (const auto& frame : frames) all.push_back(describedFrame(frame, frames, true));
        return all;
    }
    const JsonValue* frameID = details.isObject() ? details.find("frameId") : nullptr;
    const JsonValue* documentID = details.isObject() ? details.find("documentId") : nullptr;
    // A key given as null counts as not given, so {"frameId": null, "documentId": "x"} is a query
    // by document alone.
    if (frameID && frameID->isNull()) frameID = nullptr;
    if (documentID && documentID->isNull()) documentID = nullptr;
    // A key of the wrong type is refused even if the other one is good. Past this check at least
    // one pointer is set, and each set one has the type that asInteger() or asString() reads
    // below.
    if ((frameID && !frameID->isInteger()) || (documentID && !documentID->isString()) ||
        (!frameID && !documentID))
        throw ExtensionCallError("Either frameId or documentId must be specified.");
    for (const auto& frame : frames) {
        // Each given key filters on its own, so frameId 0 together with the document id of a
        // sub-frame matches nothing and ends in the null below.
        if (frameID && frame.frameID != frameID->asInteger()) continue;
        if (documentID && frame.documentID != documentID->asString()) continue;
        return describedFrame(frame, frames, false);
    }
    return JsonValue();
}

}  // namespace mirl
