// The WWW-Authenticate values of a sync server's 401, one a line: a Digest challenge is read or
// refused, and the answer made to it is one header line whatever the server wrote.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/sync/DigestAuthentication.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> headers;
    auto input = fuzz::text(data, size);
    for (std::size_t start = 0; start <= input.size();) {
        auto end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        headers.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& header : headers) {
        auto challenge = parseDigestChallenge(header);
        if (!challenge) continue;
        auto answer = digestAuthorization(*challenge, "me", "secret", "PUT", "/dav/a.json", 1, "c0ffee");
        fuzz::require(answer.starts_with("Digest username=\""));
        for (char c : answer) fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    // The one chosen is one of those read.
    if (auto chosen = chooseDigestChallenge(headers))
        fuzz::require(std::any_of(headers.begin(), headers.end(), [&](const std::string& header) {
            return parseDigestChallenge(header) == chosen;
        }));
    return 0;
}
