/*
 * Turns blocked domains into WebKit rule JSON and derives the pieces and names under which rule
 * lists are kept. Text becomes a vector of domains, the vector is cut into spans, and a span can
 * be hashed into an identifier, while the JSON is written from a whole vector. The spans borrow
 * the vector's strings, so it must outlive them unchanged. A separate predicate decides whether a
 * page is subject to blocking.
 */
#include "core/privacy/ContentRules.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "core/base/Json.h"

namespace mirl {

std::string makeContentRuleJSON(const std::vector<std::string>& domains) {
    static const char* resourceTypes[] = {"image", "style-sheet",  "script", "font",
                                          "raw",   "svg-document", "media",  "popup"};
    JsonWriter out;
    out.beginArray();
    for (const auto& domain : domains) {
        std::string escaped;
        for (char c : domain) {
            // The filter is a regular expression in which a bare dot matches any character:
            // unescaped, "a.com" would also match "axcom".
            if (c == '.') escaped.push_back('\\');
            escaped.push_back(c);
        }
        out.beginObject();
        out.key("trigger");
        out.beginObject();
        putMember(out, "url-filter", "^https?://([^/]+\\.)?" + escaped + "[:/]");
        out.key("resource-type");
        out.beginArray();
        for (const char* type : resourceTypes) out.string(type);
        out.endArray();
        out.endObject();
        out.key("action");
        out.beginObject();
        putMember(out, "type", "block");
        out.endObject();
        out.endObject();
    }
    out.endArray();
    return out.take();
}

std::string contentRuleListIdentifier(std::span<const std::string> domains) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    for (std::size_t i = 0; i < domains.size(); ++i) {
        // The separator keeps different splits apart: {"ab", "c"} and {"a", "bc"} would otherwise
        // hash the same bytes.
        if (i > 0) EVP_DigestUpdate(context.get(), "\n", 1);
        EVP_DigestUpdate(context.get(), domains[i].data(), domains[i].size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string identifier(contentRuleListPrefix);
    for (unsigned int i = 0; i < 10 && i < length; ++i) {
        identifier.push_back(hex[digest[i] >> 4]);
        identifier.push_back(hex[digest[i] & 0xF]);
    }
    return identifier;
}

std::vector<std::string> domainLines(std::string_view text) {
    std::vector<std::string> domains;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty()) domains.emplace_back(line);
        // Without a further LF, substr has already taken the whole rest, so a last line needs no
        // terminator.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return domains;
}

std::vector<std::span<const std::string>> contentRuleChunks(const std::vector<std::string>& domains,
                                                            std::size_t chunkSize) {
    std::vector<std::span<const std::string>> chunks;
    // A zero step would never advance the loop below.
    if (chunkSize == 0) return chunks;
    for (std::size_t start = 0; start < domains.size(); start += chunkSize)
        chunks.emplace_back(domains.data() + start, std::min(chunkSize, domains.size() - start));
    return chunks;
}

bool blocksContent(bool blockerEnabled, const std::vector<std::string>& allowedSites,
                   const std::optional<std::string>& host) {
    if (!blockerEnabled) return false;
    // The missing host is tested first, so an empty optional is never dereferenced.
    return !host || std::find(allowedSites.begin(), allowedSites.end(), *host) == allowedSites.end();
}

}  // namespace mirl
