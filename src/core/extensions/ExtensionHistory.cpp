/*
 * Serves an extension's history calls from a profile that keeps separate visits. Reads group the
 * visits by address into an Item, through addToItem for a search as well as for a single address,
 * so both give the same title, time and count. performHistoryCall is the entry for reads and
 * changes alike; it changes the profile directly and returns removal events in its outcome instead
 * of sending them. Times are milliseconds on the extension's side and Date within.
 */
#include "core/extensions/ExtensionHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/model/VisitRecording.h"

namespace mirl {

namespace {

// What a search answers when the extension names no limit.
constexpr std::size_t defaultSearchResults = 100;
// How far back a search looks when the extension names no start.
constexpr double defaultSearchSeconds = 24 * 60 * 60;

// Extensions count time in milliseconds since 1970: 1.5 seconds become 1500, and fromMilliseconds
// turns them back.
double milliseconds(Date date) { return date.unixSeconds() * 1000; }

bool isAsciiWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

Date fromMilliseconds(double ms) { return Date::fromUnixSeconds(ms / 1000); }

std::optional<Date> timeMember(const JsonValue& details, const char* key) {
    auto ms = numberMember(details, key);
    // NaN and infinity count as no time given, so a search falls back to its defaults and a
    // deleteRange is refused.
    if (!ms || !std::isfinite(*ms)) return std::nullopt;
    return fromMilliseconds(*ms);
}

// The address as the history keeps it; an address that isn't one is refused.
std::string givenAddress(const JsonValue& details, const std::string& api) {
    const std::string* text = details.isObject() ? stringMember(details, "url") : nullptr;
    if (!text) throw ExtensionCallError("Wrong arguments for " + api + ".");
    auto url = Url::parse(*text);
    if (!url || !url->scheme()) throw ExtensionCallError("Invalid URL.");
    // The parsed form is given back, not the extension's text, as stored addresses are compared
    // with it character by character.
    return url->absoluteString();
}

// One address's entries, as an extension's history item sees them.
struct Item {
    std::string address;
    std::string title;
    Date last;
    std::int64_t count = 0;
};

// Counts one more visit of the item's address in it.
void addToItem(Item& item, const Visit& visit) {
    // The title of the newest visit that had one.
    if (visit.date > item.last || item.title.empty())
        if (!visit.title.empty()) item.title = visit.title;
    // Moves on only after the title test above, which needs the newest date before this visit.
    // When the newest visit has no title, an older one's is taken.
    item.last = std::max(item.last, visit.date);
    item.count += visit.count;
}

std::vector<Item> itemsOf(const VisitHistory& history) {
    std::vector<Item> items;
    // Maps an address to its index in `items`; a pointer wouldn't do, as push_back may move the
    // elements.
    std::map<std::string, std::size_t> found;
    for (const auto& visit : history) {
        auto [at, isNew] = found.emplace(visit.address, items.size());
        // The count starts at 0 because addToItem adds this first visit as well. Entries of one
        // address with counts 2 and 1 give 3.
        if (isNew) items.push_back({visit.address, visit.title, visit.date, 0});
        addToItem(items[at->second], visit);
    }
    // Newest first, so a search that stops at its limit keeps the latest items. Items of the same
    // time stay in the order they were found.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.last > b.last; });
    return items;
}

JsonValue itemJson(const Item& item) {
    return JsonValue::object({{"id", historyItemID(item.address)},
                              {"url", item.address},
                              {"title", item.title},
                              {"lastVisitTime", milliseconds(item.last)},
                              {"visitCount", item.count},
                              // Which visits were typed isn't kept.
                              {"typedCount", 0}});
}

// Every word of the text has to occur in the address or the title, in any order and each in
// either: "news example" finds example.com titled "News". A text that is empty or only whitespace
// matches every item. Case is ignored for ASCII letters alone.
bool matchesText(const Item& item, const std::string& text) {
    std::string url = asciiLowercased(item.address);
    std::string title = asciiLowercased(item.title);
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isAsciiWhitespace(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !isAsciiWhitespace(text[end])) ++end;
        // Only whitespace was left, so there is no further word.
        if (end == at) break;
        std::string term = asciiLowercased(text.substr(at, end - at));
        if (url.find(term) == std::string::npos && title.find(term) == std::string::npos) return false;
        at = end;
    }
    return true;
}

JsonValue search(const Profile& profile, const JsonValue& details, Date now) {
    const std::string* text = details.isObject() ? stringMember(details, "text") : nullptr;
    if (!text) throw ExtensionCallError("Wrong arguments for history.search.");
    Date start = timeMember(details, "startTime").value_or(now.addingSeconds(-defaultSearchSeconds));
    auto end = timeMember(details, "endTime");
    std::size_t limit = defaultSearchResults;
    // An explicit null counts as no limit given, like a missing member.
    if (const JsonValue* given = details.find("maxResults"); given && !given->isNull()) {
        auto number = numberMember(details, "maxResults");
        // NaN fails the comparison with its floor and is refused; infinity passes. The cap of 1e9
        // comes before the conversion, since converting a double too large for size_t is
        // undefined.
        if (!number || *number < 0 || *number != std::floor(*number))
            throw ExtensionCallError("Wrong arguments for history.search.");
        // Zero asks for every match.
        limit = *number == 0 ? SIZE_MAX : static_cast<std::size_t>(std::min(*number, 1e9));
    }
    JsonValue found = JsonValue::array();
    if (profile.privateMode) return found;
    for (const auto& item : itemsOf(profile.history)) {
        if (found.size() >= limit) break;
        // Both bounds are inclusive and are compared with the item's newest visit.
        if (item.last < start || (end && item.last > *end) || !matchesText(item, *text)) continue;
        found.push_back(itemJson(item));
    }
    return found;
}

JsonValue visitsOf(const Profile& profile, const std::string& address) {
    // Points into the profile's history, which stays unchanged while the answer is built.
    std::vector<const Visit*> visits;
    if (!profile.privateMode)
        for (const auto& visit : profile.history)
            if (visit.address == address) visits.push_back(&visit);
    // Oldest first, as the visits happened.
    std::stable_sort(visits.begin(), visits.end(),
                     [](const Visit* a, const Visit* b) { return a->date < b->date; });
    JsonValue listed = JsonValue::array();
    for (const Visit* visit : visits)
        listed.push_back(JsonValue::object({{"id", historyItemID(address)},
                                            {"visitId", visit->id.toString()},
                                            {"visitTime", milliseconds(visit->date)},
                                            {"referringVisitId", "0"},
                                            {"transition", "link"},
                                            {"isLocal", true}}));
    return listed;
}

// Removes the entries `remove` picks; the event names the addresses left without any.
template <class Remove>
void removeVisits(Profile& profile, HistoryCallOutcome& outcome, Remove remove) {
    // Holds the addresses about to lose an entry; those that still have one after the removal are
    // struck out again. If a range takes one of two visits to A and the only one to B, the event
    // names B alone. `remove` runs twice over the history, so it has to give the same answer for
    // the same visit both times.
    std::set<std::string> touched;
    for (const auto& visit : profile.history)
        if (remove(visit)) touched.insert(visit.address);
    if (touched.empty()) return;
    profile.history.eraseIf(remove);
    for (const auto& visit : profile.history) touched.erase(visit.address);
    // Each address touched still has a visit, so entries went but no item disappeared, and no
    // event is due.
    if (touched.empty()) return;
    JsonValue urls = JsonValue::array();
    for (const auto& address : touched) urls.push_back(address);
    outcome.events.emplace_back(
        "history.onVisitRemoved",
        JsonValue::array({JsonValue::object({{"allHistory", false}, {"urls", urls}})}));
}

}  // namespace

std::string historyItemID(const std::string& address) {
    // FNV-1a: the same address keeps its id while visits come and go.
    std::uint64_t hash = 14695981039346656037ull;
    // The bytes are taken as unsigned: a negative char would spread its sign over the upper bits
    // and give another id for addresses with bytes above 127. The multiplication wraps at 64 bits,
    // as the hash expects.
    for (unsigned char c : address) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Given as text, as a JavaScript number holds whole numbers exactly only up to 2^53.
    return std::to_string(hash);
}

bool isHistoryQuery(const std::string& api) { return api == "history.search" || api == "history.getVisits"; }

JsonValue answerHistoryQuery(const Profile& profile, const std::string& api, const JsonValue& details,
                             Date now) {
    if (api == "history.search") return search(profile, details, now);
    if (api == "history.getVisits") return visitsOf(profile, givenAddress(details, api));
    throw ExtensionCallError("unsupported extension API: " + api);
}

JsonValue historyItemJson(const VisitHistory& history, const std::string& address) {
    std::optional<Item> item;
    // Goes through the whole history, as the count and the title may come from any entry of the
    // address.
    for (const auto& visit : history) {
        if (visit.address != address) continue;
        if (!item) item = Item{address, visit.title, visit.date, 0};
        addToItem(*item, visit);
    }
    return item ? itemJson(*item) : JsonValue();
}

std::optional<Visit> newestVisitAdded(const HistoryEnds& before, const HistoryEnds& after) {
    // The same id at the front means that nothing was put there, whatever went further back. With
    // no front before, the history was empty and the front now is new.
    if (!after.front || (before.front && after.front->id == before.front->id)) return std::nullopt;
    // A deletion at the front leaves an older visit there, which isn't a new one; a visit added
    // keeps the length, at the limit, or grows it.
    if (after.size < before.size) return std::nullopt;
    return after.front;
}

HistoryCallOutcome performHistoryCall(Profile& profile, const std::string& api, const JsonValue& details,
                                      Date now) {
    HistoryCallOutcome outcome;
    if (isHistoryQuery(api)) {
        outcome.answer = answerHistoryQuery(profile, api, details, now);
    } else if (api == "history.addUrl") {
        std::string address = givenAddress(details, api);
        // As a page load's visit: web pages alone, never an address with a user or a password.
        if (!isHistoryAddress(*Url::parse(address))) throw ExtensionCallError("Invalid URL.");
        // Comes after the address checks, so a private profile refuses the same addresses as any
        // other and drops only the visit.
        if (profile.privateMode) return outcome;
        const std::string* title = stringMember(details, "title");
        auto visit = makeVisit(title ? *title : "", address, now);
        if (!visit) throw ExtensionCallError("Invalid URL.");
        addVisit(profile, std::move(*visit));
    } else if (api == "history.deleteUrl") {
        std::string address = givenAddress(details, api);
        removeVisits(profile, outcome, [&](const Visit& visit) { return visit.address == address; });
    } else if (api == "history.deleteRange") {
        auto start = details.isObject() ? timeMember(details, "startTime") : std::nullopt;
        auto end = details.isObject() ? timeMember(details, "endTime") : std::nullopt;
        // Both bounds are required, unlike in a search: a missing one must not widen what is
        // deleted.
        if (!start || !end) throw ExtensionCallError("Wrong arguments for history.deleteRange.");
        // The start is included and the end isn't, so of the ranges 1000 to 2000 and 2000 to 3000
        // only the second takes a visit at 2000.
        removeVisits(profile, outcome,
                     [&](const Visit& visit) { return visit.date >= *start && visit.date < *end; });
    } else if (api == "history.deleteAll") {
        // An empty history sends no event. Otherwise allHistory stands for all addresses and the
        // list of urls stays empty.
        if (!profile.history.empty()) {
            profile.history.erase(0, profile.history.size());
            outcome.events.emplace_back(
                "history.onVisitRemoved",
                JsonValue::array({JsonValue::object({{"allHistory", true}, {"urls", JsonValue::array()}})}));
        }
    } else {
        throw ExtensionCallError("unsupported extension API: " + api);
    }
    return outcome;
}

}  // namespace mirl
