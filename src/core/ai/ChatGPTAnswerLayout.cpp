/*
 * Gives the sizes, colours and labels for drawing an answer, and picks the citations whose site
 * icons are fetched, comparing sites by their origin key.
 */
#include "core/ai/ChatGPTAnswerLayout.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/base/SiteOriginKey.h"
#include "core/base/Url.h"

namespace mirl::ChatGPTAnswerLayout {

TextStyle textStyle(const ChatGPTAnswerContent::Block::Style& style, bool compact) {
    if (style.kind == ChatGPTAnswerContent::Block::Kind::heading) {
        if (style.level < 3) return {compact ? 17.0 : 20.0, true};
        return {compact ? 15.0 : 17.0, true};
    }
    return {compact ? 14.0 : 16.0, false};
}

// A label 100.2 wide gives 101 + 34 = 135; from a width of 146 on, the cap of 180 holds.
double chipWidth(double labelWidth) { return std::min(std::ceil(labelWidth) + 34, chipMaxWidth); }

ChipColors chipColors(bool dark) {
    if (dark) return {0.17, 0.25, 0.65, 0.62, 0.78};
    return {0.94, 0.86, 0.65, 0.48, 0.37};
}

std::string displayedCode(std::string_view code) {
    // CR LF is tested first, since such a text also ends with a LF and would otherwise keep its
    // CR.
    if (code.ends_with("\r\n"))
        code.remove_suffix(2);
    else if (code.ends_with('\n'))
        code.remove_suffix(1);
    return std::string(code);
}

std::string codeLanguageLabel(std::string_view language) {
    return language.empty() ? "code" : std::string(language);
}

namespace {
std::string siteKey(const std::string& address) { return siteOriginKey(Url::parse(address)).value_or(""); }
}  // namespace

std::vector<std::string> faviconSources(const std::vector<ChatGPTCitation>& citations) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& citation : citations) {
        // Addresses without a site key share the empty one, so at most one of them is kept.
        if (citation.pageContextID || !seen.insert(siteKey(citation.url)).second) continue;
        out.push_back(citation.url);
        if (out.size() == 32) break;
    }
    return out;
}

std::string faviconTaskKey(std::string_view profileKey, const std::vector<ChatGPTCitation>& citations) {
    std::string key(profileKey);
    // The first site key follows the profile key directly: keys A and B after "normal" give
    // "normalA|B".
    for (std::size_t i = 0; i < citations.size(); ++i) key += (i ? "|" : "") + siteKey(citations[i].url);
    return key;
}

}  // namespace mirl::ChatGPTAnswerLayout
