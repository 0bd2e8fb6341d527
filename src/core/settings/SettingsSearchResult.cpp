/*
 * Turns a typed query into a ranked list of settings rows and saved websites. A fixed table of
 * entries is built once, and its words are lower-cased, shortened and cached at the first query
 * that has words. The query's words are shortened the same way, and an entry matches when each of
 * them occurs inside some word of its title, section or keywords. Saved websites and application
 * names change between calls, so their words are prepared anew each time. Matches are then sorted
 * with the query's unshortened words, so the shortening decides what is found but not how it
 * ranks.
 */
#include "core/settings/SettingsSearchResult.h"

#include <algorithm>

#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

// Builds a row of the fixed table. The empty last field tells it from a saved website, whose
// result carries its site key there.
SettingsSearchResult entry(const char* id, const char* section, const char* title, const char* keywords) {
    return {id, section, title, keywords, std::nullopt};
}

// A word of five or more characters loses a final "s"; both query and text are stemmed alike.
std::string stemmed(std::string word) {
    // The length test also keeps back() off an empty string, and since "s" is a single byte,
    // pop_back() takes a whole character. "groups" becomes "group", while "tabs" has four
    // characters and stays. A half-typed word survives this too: "brows" is searched as "brow",
    // which "browsing" still contains.
    if (characterCount(word) >= 5 && word.back() == 's') word.pop_back();
    return word;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr() clips the length to what is there, so a text shorter than the prefix compares
    // unequal instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The table is built at the first call and lives until the program ends, so callers may keep the
// reference. Its order matters twice: matchSettings() pairs each entry with its cached words by
// position, and results of equal rank and title stay in this order. matchSettings() also compares
// the ids "power-saver" and "external-app-links" literally, so renaming either here alone would
// silently drop its special handling.
const std::vector<SettingsSearchResult>& settingsSearchIndex() {
    static const std::vector<SettingsSearchResult> index = {
        entry("new-tabs-at-top", "general", "add new tabs at the top", "order insert bottom position"),
        entry("download-cache", "general", "remove cached transfers after",
              "downloads cleanup cache retention days"),
        entry(
            "icloud-sync", "sync", "sync across computers · experimental",
            "cloud computers devices sidebar profiles pinned tabs groups preferences other computers webdav "
            "experimental"),
        entry("automatic-update-checks", "general", "check for updates automatically",
              "software packages periodic background reminder version"),
        entry("automatic-updates", "general", "install updates automatically",
              "software packages download install version"),
        entry("pinned-layout", "general", "pinned tab layout", "grid list sidebar pins rows"),
        entry("restore", "general", "restore windows and tabs", "startup launch session reopen"),
        entry("quit-warning", "general", "warn before quitting",
              "quit exit confirmation unsaved work control q"),
        entry("sleep-tabs", "general", "sleep idle tabs",
              "memory performance suspend unload battery thirty minutes"),
        entry("custom-new-tab", "general", "custom new tab URL", "homepage start page website"),
        entry("browsing-time", "advanced", "local browsing time",
              "tracking screen time private consent statistics widgets"),
        entry("power-saver", "advanced", "power saver",
              "battery low power energy percentage background menu"),
        entry("performance-indicator", "advanced", "performance indicator",
              "game mode power saver battery icon window controls header show visibility when active always "
              "never "
              "hide"),
        entry("game-mode", "advanced", "game mode", "gaming performance fps frame rate latency power"),
        entry("import-data", "profiles", "import browsing data",
              "profile cookies history bookmarks export migrate"),
        entry("web-notifications", "websites", "website notifications", "permission alerts notifications"),
        entry("download-permissions", "websites", "ask before downloading from a new site",
              "downloads permission prompt allow block domain subdomain private"),
        entry("link-preview", "general", "show link preview on hover",
              "link destination url hover status bar toast preview"),
        entry("link-groups", "general", "browsing trails", "links groups tab history"),
        entry("tint-wonderbar", "appearance", "tint wonderbar",
              "omnibar theme container background colour color"),
        entry("resize-transition", "appearance", "soften sidebar resizing",
              "blur fade page transitions sidebar width animation resize"),
        entry("applescript", "advanced", "JavaScript from D-Bus scripts", "automation scripting dbus"),
        entry("icon-style", "appearance", "icons", "mirl system Tarnveld icon style symbols"),
        entry("appearance", "appearance", "appearance", "light dark system theme"),
        entry("sidebar-only-chrome", "appearance", "sidebar-only titlebar",
              "hide titlebar toolbar gray grey dots window controls hover"),
        entry("searchable-context-menus", "advanced", "searchable context menus",
              "right click search filter actions menu"),
        entry("capitalize-menus", "advanced", "capitalize menu labels",
              "context menus menu bar uppercase lowercase title case normal capitalization"),
        entry("page-margins", "appearance", "keep page margins when sidebar is hidden",
              "rounded border edges detection background inset padding compact sidebar-only"),
        entry("profile-color", "appearance", "profile color",
              "theme tint intensity custom colour picker palette sidebar subtle balanced rich window "
              "transparency "
              "translucent glass frosted"),
        entry("default-browser", "general", "default browser", "open links default application"),
        entry("start-page", "general", "customize start page",
              "widgets background wallpaper favorites clock notes sidebar weather"),
        entry("sidebar-weather", "sidebar", "show weather in sidebar", "compact forecast widget"),
        entry("weather", "sidebar", "weather city and provider",
              "forecast location fahrenheit celsius temperature open-meteo"),
        entry("google-suggestions", "search", "search suggestions",
              "autocomplete wonderbar prediction Google DuckDuckGo Wikipedia provider"),
        entry("alternate-search", "search", "alternate search shortcut",
              "provider redirect perplexity custom command return quick answer chatgpt zadu ask mirl"),
        entry("ai-features", "intelligence", "intelligence features and answer provider",
              "ai artificial intelligence chatgpt claude local on device ask mirl disable models"),
        entry("default-ai-model", "intelligence", "default AI provider, model and thinking effort",
              "default intelligence models reasoning inherited quick search chat"),
        entry("quick-search-model", "intelligence", "quick search provider and model",
              "automatic chatgpt claude fast thinking ai"),
        entry("side-chat-model", "intelligence", "side chat provider and model",
              "automatic chatgpt claude thinking ai"),
        entry("ai-search-engine", "intelligence", "AI web search engine",
              "google duckduckgo bing tools sources provider"),
        entry("chatgpt-account-rules", "intelligence", "ChatGPT account rules",
              "multiple accounts routing quick search side chat summaries connections"),
        entry("summaries", "intelligence", "page summaries",
              "tl dr tldr summarize summary model zadu claude"),
        entry("chatgpt-connection", "intelligence", "ChatGPT accounts",
              "connect multiple accounts sign in model zadu usage rules routing"),
        entry("claude-connection", "intelligence", "Claude connection",
              "anthropic api key billing model connect"),
        entry("side-chat-password", "intelligence", "require password to use side chat",
              "password authentication unlock protect chat"),
        entry("saved-chats", "intelligence", "saved chats", "sync transcripts encrypted"),
        entry("site-discovery", "search", "remote site discovery", "popular websites catalog suggestions"),
        entry("profiles", "profiles", "profiles and personalization",
              "name emoji icon tint color edit delete remove container private"),
        entry(
            "websites", "websites", "saved website decisions",
            "site permissions camera microphone javascript autoplay zoom open apps automatic ask deny block"),
        entry("external-app-links", "websites", "app links",
              "external local applications app-wide all profiles always automatic open ask never block reset "
              "defaults "
              "handlers"),
        entry("pointerCapture", "websites", "allow websites to capture the pointer",
              "mouse cursor lock pointer capture games escape"),
        entry("blocker", "privacy", "block ads and trackers", "adblock privacy content blocking exceptions"),
        entry("filters", "privacy", "update blocking filters", "adguard ads trackers"),
        entry("cookies", "privacy", "allow and manage cookies",
              "cookie storage website data sign out delete"),
        entry("clear", "privacy", "clear browsing data",
              "delete erase history cache cookies downloads timeframe"),
        entry("save-passwords", "passwords", "offer to save login passwords",
              "credentials keyring remember login"),
        entry("autofill", "passwords", "suggest saved logins", "autofill password username email fill"),
        entry("saved-passwords", "passwords", "saved passwords",
              "reveal delete username keyring credentials import csv password manager generate copy edit"),
        entry("extensions", "extensions", "installed extensions",
              "plugins chrome disable enable remove compatibility"),
        entry("install-extension", "extensions", "install an extension",
              "chrome web store crx unpacked folder package"),
        entry("developer", "advanced", "developer menu and inspection",
              "inspect devtools console source debug"),
        entry("inspector-mode", "advanced", "web inspector placement",
              "devtools inline dock detached separate window"),
        entry("identity", "advanced", "default browser identity",
              "user agent safari desktop automatic webkit"),
    };
    return index;
}

std::string siteKeyDisplayForm(std::string_view siteKey) {
    const std::string lower = lowercased(siteKey);
    if (startsWith(lower, "https://")) return std::string(siteKey.substr(8));
    if (startsWith(lower, "http://")) return std::string(siteKey.substr(7));
    return std::string(siteKey);
}

SettingsSearchResult savedWebsiteResult(const std::string& siteKey) {
    // The key serves as the row's id and again as websiteOrigin, which marks the result as a
    // website. The title loses the scheme, but the keywords keep the whole key.
    return {siteKey, "websites", siteKeyDisplayForm(siteKey), "saved website site permissions " + siteKey,
            siteKey};
}

// Serves as the comparison of the sort in matchSettings(), so it must stay a strict ordering: two
// results with equal counts and equal titles give false both ways. For the words "sidebar" and
// "weather", "show weather in sidebar" counts 2, "weather city and provider" 1 and "customize
// start page" 0, and they are listed in that order.
bool settingsResultRanks(const SettingsSearchResult& first, const SettingsSearchResult& second,
                         const std::vector<std::string>& words) {
    const auto count = [&](const SettingsSearchResult& result) {
        // Each word counts once per title however often it occurs there, but a word typed twice
        // counts twice. It may sit inside a longer word, as "tab" does in "tabs".
        return std::count_if(words.begin(), words.end(), [&](const std::string& word) {
            return result.title.find(word) != std::string::npos;
        });
    };
    const auto a = count(first), b = count(second);
    if (a != b) return a > b;
    // Titles compare byte by byte, not by a language's rules, so capitals come before small
    // letters.
    return first.title < second.title;
}

namespace {

// The lower-cased, stemmed words an entry is searched by.
std::vector<std::string> haystackWords(const std::string& text) {
    // Lower-casing comes before the stemming because stemmed() only recognises a small "s".
    auto words = splitIntoWords(lowercased(text));
    for (auto& word : words) word = stemmed(std::move(word));
    return words;
}

// Each query word may be found in a different haystack word or in the same one: "auto" and "fill"
// both match "autofill". A match can't span two haystack words, since each is searched separately.
// With no query words the answer is true for every haystack, which is why matchSettings() returns
// early on an empty query.
bool holdsAll(const std::vector<std::string>& haystack, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
        return std::any_of(haystack.begin(), haystack.end(),
                           [&](const std::string& text) { return text.find(word) != std::string::npos; });
    });
}

}  // namespace

std::vector<SettingsSearchResult> matchSettings(std::string_view query,
                                                const std::vector<std::string>& websites,
                                                bool hasInternalBattery,
                                                const std::vector<std::string>& appNames) {
    const auto words = splitIntoWords(folded(query));
    // A query without words finds nothing; going on would match the whole table and every website.
    if (words.empty()) return {};
    std::vector<std::string> stemmedWords;
    // Both forms are kept: the stemmed words find entries, the words as typed rank them.
    for (const auto& word : words) stemmedWords.push_back(stemmed(word));

    // The index's words are the same at every keystroke.
    static const std::vector<std::vector<std::string>> indexWords = [] {
        // Entry i of this list belongs to entry i of the index, so the loop must add one item for
        // each entry, even for those the search later skips.
        std::vector<std::vector<std::string>> all;
        for (const auto& entry : settingsSearchIndex())
            all.push_back(haystackWords(entry.title + " " + entry.section + " " + entry.keywords));
        return all;
    }();
    std::string appText;
    // The leading space keeps the first name apart from the keywords it is appended to, and each
    // later name from the one before.
    for (const auto& name : appNames) appText += " " + name;

    std::vector<SettingsSearchResult> matches;
    const auto& index = settingsSearchIndex();
    for (std::size_t i = 0; i < index.size(); ++i) {
        const auto& entry = index[i];
        // Leaves the entry out whatever the query says. The position still advances, so the
        // entries after it keep their own cached words.
        if (!hasInternalBattery && entry.id == "power-saver") continue;
        // Only the app links entry has words that depend on the call, so it is split again here
        // with the application names added. The others use the cached list.
        const bool found =
            entry.id == "external-app-links"
                ? holdsAll(haystackWords(entry.title + " " + entry.section + " " + entry.keywords + appText),
                           stemmedWords)
                : !indexWords[i].empty() && holdsAll(indexWords[i], stemmedWords);
        if (found) matches.push_back(entry);
    }
    // A website's title is its key without the scheme, so the key's words hold the title's; the
    // rest of its text is the same for every website.
    static const std::vector<std::string> websiteWords =
        haystackWords("websites saved website site permissions");
    for (const auto& key : websites) {
        // The shared words are added to each key's own, so a query such as "permissions" finds all
        // saved websites. A key listed twice gives two results.
        auto haystack = haystackWords(key);
        haystack.insert(haystack.end(), websiteWords.begin(), websiteWords.end());
        if (holdsAll(haystack, stemmedWords)) matches.push_back(savedWebsiteResult(key));
    }
    // Ranking by the unstemmed words puts the exact form first: "extensions" finds both "installed
    // extensions" and "install an extension", but only the first title contains the word as typed.
    // Being stable, the sort leaves full ties as collected, fixed entries before websites and
    // websites in the caller's order.
    std::stable_sort(matches.begin(), matches.end(),
                     [&](const auto& a, const auto& b) { return settingsResultRanks(a, b, words); });
    return matches;
}

}  // namespace mirl
