/*
 * Builds the answer to an HTTP Digest challenge. chooseDigestChallenge parses each header value
 * and keeps one challenge, and digestAuthorization hashes it with the credentials and the request
 * into the header value to send. digestRequestTarget cuts the request target out of an address.
 * Parsing has to refuse unknown algorithms, because digestHex computes MD5 for every name that
 * doesn't start with "sha-256". Nothing is kept between calls, so the caller supplies the nonce
 * count and the client nonce.
 */
#include "core/sync/DigestAuthentication.h"

#include <algorithm>
#include <cstdio>

#include "core/base/HexDigest.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

std::string digestHex(const std::string& algorithm, std::string_view text) {
    return hexDigest(text, asciiLowercased(algorithm).starts_with("sha-256") ? DigestKind::sha256 : DigestKind::md5);
}

bool isDigestAlgorithmKnown(const std::string& algorithm) {
    auto lower = asciiLowercased(algorithm);
    return lower == "md5" || lower == "md5-sess" || lower == "sha-256" || lower == "sha-256-sess";
}

// A quoted-string with its escapes undone, or a token; `at` moves past it.
std::string readDigestParameter(std::string_view text, std::size_t& at) {
    std::string value;
    if (at < text.size() && text[at] == '"') {
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            // Skips the backslash and takes the next character as it is, so an escaped quote
            // doesn't end the value. A backslash that ends the text is kept.
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            value += text[at];
        }
        if (at < text.size()) ++at;
        return value;
    }
    while (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\t') value += text[at++];
    return value;
}

// Escapes what readDigestParameter unescaped, so a realm or nonce goes back with the same content.
std::string quotedDigestValue(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::optional<DigestChallenge> parseDigestChallenge(std::string_view header) {
    header = trimmedWhitespaceAndNewlines(header);
    // The header is already trimmed, so a bare "Digest" without parameters has six characters and
    // is refused here.
    if (header.size() < 7 || asciiLowercased(header.substr(0, 7)) != "digest ") return std::nullopt;
    DigestChallenge challenge;
    bool realm = false, nonce = false;
    std::size_t at = 7;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t' || header[at] == ',')) ++at;
        // The previous value has been read past by now, so an equals sign inside a quoted nonce is
        // not taken for a separator.
        auto equals = header.find('=', at);
        if (equals == std::string_view::npos) break;
        auto name = asciiLowercased(trimmedWhitespaceAndNewlines(header.substr(at, equals - at)));
        at = equals + 1;
        while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
        auto value = readDigestParameter(header, at);
        if (name == "realm") {
            challenge.realm = value;
            realm = true;
        } else if (name == "nonce") {
            challenge.nonce = value;
            nonce = true;
        } else if (name == "opaque") {
            challenge.opaque = value;
        } else if (name == "algorithm") {
            challenge.algorithm = value;
        } else if (name == "qop") {
            // Walks the comma-separated list: "auth-int, auth" matches at its second item, while
            // "auth-int" alone leaves qopAuth false.
            for (std::size_t start = 0; start <= value.size();) {
                auto comma = value.find(',', start);
                if (comma == std::string::npos) comma = value.size();
                if (asciiLowercased(trimmedWhitespaceAndNewlines(
                        std::string_view(value).substr(start, comma - start))) == "auth")
                    challenge.qopAuth = true;
                start = comma + 1;
            }
        } else if (name == "stale") {
            challenge.stale = asciiLowercased(value) == "true";
        } else if (name == "userhash") {
            challenge.userhash = asciiLowercased(value) == "true";
        }
    }
    // The flags tell a missing realm or nonce from an empty one. A missing algorithm passes, as
    // the field starts as "MD5".
    if (!realm || !nonce || !isDigestAlgorithmKnown(challenge.algorithm)) return std::nullopt;
    // Every value goes back in a header line of ours: a control character would break it.
    auto plain = [](const std::string& value) {
        return std::none_of(value.begin(), value.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would count as control
            // characters without the cast, refusing a UTF-8 realm.
            auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        });
    };
    if (!plain(challenge.realm) || !plain(challenge.nonce) || (challenge.opaque && !plain(*challenge.opaque)))
        return std::nullopt;
    return challenge;
}

std::optional<DigestChallenge> chooseDigestChallenge(const std::vector<std::string>& headers) {
    std::optional<DigestChallenge> chosen;
    for (const auto& header : headers) {
        auto challenge = parseDigestChallenge(header);
        if (!challenge) continue;
        bool strong = asciiLowercased(challenge->algorithm).starts_with("sha-256");
        // The first usable challenge stands unless a SHA-256 one follows an MD5 one; between
        // equals the server's order decides.
        if (!chosen || (strong && !asciiLowercased(chosen->algorithm).starts_with("sha-256")))
            chosen = challenge;
    }
    return chosen;
}

std::string digestAuthorization(const DigestChallenge& challenge, std::string_view user,
                                std::string_view password, std::string_view method, std::string_view uri,
                                std::uint32_t nc, std::string_view cnonce) {
    const auto& algorithm = challenge.algorithm;
    auto join = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        bool first = true;
        for (auto part : parts) {
            if (!first) out += ':';
            first = false;
            out += part;
        }
        return out;
    };
    auto ha1 = digestHex(algorithm, join({user, challenge.realm, password}));
    // The session variants hash the first digest again with both nonces. The test ignores case
    // because the algorithm keeps the server's spelling.
    if (asciiLowercased(algorithm).ends_with("-sess"))
        ha1 = digestHex(algorithm, join({ha1, challenge.nonce, cnonce}));
    auto ha2 = digestHex(algorithm, join({method, uri}));
    // Eight hex digits and the terminating null: a count of 1 gives "00000001". The same text is
    // hashed and sent, since the server computes its digest from what it receives.
    char count[9];
    std::snprintf(count, sizeof count, "%08x", nc);
    auto response = challenge.qopAuth
                        ? digestHex(algorithm, join({ha1, challenge.nonce, count, cnonce, "auth", ha2}))
                        : digestHex(algorithm, join({ha1, challenge.nonce, ha2}));
    // With userhash the name travels as a digest of user and realm, while ha1 above is still made
    // from the plain name.
    std::string name =
        challenge.userhash ? digestHex(algorithm, join({user, challenge.realm})) : std::string(user);
    // The uri sent here must be the very text hashed into ha2, or the response won't match.
    std::string header = "Digest username=" + quotedDigestValue(name) +
                         ", realm=" + quotedDigestValue(challenge.realm) +
                         ", nonce=" + quotedDigestValue(challenge.nonce) + ", uri=" + quotedDigestValue(uri) +
                         ", algorithm=" + algorithm + ", response=" + quotedDigestValue(response);
    if (challenge.opaque) header += ", opaque=" + quotedDigestValue(*challenge.opaque);
    if (challenge.qopAuth)
        header += ", qop=auth, nc=" + std::string(count) + ", cnonce=" + quotedDigestValue(cnonce);
    if (challenge.userhash) header += ", userhash=true";
    return header;
}

std::string digestRequestTarget(std::string_view url) {
    auto scheme = url.find("://");
    auto start = scheme == std::string_view::npos ? 0 : url.find('/', scheme + 3);
    if (start == std::string_view::npos) return "/";
    auto target = url.substr(start);
    // A fragment is never part of an HTTP request target.
    if (auto fragment = target.find('#'); fragment != std::string_view::npos)
        target = target.substr(0, fragment);
    return std::string(target);
}

}  // namespace mirl
