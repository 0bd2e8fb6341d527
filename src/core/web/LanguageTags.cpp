/*
 * Turns locale names into language tags. Each name is cut down to language and region, checked and
 * put in the usual case; userLanguageTags() runs the LANGUAGE entries and then the chosen locale
 * through this and gathers the results without duplicates.
 */
#include "core/web/LanguageTags.h"

#include <algorithm>

#include "core/base/Text.h"

namespace mirl {

namespace {

// Compares ASCII ranges directly, so the result does not depend on the process locale.
bool languageTagPartIs(std::string_view part, std::size_t shortest, std::size_t longest, bool digits) {
    if (part.size() < shortest || part.size() > longest) return false;
    return std::all_of(part.begin(), part.end(), [digits](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (digits && c >= '0' && c <= '9');
    });
}

}  // namespace

std::string languageTagOfLocale(std::string_view locale) {
    // The codeset and the modifier say nothing of the language.
    locale = locale.substr(0, locale.find_first_of(".@"));
    // Without an underscore the whole name is the language: "sr@latin" has become "sr" and gives
    // "sr".
    std::string_view language = locale.substr(0, locale.find('_'));
    std::string_view region =
        locale.find('_') == std::string_view::npos ? std::string_view() : locale.substr(locale.find('_') + 1);
    // "POSIX" needs this test, since its five letters would pass as a language. "C.UTF-8" has
    // already been cut to "C".
    if (language == "C" || language == "POSIX") return "";
    if (!languageTagPartIs(language, 2, 8, false)) return "";
    std::string tag = asciiLowercased(language);
    if (region.empty()) return tag;
    // A region is two letters or three digits; anything else leaves the language alone.
    bool letters = languageTagPartIs(region, 2, 2, false);
    // languageTagPartIs() would let letters through as well, so digits are tested here: "es_419"
    // gives "es-419", while "zh_Hant_TW" has the region "Hant_TW" and gives just "zh".
    bool number = region.size() == 3 &&
                  std::all_of(region.begin(), region.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!letters && !number) return tag;
    std::string upper(region);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tag + "-" + upper;
}

std::vector<std::string> userLanguageTags(std::string_view language, std::string_view all,
                                          std::string_view messages, std::string_view lang) {
    // An empty variable counts as unset, so an empty LC_ALL falls through to LC_MESSAGES and then
    // LANG.
    std::string_view locale = !all.empty() ? all : !messages.empty() ? messages : lang;
    std::string localeTag = languageTagOfLocale(locale);
    std::vector<std::string> tags;
    auto add = [&tags](std::string tag) {
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(std::move(tag));
    };
    // gettext reads LANGUAGE only when the locale is not C: the user asked for no translation.
    if (!localeTag.empty()) {
        // Empty entries, as in "fr::de", give an empty tag that add() drops.
        while (!language.empty()) {
            auto colon = language.find(':');
            add(languageTagOfLocale(language.substr(0, colon)));
            language = colon == std::string_view::npos ? std::string_view() : language.substr(colon + 1);
        }
    }
    // The locale comes after the list: "fr:de" with "de_DE.UTF-8" gives "fr", "de", "de-DE".
    add(localeTag);
    if (tags.empty()) tags.push_back("en-US");
    return tags;
}

}  // namespace mirl
