// The body of a fetched public page as the fetch checks it, and the addresses and host names
// its rules judge.
#include "FuzzSupport.h"
#include "core/base/UrlValue.h"
#include "core/network/PublicPageFetch.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    try {
        checkFetchedPage(text);
    } catch (const URLError& error) {
        fuzz::require(error.code() == URLError::Code::cannotDecodeContentData);
    }
    (void)isPublicIPAddress(text);
    // An address the rules let through is https on the default port with a dotted host.
    if (auto url = Url::parse(std::string("https://") + std::string(text) + "/");
        url && isPublicWebAddress(*url))
        fuzz::require(url->host() && url->host()->find('.') != std::string::npos && !url->hasUserInfo());
    return 0;
}
