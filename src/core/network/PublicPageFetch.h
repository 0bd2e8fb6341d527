#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

class OfflinePageReader;
class Url;

// Whether the AI features may fetch or open `url` at all: https on the default port, no user
// information, and a dotted host name that is neither an address literal nor a local name.
// Pure; any thread.
bool isPublicWebAddress(const Url& url);
bool isPublicWebAddress(const std::optional<Url>& url);

// Whether a numeric IPv4 or IPv6 address lies on the public internet. Pure.
bool isPublicIPAddress(std::string_view address);

// Where a page fetch looks names up and connects. The program only ever uses internet();
// tests hand in a network of their own to reach a loopback server.
struct FetchNetwork {
    // The numeric addresses of a host, in the resolver's order; none when the name doesn't
    // resolve. Blocks; runs on the background queue.
    std::function<std::optional<std::vector<std::string>>(const std::string& host)> resolve;
    // Whether the fetch may connect to one resolved address.
    std::function<bool(std::string_view address)> acceptsAddress;
    // The port https answers on.
    int port = 443;
    // The certificates to trust instead of the system's; none for the system's.
    std::optional<std::string> certificateFile;

    // The system's resolver, public addresses only, port 443, the system's certificates.
    static FetchNetwork internet();
};

// The system resolver's numeric addresses of `host`: any family, stream sockets; none on an
// error or an empty answer. Blocks.
std::optional<std::vector<std::string>> systemResolve(const std::string& host);

// The addresses of `host` when every one of them is acceptable on `network`, else none. The
// name is looked up once: the connection uses exactly these.
std::optional<std::vector<std::string>> vettedAddresses(const std::string& host, const FetchNetwork& network);

// Whether `host` resolves only to public addresses. Blocks; never on the main thread.
bool resolvesToPublicAddresses(const std::string& host);

// Throws URLError cannotDecodeContentData unless `body` is UTF-8 text that holds one of the
// tags html, head, body, article, main or p (any case) followed by a space or ">".
void checkFetchedPage(std::string_view body);

// The fetch of one public page's readable text for the AI features, outside every tab: a new
// connection without cookies, cache or credentials, to vetted addresses only, https only, no
// redirects, at most 2,000,000 bytes, read offline.
class PublicPageFetch {
public:
    static constexpr std::int64_t byteLimit = 2'000'000;
    static constexpr double idleTimeout = 8;
    static constexpr double resourceTimeout = 12;

    using Completion = std::function<void(AssetResult)>;

    // One running fetch; cancel() ends it with a cancellation error (at once, exactly once).
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual void cancel() = 0;
    };

    PublicPageFetch(MainQueue& queue, BackgroundQueue& background, OfflinePageReader& reader,
                    FetchNetwork network = FetchNetwork::internet());

    // The page's text, or the error: URLError unsupportedURL, cannotFindHost or
    // cannotDecodeContentData, the transfer's errors (AssetHTTPError, FileReadTooLargeError,
    // URLError), URLError cancelled, or the reader's. `completion` runs once on the main queue,
    // unless this object goes first: then a fetch still on its way is dropped unheard.
    std::shared_ptr<Handle> fetch(const Url& url, Completion completion);

private:
    struct Run;
    MainQueue& queue_;
    BackgroundQueue& background_;
    OfflinePageReader& reader_;
    std::shared_ptr<const FetchNetwork> network_;
    AssetTransferGroup transfers_;
    Lifetime<PublicPageFetch> lifetime_{this};
};

}  // namespace mirl
