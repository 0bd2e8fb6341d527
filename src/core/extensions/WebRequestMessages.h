#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the web processes and the browser say to each other about the web's requests, for the
// extensions' webRequest events. It uses only the standard library and GLib, since the web-process
// extension compiles it too.
//
// The engine lets the web process stop or change a request only inside the page's "send-request"
// signal, on the web process's main thread, so a listener that decides ("blocking") must answer
// before that signal returns. Each web process gets a socket of its own to the browser for this:
// it writes what it asks and waits on the socket, never on its main loop, for at most
// `webRequestAnswerDeadline`; an answer that comes later, or none, lets the request go on as it
// was. The browser reads the socket from its main loop and answers once the listeners did, so it
// never waits on a web process. A web process asks only for requests that some listener's filter
// names (the browser sends it every listener's filter), and only waits where that listener decides.
namespace mirl::webrequest {

// How long a web process waits for the listeners that decide about a request.
inline constexpr int webRequestAnswerDeadlineMilliseconds = 500;

// The largest message either side reads from the socket; a longer one is dropped.
inline constexpr std::size_t maximumSocketMessageBytes = 64 * 1024;

using Headers = std::vector<std::pair<std::string, std::string>>;

// One listener of an extension, as the web processes filter by it: the event's name
// ("onBeforeRequest"), whether it decides, whether it wants the request's headers, the address
// patterns and resource types it hears (empty: all types). The tab it may name is the browser's
// to check.
struct ListenerFilter {
    std::string key;
    std::string event;
    bool blocking = false;
    bool requestHeaders = false;
    std::vector<std::string> urls;
    std::vector<std::string> types;
};

// A web process's request as it is about to leave.
struct Ask {
    std::uint64_t id = 0;
    // The same for every event of one request, within its web process.
    std::uint64_t requestID = 0;
    std::uint64_t pageID = 0;
    std::string event;
    std::string url;
    std::string method = "GET";
    std::string type = "other";
    // The origin of the page that made it; empty for a main frame's navigation.
    std::string initiator;
    // The frame it is for, as extensions know it (0: the main frame), and the frame that one is in
    // (-1: none). The engine names no frame with a request: only a frame's document request whose
    // frame the web process tells without doubt names another; every other request is the main
    // frame's.
    std::int64_t frameID = 0;
    std::int64_t parentFrameID = -1;
    Headers requestHeaders;
    // The process waits for the answer.
    bool wantsAnswer = false;
    // onBeforeRedirect: where it goes now, and the status that sent it there.
    std::string redirectURL;
    std::uint16_t statusCode = 0;
    // Known to the browser alone, for the events of the response it sees: the response's headers
    // (in `requestHeaders`' place, which those events don't have) and a failure's text.
    std::string error;
};

// The browser's answer to an ask; all unset lets the request go on unchanged.
struct Answer {
    std::uint64_t id = 0;
    bool cancel = false;
    std::string redirectURL;
    std::optional<Headers> requestHeaders;
};

// The listeners as the browser tells every web process of them: a(ssbbasas), floating.
GVariant* listenersVariant(const std::vector<ListenerFilter>& listeners);
// None for a value of another shape.
std::optional<std::vector<ListenerFilter>> readListeners(GVariant* value);
inline constexpr const char* listenersType = "a(ssbbasas)";

// The socket's messages, as bytes; readers take bytes of the other side and refuse any that are
// not exactly of the shape.
std::string encodeAsk(const Ask& ask);
std::optional<Ask> readAsk(std::string_view bytes);
std::string encodeAnswer(const Answer& answer);
std::optional<Answer> readAnswer(std::string_view bytes);

// Whether an extension's address pattern ("<all_urls>", "*://*.example.com/*") covers `url`.
bool patternMatches(std::string_view pattern, std::string_view url);

// Whether `listener` hears a request of `event` to `url` of `type`.
bool listenerHears(const ListenerFilter& listener, std::string_view event, std::string_view url,
                   std::string_view type);

// The request's resource type as the extensions name it, from what a web process knows before it
// leaves: its Accept header, and whether it loads the page's main document or a frame's.
std::string resourceTypeOf(std::string_view accept, bool mainDocument, std::string_view url);

// The schemes whose requests the events tell of.
bool observedScheme(std::string_view url);

}  // namespace mirl::webrequest
