#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// An extension's website pattern ("*://*.example.com/*", "<all_urls>"): which addresses it
// covers. A pattern with a port covers only that port, one without any port.
class ExtensionMatchPattern {
public:
    // None for text that is no pattern.
    static std::optional<ExtensionMatchPattern> parse(std::string_view text);

    bool matches(std::string_view url) const;
    // Every address `other` covers, this one covers too.
    bool covers(const ExtensionMatchPattern& other) const;
    bool matchesAllURLs() const { return allURLs_; }
    const std::string& text() const { return text_; }

    // The forms the engine's allow and block lists take, which ignore ports and know no
    // "<all_urls>": one pattern each.
    std::vector<std::string> engineForms() const;

private:
    std::string text_;
    bool allURLs_ = false;
    std::string scheme_;  // "*" for http and https
    std::string host_;    // without the leading "*." of a subdomain pattern
    bool anySubdomain_ = false;
    std::optional<std::string> port_;  // none: any port
    std::string path_;
};

// Whether `text` matches `glob`, where "*" stands for any run of characters.
bool matchesGlob(std::string_view glob, std::string_view text);

}  // namespace mirl
