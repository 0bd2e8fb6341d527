/*
 * Turns the text of the Public Suffix List into a set of rules and uses such a set to find the
 * part of a host name that one registrant owns. Loading keeps each rule with its marker as a plain
 * string, so the lookup needs no rule parser: it builds the strings a matching rule would have and
 * asks whether the set holds them. The program's own set is built once, while the lookup takes
 * whichever set it is given.
 */
#include "core/sites/PublicSuffix.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/base/Resources.h"
#include "core/base/Url.h"

namespace mirl {
namespace {

constexpr std::string_view fallbackRules = "com\norg\nnet\nco.uk\ncom.au\nco.jp\ngithub.io";

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool isASCII(std::string_view text) {
    // Unsigned, because where plain char is signed a byte from 0x80 up is negative and would pass
    // for ASCII.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// The ASCII form of a Unicode rule, its marker kept; none when IDNA refuses it.
std::optional<std::string> asciiRule(std::string_view rule) {
    // The marker is set aside because "!" and "*" are no part of the domain name that IDNA
    // converts.
    std::string_view marker;
    if (rule.starts_with("!")) marker = rule.substr(0, 1);
    else if (rule.starts_with("*.")) marker = rule.substr(0, 2);
    auto ascii = asciiDomainName(rule.substr(marker.size()));
    if (!ascii) return std::nullopt;
    return std::string(marker) + *ascii;
}

// A label read as a decimal integer, optionally signed, within the 64-bit range.
bool isInteger(const std::string& label) {
    std::size_t digits = (label.starts_with("+") || label.starts_with("-")) ? 1 : 0;
    if (digits == label.size()) return false;
    for (std::size_t i = digits; i < label.size(); ++i)
        if (label[i] < '0' || label[i] > '9') return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old ERANGE would count
    // against this label.
    errno = 0;
    std::strtoll(label.c_str(), nullptr, 10);
    return errno != ERANGE;
}

std::string joined(const std::vector<std::string>& labels, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < labels.size(); ++i) {
        if (i > from) out += '.';
        out += labels[i];
    }
    return out;
}

}  // namespace

PublicSuffixRules loadPublicSuffixRules(std::optional<std::string_view> text) {
    // Declared outside the block because `text` becomes a view of it and is read until the loop
    // ends.
    std::optional<std::string> resource;
    if (!text) {
        resource = resourceBytes("public_suffix_list.dat");
        text = resource ? std::string_view(*resource) : fallbackRules;
    }
    PublicSuffixRules rules;
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.starts_with("//")) continue;
        rules.emplace(line);
        if (!isASCII(line))
            if (auto ascii = asciiRule(line)) rules.insert(std::move(*ascii));
    }
    return rules;
}

const PublicSuffixRules& publicSuffixRules() {
    static const PublicSuffixRules rules = loadPublicSuffixRules();
    return rules;
}

std::string registrableDomain(std::string_view host, const PublicSuffixRules& rules) {
    // A fully qualified name ends in the root's dot; the answer keeps it, so it stays the end
    // of the host.
    if (host.size() > 1 && host.back() == '.' && host[host.size() - 2] != '.') {
        std::string domain = registrableDomain(host.substr(0, host.size() - 1), rules);
        return domain.empty() ? domain : domain + ".";
    }
    std::vector<std::string> labels;
    std::string label;
    bool emptyLabel = false;
    for (char c : host) {
        if (c == '.') {
            emptyLabel = emptyLabel || label.empty();
            labels.push_back(std::move(label));
            label.clear();
        } else {
            label += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    }
    if (host.empty() || host.find('.') == std::string_view::npos) return std::string(host);
    // "x.attacker..com" is no name under "attacker.com": dropping the empty label would answer a
    // domain the host doesn't end with.
    if (emptyLabel || label.empty()) return std::string();
    labels.push_back(std::move(label));
    bool numeric = true;
    for (const auto& l : labels) numeric = numeric && isInteger(l);
    if (numeric) return std::string(host);

    const std::size_t n = labels.size();
    // An unlisted ending counts as a suffix of one label. With "co.uk" listed,
    // "shop.example.co.uk" matches at i = 2, so the suffix has 4 - 2 = 2 labels and the answer
    // starts at label 4 - 3 = 1: "example.co.uk".
    std::size_t suffixLength = 1;
    for (std::size_t i = 0; i < n; ++i) {
        std::string candidate = joined(labels, i);
        if (rules.contains("!" + candidate)) {
            suffixLength = n - i - 1;
            break;
        }
        if (rules.contains(candidate)) suffixLength = std::max(suffixLength, n - i);
        if (i + 1 < n && rules.contains("*." + joined(labels, i + 1))) suffixLength = std::max(suffixLength, n - i);
    }
    return joined(labels, n - std::min(suffixLength + 1, n));
}

}  // namespace mirl
