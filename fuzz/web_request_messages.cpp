// What the web processes and the browser read from each other's request sockets: an answer or an
// ask is taken only whole and of its shape, and one taken writes back to the same bytes; a
// deciding listener's answer never redirects outside the addresses a redirect may go to.
#include <cctype>

#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/extensions/WebRequestEvents.h"
#include "core/extensions/WebRequestMessages.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    if (auto answer = webrequest::readAnswer(input)) {
        auto again = webrequest::readAnswer(webrequest::encodeAnswer(*answer));
        fuzz::require(again && again->id == answer->id && again->cancel == answer->cancel &&
                      again->redirectURL == answer->redirectURL &&
                      again->requestHeaders == answer->requestHeaders);
    }
    if (auto ask = webrequest::readAsk(input)) {
        auto again = webrequest::readAsk(webrequest::encodeAsk(*ask));
        fuzz::require(again && again->url == ask->url && again->requestHeaders == ask->requestHeaders &&
                      again->event == ask->event && again->pageID == ask->pageID);
        webrequest::patternMatches(ask->event, ask->url);
        webrequest::resourceTypeOf(ask->method, ask->wantsAnswer, ask->url);
    }
    JsonValue response;
    try {
        response = parseJson(input);
    } catch (const JsonError&) {
        return 0;
    }
    auto answer = readBlockingResponse(response, "key");
    const std::string& redirect = answer.redirectURL;
    std::string lower = redirect.substr(0, 8);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fuzz::require(redirect.empty() || lower.starts_with("http://") || lower.starts_with("https://") ||
                  lower.starts_with("data:") || redirect.starts_with("webkit-extension://key/"));
    if (answer.requestHeaders)
        for (const auto& [name, value] : *answer.requestHeaders)
            fuzz::require(!name.empty() && name.find_first_of("\r\n:") == std::string::npos &&
                          value.find_first_of("\r\n") == std::string::npos);
    return 0;
}
