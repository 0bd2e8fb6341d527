/*
 * Turns an extension's webRequest calls into checked listeners, builds the event details those
 * listeners receive, and reads and combines the answers of the deciding ones. A listener is read
 * once by readRequestListener and then tested against each ask with requestListenerHears, which
 * leaves the matching of event, address and type to webrequest::listenerHears. Replies pass
 * through readBlockingResponse before a BlockingGathering takes them. The gathering holds one
 * answer slot per key and calls `done` at most once, either when the last slot fills or when the
 * deadline task on the main queue runs.
 */
#include "core/extensions/WebRequestEvents.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

constexpr std::array<const char*, 8> requestEvents{
    "onBeforeRequest",   "onBeforeSendHeaders", "onSendHeaders", "onHeadersReceived",
    "onResponseStarted", "onBeforeRedirect",    "onCompleted",   "onErrorOccurred"};
// The events whose listeners may decide about the request here.
constexpr std::array<const char*, 2> decidingEvents{"onBeforeRequest", "onBeforeSendHeaders"};

// The values a filter's `types` may hold. A name that is not listed makes readRequestListener
// throw, so a type newly reported for requests has to be added here before listeners can filter by
// it.
constexpr std::array<const char*, 15> resourceTypes{
    "main_frame", "sub_frame", "stylesheet",     "script",       "image",
    "font",       "object",    "xmlhttprequest", "ping",         "csp_report",
    "media",      "websocket", "webbundle",      "webtransport", "other"};

// Comparing through std::string compares the text; two `const char*` would compare as addresses.
bool contains(const auto& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const char* known) { return name == known; }) !=
           list.end();
}

JsonValue headersJson(const webrequest::Headers& headers) {
    JsonValue list = JsonValue::array();
    for (const auto& [name, value] : headers)
        list.asArray().push_back(JsonValue::object({{"name", JsonValue(name)}, {"value", JsonValue(value)}}));
    return list;
}

// Only the scheme is compared without regard to case, on a lowered copy of at most 20 characters,
// so a long data: address isn't copied whole. The extension's own address must match exactly, and
// the slash after the key keeps key "abc" from accepting a host "abcd".
bool allowedRedirect(const std::string& url, const std::string& key) {
    std::string lower = url.substr(0, std::min<std::size_t>(url.size(), 20));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("data:"))
        return true;
    return url.starts_with("webkit-extension://" + key + "/");
}

}  // namespace

bool knownRequestEvent(const std::string& event) { return contains(requestEvents, event); }

// Reads the four arguments in order and throws at the first one that doesn't fit, so a caller gets
// either a complete listener or none. `mayBlock` says whether the extension may use the "blocking"
// option.
RequestListener readRequestListener(const std::string& key, const JsonValue& args, bool mayBlock) {
    auto wrong = [](const std::string& text) { return ExtensionCallError(text); };
    if (!args.isArray() || args.size() < 4 || !args[0].isString() || !args[1].isInteger())
        throw wrong("Wrong arguments for webRequest.addListener.");
    RequestListener listener;
    listener.number = args[1].asInteger();
    listener.filter.key = key;
    listener.filter.event = args[0].asString();
    if (!knownRequestEvent(listener.filter.event)) throw wrong("Wrong arguments for webRequest.addListener.");
    const JsonValue& filter = args[2];
    const JsonValue* urls = filter.isObject() ? filter.find("urls") : nullptr;
    // The list is required but may be empty; such a listener hears nothing, since listenerHears
    // needs one matching pattern.
    if (!urls || !urls->isArray())
        throw wrong("Invalid value for argument 2. Property 'urls': Property is required.");
    for (const auto& url : urls->asArray()) {
        if (!url.isString()) throw wrong("Invalid value for argument 2. Property 'urls': Expected 'string'.");
        listener.filter.urls.push_back(url.asString());
    }
    // Missing, null and empty `types` all leave the list empty, which listenerHears takes as every
    // type.
    if (const JsonValue* types = filter.find("types"); types && !types->isNull()) {
        if (!types->isArray())
            throw wrong("Invalid value for argument 2. Property 'types': Expected 'array'.");
        for (const auto& type : types->asArray()) {
            if (!type.isString() || !contains(resourceTypes, type.asString()))
                throw wrong(
                    "Invalid value for argument 2. Property 'types': Value must be one of the resource "
                    "types.");
            listener.filter.types.push_back(type.asString());
        }
    }
    // Without an integer here tabID stays unset and requestListenerHears skips the tab test.
    if (const JsonValue* tab = filter.find("tabId"); tab && tab->isInteger())
        listener.tabID = tab->asInteger();
    const JsonValue& options = args[3];
    if (options.isArray())
        for (const auto& option : options.asArray()) {
            // Options that aren't strings, and strings not named below, are passed over without an
            // error.
            if (!option.isString()) continue;
            if (option.asString() == "blocking") {
                if (!mayBlock)
                    throw wrong(
                        "You do not have permission to use blocking webRequest listeners. Be sure to declare "
                        "the webRequestBlocking permission in your manifest.");
                // The permission is demanded for whichever event is named, but the flag is set
                // only where an answer can decide. "blocking" on "onCompleted" therefore registers
                // a listener that merely observes.
                listener.filter.blocking = contains(decidingEvents, listener.filter.event);
            } else if (option.asString() == "requestHeaders" || option.asString() == "responseHeaders") {
                // One flag serves both options; requestEventDetails picks the member name from the
                // event.
                listener.filter.requestHeaders = true;
            }
        }
    return listener;
}

// The tab is tested here because the filter passed to listenerHears doesn't hold it.
bool requestListenerHears(const RequestListener& listener, const webrequest::Ask& ask, std::int64_t tab) {
    if (listener.tabID && *listener.tabID != tab) return false;
    return webrequest::listenerHears(listener.filter, ask.event, ask.url, ask.type);
}

JsonValue requestEventDetails(const webrequest::Ask& ask, std::int64_t tab, double timeStamp,
                              bool withRequestHeaders) {
    bool mainFrame = ask.type == "main_frame";
    // Page and request number together form the id: page 7 and request 12 give "7.12", so equal
    // request numbers of two pages stay distinct.
    JsonValue details = JsonValue::object({
        {"requestId", JsonValue(std::to_string(ask.pageID) + "." + std::to_string(ask.requestID))},
        {"url", JsonValue(ask.url)},
        {"method", JsonValue(ask.method)},
        {"frameId", JsonValue(ask.frameID)},
        {"parentFrameId", JsonValue(ask.parentFrameID)},
        {"tabId", JsonValue(tab)},
        {"type", JsonValue(ask.type)},
        {"timeStamp", JsonValue(timeStamp)},
    });
    auto& members = details.asObject();
    // Left out, rather than sent empty, for a main frame or an unknown initiator.
    if (!mainFrame && !ask.initiator.empty()) members.emplace_back("initiator", JsonValue(ask.initiator));
    if (withRequestHeaders && (ask.event == "onBeforeSendHeaders" || ask.event == "onSendHeaders"))
        members.emplace_back("requestHeaders", headersJson(ask.requestHeaders));
    bool response =
        ask.event == "onHeadersReceived" || ask.event == "onResponseStarted" || ask.event == "onCompleted";
    // The ask has a single header list, so at these events it is handed out as `responseHeaders`,
    // while the two sending events above name it `requestHeaders`.
    if (response) {
        members.emplace_back("statusCode", JsonValue(std::int64_t{ask.statusCode}));
        members.emplace_back("statusLine", JsonValue("HTTP/1.1 " + std::to_string(ask.statusCode)));
        if (ask.event != "onHeadersReceived") members.emplace_back("fromCache", JsonValue(false));
        if (withRequestHeaders) members.emplace_back("responseHeaders", headersJson(ask.requestHeaders));
    }
    if (ask.event == "onErrorOccurred") {
        members.emplace_back("error", JsonValue(ask.error));
        members.emplace_back("fromCache", JsonValue(false));
    }
    if (ask.event == "onBeforeRedirect") {
        members.emplace_back("redirectUrl", JsonValue(ask.redirectURL));
        members.emplace_back("statusCode", JsonValue(std::int64_t{ask.statusCode}));
        members.emplace_back("fromCache", JsonValue(false));
    }
    return details;
}

// Members of the wrong kind are ignored one by one, so a reply that isn't an object, or has
// nothing usable, gives a default answer that changes nothing.
webrequest::Answer readBlockingResponse(const JsonValue& response, const std::string& key) {
    webrequest::Answer answer;
    if (!response.isObject()) return answer;
    if (const JsonValue* cancel = response.find("cancel"); cancel && cancel->isBool())
        answer.cancel = cancel->asBool();
    if (const JsonValue* redirect = response.find("redirectUrl");
        redirect && redirect->isString() && allowedRedirect(redirect->asString(), key))
        answer.redirectURL = redirect->asString();
    // The list is built aside and stored only when every entry passed. One bad entry drops all the
    // headers, but a cancel or redirect read above still stands. An empty list counts as given.
    if (const JsonValue* headers = response.find("requestHeaders"); headers && headers->isArray()) {
        webrequest::Headers list;
        for (const auto& header : headers->asArray()) {
            const JsonValue* name = header.isObject() ? header.find("name") : nullptr;
            const JsonValue* value = header.isObject() ? header.find("value") : nullptr;
            // A header name or value with a line break would split the request.
            if (!name || !value || !name->isString() || !value->isString() || name->asString().empty() ||
                name->asString().find_first_of("\r\n:") != std::string::npos ||
                value->asString().find_first_of("\r\n") != std::string::npos)
                return answer;
            list.emplace_back(name->asString(), value->asString());
        }
        answer.requestHeaders = std::move(list);
    }
    return answer;
}

// Creates the gathering and then arms its deadline, which needs a shared_ptr to take a weak one
// from and so can't be done in the constructor.
std::shared_ptr<BlockingGathering> BlockingGathering::start(MainQueue& queue, std::vector<std::string> keys,
                                                            std::function<void(webrequest::Answer)> done,
                                                            std::function<void(const std::string&)> late) {
    auto gathering =
        std::make_shared<BlockingGathering>(queue, std::move(keys), std::move(done), std::move(late));
    // With nobody to wait for, `done` runs before this function returns and no deadline is posted.
    if (gathering->keys_.empty()) {
        gathering->finish();
        return gathering;
    }
    // A strong pointer in the task would keep the gathering alive until the deadline even after
    // its holders let go.
    std::weak_ptr<BlockingGathering> weak = gathering;
    gathering->deadline_ =
        queue.postAfter(std::chrono::milliseconds(webrequest::webRequestAnswerDeadlineMilliseconds), [weak] {
            auto held = weak.lock();
            if (!held || held->finished_) return;
            // This task is already running, so its id is cleared before finish() would try to
            // cancel it.
            held->deadline_ = 0;
            // An empty slot marks a key that didn't answer; `late` hears of these before `done`
            // gets the combined answer.
            for (std::size_t i = 0; i < held->keys_.size(); ++i)
                if (!held->answers_[i] && held->late_) held->late_(held->keys_[i]);
            held->finish();
        });
    return gathering;
}

// `answers_` is sized from the member `keys_`, which must stay declared before it: members are
// initialized in declaration order, not in the order of this list.
BlockingGathering::BlockingGathering(MainQueue& queue, std::vector<std::string> keys,
                                     std::function<void(webrequest::Answer)> done,
                                     std::function<void(const std::string&)> late)
    : queue_(queue),
      keys_(std::move(keys)),
      answers_(keys_.size()),
      done_(std::move(done)),
      late_(std::move(late)) {}

// Dropping the last reference early cancels the deadline without calling `done`. The queue is held
// by reference and must outlive the gathering.
BlockingGathering::~BlockingGathering() {
    if (deadline_) queue_.cancel(deadline_);
}

// An unknown key fills no slot. The last missing answer runs finish(), and with it `done`, before
// this call returns.
void BlockingGathering::answered(const std::string& key, const webrequest::Answer& answer) {
    if (finished_) return;
    // Slots keep the order of the keys, not of arrival. A key listed twice has two slots and needs
    // two answers, as each call fills only the first empty one.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key && !answers_[i]) {
            answers_[i] = answer;
            break;
        }
    if (std::all_of(answers_.begin(), answers_.end(), [](const auto& given) { return given.has_value(); }))
        finish();
}

void BlockingGathering::finish() {
    if (finished_) return;
    // Set before `done_` runs, so an answer arriving from within that callback is ignored.
    finished_ = true;
    if (deadline_) queue_.cancel(deadline_);
    deadline_ = 0;
    // Going by key order makes the result independent of who replied first. If the first key
    // redirects to X and the second to Y with new headers, the outcome is X with the second's
    // headers.
    webrequest::Answer combined;
    for (const auto& given : answers_) {
        if (!given) continue;
        combined.cancel = combined.cancel || given->cancel;
        if (combined.redirectURL.empty()) combined.redirectURL = given->redirectURL;
        if (given->requestHeaders) combined.requestHeaders = given->requestHeaders;
    }
    // A cancelled request goes nowhere, so redirect and headers are dropped and the receiver sees
    // one decision only.
    if (combined.cancel) {
        combined.redirectURL.clear();
        combined.requestHeaders.reset();
    }
    if (done_) done_(std::move(combined));
}

}  // namespace mirl
