#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/base/MainQueue.h"
#include "core/extensions/WebRequestMessages.h"

namespace mirl {

// The request events a listener may name.
bool knownRequestEvent(const std::string& event);

// A `webRequest.<event>.addListener(listener, filter, extraInfoSpec)` of an extension's page, as
// its world sends it: [event, listener number, filter, extraInfoSpec]. Throws
// ExtensionCallError with the documented text for a filter or option it doesn't take.
struct RequestListener {
    std::int64_t number = 0;
    webrequest::ListenerFilter filter;
    std::optional<std::int64_t> tabID;
};
RequestListener readRequestListener(const std::string& key, const JsonValue& args, bool mayBlock);

// Whether the listener hears the request of a tab (-1: no tab's).
bool requestListenerHears(const RequestListener& listener, const webrequest::Ask& ask, std::int64_t tab);

// The details the listener gets: the ask's facts with the tab, the request id and the time.
JsonValue requestEventDetails(const webrequest::Ask& ask, std::int64_t tab, double timeStamp,
                              bool withRequestHeaders);

// A deciding listener's answer ({cancel, redirectUrl, requestHeaders}) as the request takes it:
// an address other than http(s), data or the extension's own pages is no redirect; headers
// that are not a list of {name, value} strings change nothing.
webrequest::Answer readBlockingResponse(const JsonValue& response, const std::string& key);

// Gathers the deciding extensions' answers to one ask and answers once, when each answered or
// the deadline passed: a cancel wins, then the first redirect, and headers come from the last
// extension that gave them. Those that didn't answer in time are named to `late`.
class BlockingGathering : public std::enable_shared_from_this<BlockingGathering> {
public:
    // Held by the answers' callbacks; the deadline holds it weakly.
    static std::shared_ptr<BlockingGathering> start(MainQueue& queue, std::vector<std::string> keys,
                                                    std::function<void(webrequest::Answer)> done,
                                                    std::function<void(const std::string& key)> late);
    BlockingGathering(MainQueue& queue, std::vector<std::string> keys,
                      std::function<void(webrequest::Answer)> done,
                      std::function<void(const std::string& key)> late);
    ~BlockingGathering();
    BlockingGathering(const BlockingGathering&) = delete;
    BlockingGathering& operator=(const BlockingGathering&) = delete;

    // The extension `key` answered (once; a later answer is ignored).
    void answered(const std::string& key, const webrequest::Answer& answer);
    bool finished() const { return finished_; }

private:
    void finish();

    MainQueue& queue_;
    std::vector<std::string> keys_;
    std::vector<std::optional<webrequest::Answer>> answers_;
    std::function<void(webrequest::Answer)> done_;
    std::function<void(const std::string&)> late_;
    MainQueue::TaskID deadline_ = 0;
    bool finished_ = false;
};

}  // namespace mirl
