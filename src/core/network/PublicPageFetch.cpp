/*
 * Fetches one web page and turns it into readable text, refusing addresses that aren't public. The
 * URL's text is judged first; then the background queue resolves the host and vets each address,
 * and the main queue starts a transfer pinned to those addresses. The bytes must pass
 * checkFetchedPage before the offline reader gets them. A shared Run travels through these steps,
 * holds whichever stage can be cancelled, and lets only the first outcome reach the completion.
 */
#include "core/network/PublicPageFetch.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/OfflinePageReader.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether the host holds a character other than a number (of any script) and ".".
bool holdsNonNumericCharacter(std::string_view host) {
    std::size_t i = 0;
    while (i < host.size()) {
        char32_t scalar = nextScalar(host, i);
        if (scalar == '.') continue;
        switch (g_unichar_type(static_cast<gunichar>(scalar))) {
            case G_UNICODE_DECIMAL_NUMBER:
            case G_UNICODE_LETTER_NUMBER:
            case G_UNICODE_OTHER_NUMBER:
                continue;
            default:
                return true;
        }
    }
    return false;
}

// An IPv4 block in host byte order. The bits of `base` below `prefix` must be zero, or the masked
// comparison in isPublicIPAddress could never match it.
struct Range {
    std::uint32_t base;
    int prefix;
};

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// Addresses that never belong to a public host: this network, private, loopback, multicast and
// reserved, link-local, shared, benchmarking and documentation ranges.
constexpr std::array<Range, 13> nonPublicIPv4 = {{
    {v4(0, 0, 0, 0), 8},
    {v4(10, 0, 0, 0), 8},
    {v4(127, 0, 0, 0), 8},
    {v4(224, 0, 0, 0), 3},
    {v4(172, 16, 0, 0), 12},
    {v4(169, 254, 0, 0), 16},
    {v4(192, 168, 0, 0), 16},
    {v4(100, 64, 0, 0), 10},
    {v4(198, 18, 0, 0), 15},
    {v4(192, 0, 0, 0), 24},
    {v4(192, 0, 2, 0), 24},
    {v4(198, 51, 100, 0), 24},
    {v4(203, 0, 113, 0), 24},
}};

std::exception_ptr urlError(URLError::Code code, const char* message) {
    return std::make_exception_ptr(URLError(code, message));
}

// Tests the character after a tag name, so that "<p" doesn't match "<pre>" and "<head" doesn't
// match "<header>".
bool isTagStart(char c) { return c == ' ' || c == '>'; }

}  // namespace

// Judges only the text of the URL and looks nothing up; what the name resolves to is left to
// vettedAddresses.
bool isPublicWebAddress(const Url& url) {
    if (!hasScheme(url, "https")) return false;
    if (url.user() || url.password()) return false;
    if (url.port() && *url.port() != 443) return false;
    if (!url.host()) return false;
    std::string host = asciiLowercased(*url.host());
    // A trailing dot is refused because "printer.local." would otherwise pass the suffix tests
    // below. A name without a dot, such as "intranet", is refused too.
    if (host.empty() || host.back() == '.' || host.find('.') == std::string::npos) return false;
    std::string_view trimmed = host;
    while (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ']')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == '[' || trimmed.back() == ']')) trimmed.remove_suffix(1);
    // Only endings count: "nas.home" is refused, while "home.example.com" goes on. "localhost" has
    // no leading dot here, so any host that merely ends in those letters is refused as well.
    for (std::string_view local : {"localhost", ".localhost", ".local", ".internal", ".home", ".lan"})
        if (trimmed == local || endsWith(trimmed, local)) return false;
    if (trimmed.find(':') != std::string_view::npos) return false;
    return holdsNonNumericCharacter(trimmed);
}

bool isPublicWebAddress(const std::optional<Url>& url) { return url && isPublicWebAddress(*url); }

bool isPublicIPAddress(std::string_view address) {
    // inet_pton needs a terminated string, which a string_view doesn't promise.
    std::string text(address);
    in_addr ipv4{};
    if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1) {
        std::uint32_t value = ntohl(ipv4.s_addr);
        for (const auto& range : nonPublicIPv4) {
            std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - range.prefix);
            if ((value & mask) == range.base) return false;
        }
        return true;
    }
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, text.c_str(), &ipv6) == 1) {
        const unsigned char* bytes = ipv6.s6_addr;
        // Keeps the top three bits, so only 2000::/3 (first byte 0x20 to 0x3F) goes on. That
        // leaves out ::1, fc00::/7, fe80::/10, multicast and IPv4-mapped addresses without a
        // table.
        if ((bytes[0] & 0xE0) != 0x20) return false;
        // 2001:db8::/32, the documentation range inside 2000::/3.
        bool documentation = bytes[0] == 0x20 && bytes[1] == 0x01 && bytes[2] == 0x0d && bytes[3] == 0xb8;
        return !documentation;
    }
    return false;
}

FetchNetwork FetchNetwork::internet() {
    FetchNetwork network;
    network.resolve = systemResolve;
    network.acceptsAddress = isPublicIPAddress;
    return network;
}

std::optional<std::vector<std::string>> systemResolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
        if (list) freeaddrinfo(list);
        return std::nullopt;
    }
    std::vector<std::string> addresses;
    bool failed = false;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[1025] = {};
        if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) !=
            0) {
            // One address that can't be written as text discards the whole answer. The loop is
            // left rather than the function, so that the list is still freed.
            failed = true;
            break;
        }
        addresses.emplace_back(text);
    }
    freeaddrinfo(list);
    if (failed || addresses.empty()) return std::nullopt;
    return addresses;
}

std::optional<std::vector<std::string>> vettedAddresses(const std::string& host,
                                                        const FetchNetwork& network) {
    auto addresses = network.resolve(host);
    if (!addresses || addresses->empty()) return std::nullopt;
    for (const auto& address : *addresses)
        if (!network.acceptsAddress(address)) return std::nullopt;
    return addresses;
}

bool resolvesToPublicAddresses(const std::string& host) {
    return vettedAddresses(host, FetchNetwork::internet()).has_value();
}

void checkFetchedPage(std::string_view body) {
    if (!isValidUtf8(body))
        throw URLError(URLError::Code::cannotDecodeContentData, "cannot decode content data");
    // The search resumes just after each "<", so "<!doctype html><p>" fails at the first and
    // passes at the second. A closing "</p>" doesn't count.
    for (std::size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
        std::string_view rest = body.substr(at + 1);
        for (std::string_view tag : {"html", "head", "body", "article", "main", "p"})
            if (rest.size() > tag.size() && startsWithIgnoringAsciiCase(rest, tag) &&
                isTagStart(rest[tag.size()]))
                return;
    }
    throw URLError(URLError::Code::cannotDecodeContentData, "cannot decode content data");
}

struct PublicPageFetch::Run final : Handle {
    Completion completion;
    bool finished = false;
    std::shared_ptr<AssetTransfer> transfer;
    std::shared_ptr<OfflinePageReader::Reading> reading;

    // `finished` is set and the completion moved out before the call, so a completion that cancels
    // or finishes again does nothing. The callbacks of the transfer and the reading capture this
    // Run; letting go of both here keeps them from holding each other alive.
    void finish(AssetResult outcome) {
        if (finished) return;
        finished = true;
        auto done = std::move(completion);
        completion = nullptr;
        transfer.reset();
        reading.reset();
        if (done) done(std::move(outcome));
    }

    void cancel() override {
        if (finished) return;
        // Copies are taken because finish() resets both members, and the completion is to hear the
        // cancellation before the work is stopped.
        auto running = transfer;
        auto read = reading;
        finish(AssetResult::failure(urlError(URLError::Code::cancelled, "cancelled")));
        // Their own ends arrive after this one and are dropped.
        if (running) running->cancel();
        if (read) read->cancel();
    }
};

PublicPageFetch::PublicPageFetch(MainQueue& queue, BackgroundQueue& background, OfflinePageReader& reader,
                                 FetchNetwork network)
    : queue_(queue),
      background_(background),
      reader_(reader),
      network_(std::make_shared<const FetchNetwork>(std::move(network))) {}

std::shared_ptr<PublicPageFetch::Handle> PublicPageFetch::fetch(const Url& address, Completion completion) {
    auto run = std::make_shared<Run>();
    run->completion = std::move(completion);
    if (!isPublicWebAddress(address) || !address.host()) {
        // Posted rather than called, so the refusal takes the same main queue route as other
        // outcomes. A cancel() that comes first wins, and this finish() then does nothing.
        queue_.post([run] {
            run->finish(AssetResult::failure(urlError(URLError::Code::unsupportedURL, "unsupported URL")));
        });
        return run;
    }
    std::string host = *address.host();
    // Fetched and read at the address in its usual form, whatever the letter case of its scheme.
    const Url url = address.withScheme("https");
    MainQueue& queue = queue_;
    auto network = network_;
    // Captures no `this`, since the object may go while the lookup blocks. The network is shared
    // and `alive` is only looked at back on the main queue; the queue itself is held by reference
    // and must outlive the task.
    background_.run([run, host, url, network, &queue, alive = lifetime_.weak()] {
        auto addresses = vettedAddresses(host, *network);
        queue.post([run, url, network, addresses = std::move(addresses), alive] {
            auto* self = Lifetime<PublicPageFetch>::get(alive);
            if (!self || run->finished) return;
            MainQueue& queue = self->queue_;
            OfflinePageReader& reader = self->reader_;
            // A name that doesn't resolve and one with a refused address end in the same error.
            if (!addresses) {
                run->finish(AssetResult::failure(
                    urlError(URLError::Code::cannotFindHost,
                             "A server with the specified hostname could not be found.")));
                return;
            }
            auto transfer = std::make_shared<AssetTransfer>(queue, byteLimit, false, url, false);
            PinnedConnection pinned;
            pinned.addresses = *addresses;
            pinned.port = network->port;
            pinned.certificateFile = network->certificateFile;
            pinned.headers = {"Accept: text/html, application/xhtml+xml"};
            pinned.resourceTimeout = resourceTimeout;
            transfer->pin(std::move(pinned));
            // Stored before start(), so that cancel() can reach the transfer as soon as it runs.
            run->transfer = transfer;
            self->transfers_.add(transfer);
            transfer->start(idleTimeout, [run, &reader](AssetResult outcome) {
                if (run->finished) return;
                run->transfer.reset();
                if (!outcome.succeeded()) return run->finish(std::move(outcome));
                try {
                    checkFetchedPage(outcome.value());
                } catch (const URLError&) {
                    return run->finish(AssetResult::failure(std::current_exception()));
                }
                auto reading = reader.readHTML(outcome.value(),
                                               [run](AssetResult text) { run->finish(std::move(text)); });
                // The reader may call back before readHTML returns. The Run is finished by then,
                // and storing the reading would keep it after finish() had let go of it.
                if (!run->finished) run->reading = std::move(reading);
            });
        });
    });
    // Dropping the handle doesn't cancel the fetch, because the queued steps hold the Run
    // themselves.
    return run;
}

}  // namespace mirl
