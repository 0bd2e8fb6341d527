/*
 * Answers extensions' bookmark calls from a profile's flat lists of bookmarks and folders, and
 * works out the dates and events that follow from a change. A Tree built over the lists gives
 * nodes their parents and indices; it keeps pointers into those lists, so a new one is built after
 * a change. performBookmarkCall sends queries to answerBookmarkQuery and runs changes between a
 * bookmarkTreeState and dateBookmarkChanges. bookmarkChangeEvents compares two such states by node
 * id, without knowing which call made the difference.
 */
#include "core/extensions/api/ExtensionBookmarks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/library/BookmarkEdits.h"
#include "core/library/BookmarkURL.h"

namespace mirl {

namespace {

const std::string rootID = bookmarkRootID;
const std::string topID = bookmarkTopLevelID;

// These texts reach the extension as the rejection of its call, thrown as ExtensionCallError.
constexpr const char* noNode = "Can't find bookmark for id.";
constexpr const char* noParent = "Can't find parent bookmark for id.";
constexpr const char* rootsFixed = "The bookmark root cannot be modified";
constexpr const char* notEmpty = "Can't remove non-empty folder (use recursive to force).";
constexpr const char* badIndex = "Index out of bounds.";
constexpr const char* badURL = "Invalid URL.";
constexpr const char* folderURL = "Can't set URL of a bookmark folder.";
constexpr const char* folderInFolder = "A bookmark folder can't hold another folder.";
constexpr const char* namelessFolder = "A bookmark folder needs a name.";

// Extensions read dates as milliseconds since the epoch, so 1.5 seconds becomes 1500.
double milliseconds(Date date) { return date.unixSeconds() * 1000; }

// Where a node stands in the tree.
struct Place {
    std::string parent;
    // Counted among all the parent's children; in the top level that includes the folders standing
    // before the loose bookmarks.
    std::size_t index = 0;
};

// The tree over a profile's flat lists of bookmarks and folders.
class Tree {
public:
    // Folders go in first, so in the top level they take the lowest indices and loose bookmarks
    // follow: after two folders the first loose bookmark has index 2. The pointers kept here go
    // stale once either vector changes, so no node may be read from the tree after that.
    Tree(const std::vector<Favorite>& favorites, const std::vector<BookmarkFolder>& folders) {
        for (const auto& folder : folders) {
            std::string id = folder.id.toString();
            // Of several folders with one id the first wins. The empty entry made in children_ at
            // the end of the loop is what this check finds.
            if (children_.count(id)) continue;
            places_[id] = {topID, top_.size()};
            top_.push_back(id);
            folderOf_[id] = &folder;
            children_[id];
        }
        for (const auto& bookmark : favorites) {
            std::string id = bookmark.id.toString();
            // An id already placed, by a folder or by an earlier bookmark, is skipped, so one id
            // has one place and the indices have no gaps.
            if (places_.count(id)) continue;
            std::string parent = parentOf(bookmark);
            auto& siblings = parent == topID ? top_ : children_[parent];
            places_[id] = {parent, siblings.size()};
            siblings.push_back(id);
            bookmarkOf_[id] = &bookmark;
        }
    }

    // A bookmark whose folder isn't in the tree counts as a top-level one, so it can still be
    // reached. The answer comes from ids alone, without following a stored pointer.
    std::string parentOf(const Favorite& bookmark) const {
        if (bookmark.folderID) {
            std::string folder = bookmark.folderID->toString();
            if (folderOf_.count(folder)) return folder;
        }
        return topID;
    }

    // The two fixed nodes exist even in an empty profile and have no entry in places_, so they are
    // named here.
    bool has(const std::string& id) const { return id == rootID || id == topID || places_.count(id); }
    bool isFolder(const std::string& id) const { return id == rootID || id == topID || folderOf_.count(id); }
    const Favorite* bookmark(const std::string& id) const {
        auto found = bookmarkOf_.find(id);
        return found == bookmarkOf_.end() ? nullptr : found->second;
    }
    const BookmarkFolder* folder(const std::string& id) const {
        auto found = folderOf_.find(id);
        return found == folderOf_.end() ? nullptr : found->second;
    }
    // None for the root, which has no parent, and for unknown ids. Callers that dereference the
    // result have ruled both out first.
    std::optional<Place> place(const std::string& id) const {
        if (id == topID) return Place{rootID, 0};
        auto found = places_.find(id);
        if (found == places_.end()) return std::nullopt;
        return found->second;
    }
    // A bookmark or an unknown id gives an empty list, which lets all() ask for the children of
    // any top-level node without checking its kind.
    std::vector<std::string> children(const std::string& id) const {
        if (id == rootID) return {topID};
        if (id == topID) return top_;
        auto found = children_.find(id);
        return found == children_.end() ? std::vector<std::string>{} : found->second;
    }
    std::size_t folderCount() const { return folderOf_.size(); }

    // The node as extensions see it; a folder's children, and theirs, when `deep`.
    JsonValue node(const std::string& id, bool deep) const {
        JsonValue out = JsonValue::object({{"id", id}});
        if (auto at = place(id); at && id != rootID) {
            out["parentId"] = at->parent;
            out["index"] = static_cast<std::int64_t>(at->index);
        }
        if (id == rootID || id == topID) {
            out["title"] = id == topID ? "favorites" : "";
            out["unmodifiable"] = "managed";
        } else if (const auto* kept = bookmark(id)) {
            out["title"] = kept->title;
            out["url"] = kept->address;
            if (kept->added) out["dateAdded"] = milliseconds(*kept->added);
        } else if (const auto* kept = folder(id)) {
            out["title"] = kept->name;
            if (kept->added) out["dateAdded"] = milliseconds(*kept->added);
            if (kept->contentsChanged) out["dateGroupModified"] = milliseconds(*kept->contentsChanged);
        }
        // A bookmark gets no "children" even when `deep`, and bookmarkChangeEvents tells folders
        // apart by that member. The recursion ends at root, top level, folder, bookmark, since
        // folders don't nest.
        if (deep && isFolder(id)) {
            JsonValue list = JsonValue::array();
            for (const auto& child : children(id)) list.push_back(node(child, true));
            out["children"] = std::move(list);
        }
        return out;
    }

    // Every node but the two fixed ones, in tree order.
    std::vector<std::string> all() const {
        std::vector<std::string> ids;
        // One level below the top is enough, as a folder holds bookmarks alone. A folder comes
        // right before its own bookmarks, an order the created and moved events depend on.
        for (const auto& id : top_) {
            ids.push_back(id);
            for (const auto& child : children(id)) ids.push_back(child);
        }
        return ids;
    }

private:
    std::map<std::string, Place> places_;
    std::vector<std::string> top_;
    std::map<std::string, std::vector<std::string>> children_;
    // Points into the vectors the tree was built from and owns nothing.
    std::map<std::string, const BookmarkFolder*> folderOf_;
    std::map<std::string, const Favorite*> bookmarkOf_;
};

// The empty list is static because a reference to it is returned.
const std::vector<BookmarkFolder>& foldersOf(const Profile& profile) {
    static const std::vector<BookmarkFolder> none;
    return profile.bookmarkFolders ? *profile.bookmarkFolders : none;
}

Tree treeOf(const Profile& profile) { return Tree(profile.favorites, foldersOf(profile)); }

std::string wrongBookmarkArguments(const std::string& api) { return "Wrong arguments for " + api + "."; }

// The reference points into `args` and is good for as long as they are.
const std::string& idArgument(const JsonValue& args, const std::string& api) {
    if (!args.isArray() || args.size() == 0 || !args[0].isString())
        throw ExtensionCallError(wrongBookmarkArguments(api));
    return args[0].asString();
}

// A missing or null argument reads as an object without members, so an optional details object
// needs no check by the caller; any other kind of value is refused.
const JsonValue& objectArgument(const JsonValue& args, std::size_t at, const std::string& api) {
    static const JsonValue empty = JsonValue::object();
    if (!args.isArray() || args.size() <= at || args[at].isNull()) return empty;
    if (!args[at].isObject()) throw ExtensionCallError(wrongBookmarkArguments(api));
    return args[at];
}

// Null means the member wasn't given, which differs from an empty text: update leaves a title
// alone in the first case and works out a new one in the second.
const std::string* textMember(const JsonValue& details, const char* key, const std::string& api) {
    const JsonValue* given = details.find(key);
    if (!given || given->isNull()) return nullptr;
    if (!given->isString()) throw ExtensionCallError(wrongBookmarkArguments(api));
    return &given->asString();
}

std::optional<std::int64_t> indexMember(const JsonValue& details, const std::string& api) {
    const JsonValue* given = details.find("index");
    if (!given || given->isNull()) return std::nullopt;
    // 2.0 passes as 2, while 2.5 and NaN are refused as wrong arguments and -1 as out of bounds.
    // The upper bound is left to the callers, who know the folder.
    if (!given->isNumber() || given->asDouble() != std::floor(given->asDouble()))
        throw ExtensionCallError(wrongBookmarkArguments(api));
    if (given->asDouble() < 0) throw ExtensionCallError(badIndex);
    return given->asInteger();
}

// The node a call names, which exists; the fixed ones too when `fixedToo`.
std::string existingNode(const Tree& tree, const std::string& id, bool fixedToo) {
    if (!tree.has(id)) throw ExtensionCallError(noNode);
    if (!fixedToo && (id == rootID || id == topID)) throw ExtensionCallError(rootsFixed);
    return id;
}

// The folder a bookmark (or, into "1" only, a folder) goes into.
std::string targetParent(const Tree& tree, const std::string& parent, bool forFolder) {
    if (!tree.has(parent)) throw ExtensionCallError(noParent);
    if (parent == rootID) throw ExtensionCallError(rootsFixed);
    // A bookmark named as the parent gets the same text as a parent that doesn't exist.
    if (!tree.isFolder(parent)) throw ExtensionCallError(noParent);
    if (forFolder && parent != topID) throw ExtensionCallError(folderInFolder);
    return parent;
}

// A folder's name as the library keeps it: trimmed, never empty.
std::string folderName(const std::string& title) {
    std::string name(trimmedWhitespaceAndNewlines(title));
    if (name.empty()) throw ExtensionCallError(namelessFolder);
    return name;
}

// The top level has no Uuid of its own; a bookmark without a folder id stands in it.
std::optional<Uuid> folderUuid(const std::string& parent) {
    if (parent == topID) return std::nullopt;
    return Uuid::fromString(parent);
}

// Puts the bookmark at child position `index` of its folder, others keeping their order; an
// index past the end puts it last.
void placeBookmark(Profile& profile, const Uuid& id, std::size_t index) {
    // The profile keeps the bookmarks of all folders in one list, so a child position has to be
    // turned into a position in that list. The bookmark's folder is read from the bookmark itself,
    // so a change of folder must be written before this is called.
    auto& list = profile.favorites;
    auto at = std::find_if(list.begin(), list.end(), [&](const Favorite& f) { return f.id == id; });
    if (at == list.end()) return;
    Favorite moving = std::move(*at);
    list.erase(at);
    // Built after the erase, so the siblings and their count leave out the moving bookmark and
    // `index` means its position among the others.
    Tree tree = treeOf(profile);
    std::string parent = tree.parentOf(moving);
    std::vector<std::string> siblings = tree.children(parent);
    // In "1" the folders come first.
    std::size_t skipped = parent == topID ? tree.folderCount() : 0;
    // With two folders in the top level, index 3 becomes slot 1, before the second loose bookmark.
    // Index 1 would fall among the folders and becomes slot 0, the first place after them.
    std::size_t slot = index > skipped ? index - skipped : 0;
    std::vector<std::string> bookmarks(siblings.begin() + static_cast<std::ptrdiff_t>(skipped),
                                       siblings.end());
    if (slot >= bookmarks.size()) {
        // Last means right after the folder's last bookmark in the shared list, which need not be
        // the list's end; a folder without other bookmarks leaves no such neighbour, and the end
        // will do.
        auto last =
            bookmarks.empty() ? list.end() : std::find_if(list.begin(), list.end(), [&](const Favorite& f) {
                                                 return f.id.toString() == bookmarks.back();
                                             }) + 1;
        list.insert(last, std::move(moving));
        return;
    }
    auto before = std::find_if(list.begin(), list.end(),
                               [&](const Favorite& f) { return f.id.toString() == bookmarks[slot]; });
    list.insert(before, std::move(moving));
}

// Needs a profile that has a folder list, as it has once a folder was saved or found in the tree.
// Folders fill the start of the top level, so a child index is also a list position, and one past
// the last folder is cut to the list's end.
void placeFolder(Profile& profile, const Uuid& id, std::size_t index) {
    auto& list = *profile.bookmarkFolders;
    auto at = std::find_if(list.begin(), list.end(), [&](const BookmarkFolder& f) { return f.id == id; });
    if (at == list.end()) return;
    BookmarkFolder moving = std::move(*at);
    list.erase(at);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), std::move(moving));
}

JsonValue create(Profile& profile, const JsonValue& args) {
    const std::string api = "bookmarks.create";
    const JsonValue& details = objectArgument(args, 0, api);
    const std::string* parentGiven = textMember(details, "parentId", api);
    const std::string* title = textMember(details, "title", api);
    const std::string* url = textMember(details, "url", api);
    auto index = indexMember(details, api);
    if (const auto* type = textMember(details, "type", api); type && *type == "separator")
        throw ExtensionCallError("mirl keeps no bookmark separators.");
    Tree tree = treeOf(profile);
    // Without a "url" the call makes a folder, which may go into the top level alone.
    std::string parent = targetParent(tree, parentGiven ? *parentGiven : topID, !url);
    // An index equal to the number of children is allowed and means last. For a folder that number
    // includes loose bookmarks: with two folders and three bookmarks, index 4 passes here, and
    // placeFolder cuts it to 2.
    if (index && static_cast<std::size_t>(*index) > tree.children(parent).size())
        throw ExtensionCallError(badIndex);
    if (!url) {
        std::string name = folderName(title ? *title : "");
        saveBookmarkFolder(profile, std::nullopt, name);
        // The id is read from the end of the list, so this depends on saveBookmarkFolder appending
        // the folder it makes.
        Uuid made = profile.bookmarkFolders->back().id;
        if (index) placeFolder(profile, made, static_cast<std::size_t>(*index));
        // `tree` was built before the folder was saved, so the answer comes from a new one and
        // shows the index the folder really got.
        return treeOf(profile).node(made.toString(), false);
    }
    BookmarkFields fields;
    fields.title = title ? *title : "";
    fields.address = *url;
    fields.folderID = folderUuid(parent);
    auto bookmark = bookmarkToSave(profile, fields);
    if (!bookmark) throw ExtensionCallError(badURL);
    // Saving an address the profile already keeps refreshes that bookmark, as the editor does.
    Uuid written = updateOrAppendBookmark(profile, *bookmark);
    if (index) placeBookmark(profile, written, static_cast<std::size_t>(*index));
    return treeOf(profile).node(written.toString(), false);
}

JsonValue move(Profile& profile, const JsonValue& args) {
    const std::string api = "bookmarks.move";
    Tree tree = treeOf(profile);
    std::string id = existingNode(tree, idArgument(args, api), false);
    const JsonValue& destination = objectArgument(args, 1, api);
    const std::string* parentGiven = textMember(destination, "parentId", api);
    auto index = indexMember(destination, api);
    // existingNode has refused the root and unknown ids, so a place is there to dereference.
    Place from = *tree.place(id);
    const bool isFolder = tree.isFolder(id);
    std::string parent = targetParent(tree, parentGiven ? *parentGiven : from.parent, isFolder);
    if (index && static_cast<std::size_t>(*index) > tree.children(parent).size())
        throw ExtensionCallError(badIndex);
    Uuid uuid = *Uuid::fromString(id);
    // An index counts the folder's children as they stand, the moving node among them.
    std::optional<std::size_t> slot;
    if (index) {
        slot = static_cast<std::size_t>(*index);
        // Taking the node out shifts the siblings after it down by one. In A, B, C, moving A to
        // index 2 gives slot 1 among B and C, so the result is B, A, C; moving C to index 0 needs
        // no correction.
        if (parent == from.parent && *slot > from.index) --*slot;
    }
    if (isFolder) {
        // targetParent lets a folder stay in the top level alone, so its order is all that can
        // change; without an index nothing does.
        if (slot) placeFolder(profile, uuid, *slot);
    } else {
        // The folder changes first because placeBookmark looks up the siblings by the folder the
        // bookmark then has.
        if (parent != from.parent) moveBookmark(profile, uuid, folderUuid(parent));
        // A node that changes folder without an index goes last.
        if (slot || parent != from.parent) placeBookmark(profile, uuid, slot.value_or(SIZE_MAX));
    }
    return treeOf(profile).node(id, false);
}

JsonValue update(Profile& profile, const JsonValue& args) {
    const std::string api = "bookmarks.update";
    Tree tree = treeOf(profile);
    std::string id = existingNode(tree, idArgument(args, api), false);
    const JsonValue& changes = objectArgument(args, 1, api);
    const std::string* title = textMember(changes, "title", api);
    const std::string* url = textMember(changes, "url", api);
    Uuid uuid = *Uuid::fromString(id);
    if (tree.isFolder(id)) {
        if (url) throw ExtensionCallError(folderURL);
        if (title) saveBookmarkFolder(profile, uuid, folderName(*title));
        return treeOf(profile).node(id, false);
    }
    for (auto& bookmark : profile.favorites) {
        if (bookmark.id != uuid) continue;
        // The new address and title are worked out in locals and written at the end, so an invalid
        // URL is refused with the bookmark unchanged.
        std::string address = bookmark.address;
        if (url) {
            auto normalized = normalizedBookmarkURL(*url);
            if (!normalized) throw ExtensionCallError(badURL);
            address = normalized->absoluteString();
        }
        std::string cleaned = cleanedBookmarkTitle(title ? *title : bookmark.title);
        // A title left empty by cleaning falls back to the host of the address just worked out, so
        // a call that changes both uses the new host.
        if (cleaned.empty()) {
            auto host = normalizedBookmarkURL(address);
            cleaned = host ? host->host().value_or("") : "";
        }
        bookmark.address = std::move(address);
        bookmark.title = std::move(cleaned);
        break;
    }
    return treeOf(profile).node(id, false);
}

JsonValue remove(Profile& profile, const JsonValue& args, bool tree) {
    const std::string api = tree ? "bookmarks.removeTree" : "bookmarks.remove";
    Tree before = treeOf(profile);
    std::string id = existingNode(before, idArgument(args, api), false);
    Uuid uuid = *Uuid::fromString(id);
    if (before.isFolder(id)) {
        // remove refuses a folder that still holds bookmarks; removeTree takes them along.
        if (!tree && !before.children(id).empty()) throw ExtensionCallError(notEmpty);
        // Erasing shifts the bookmarks that `before` points to, but parentOf compares ids and
        // looks up folders by id, so it stays usable here. The folder itself is deleted
        // afterwards.
        std::erase_if(profile.favorites, [&](const Favorite& f) { return before.parentOf(f) == id; });
        deleteBookmarkFolder(profile, uuid);
    } else {
        removeFavorite(profile, uuid);
    }
    // With no object to answer, performBookmarkCall doesn't look the removed node up again.
    return JsonValue();
}

// Takes one id or a list of them; an empty list is refused like a wrong type.
std::vector<std::string> ids(const JsonValue& given, const std::string& api) {
    std::vector<std::string> out;
    if (given.isString()) return {given.asString()};
    if (!given.isArray() || given.size() == 0) throw ExtensionCallError(wrongBookmarkArguments(api));
    for (const auto& one : given.asArray()) {
        if (!one.isString()) throw ExtensionCallError(wrongBookmarkArguments(api));
        out.push_back(one.asString());
    }
    return out;
}

// Each word has to occur somewhere, in any order and also inside longer words; no words at all
// match everything. The haystack must come in lowercased, since the words alone are lowercased
// here.
bool matchesTerms(const std::string& haystack, const std::string& terms) {
    for (const auto& word : whitespaceSeparatedWords(terms))
        if (haystack.find(asciiLowercased(word)) == std::string::npos) return false;
    return true;
}

// An address compared as search's "url" asks: case aside, a trailing slash aside.
std::string comparableAddress(std::string address) {
    address = asciiLowercased(address);
    // One slash is dropped, so an address ending in two still differs from the same one ending in
    // none.
    if (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

JsonValue search(const Profile& profile, const JsonValue& args) {
    const std::string api = "bookmarks.search";
    const JsonValue& given = args.isArray() && args.size() > 0 ? args[0] : JsonValue();
    std::string terms;
    const std::string *url = nullptr, *title = nullptr;
    if (given.isString()) {
        terms = given.asString();
    } else if (given.isObject()) {
        // The members given all have to match. An object with none of them filters nothing and
        // finds every bookmark and folder.
        if (const auto* query = textMember(given, "query", api)) terms = *query;
        url = textMember(given, "url", api);
        title = textMember(given, "title", api);
    } else {
        throw ExtensionCallError(wrongBookmarkArguments(api));
    }
    std::optional<std::string> wanted;
    if (url) {
        auto parsed = Url::parse(*url);
        if (!parsed || !parsed->scheme()) throw ExtensionCallError(badURL);
        wanted = comparableAddress(parsed->absoluteString());
    }
    Tree tree = treeOf(profile);
    JsonValue found = JsonValue::array();
    for (const auto& id : tree.all()) {
        const Favorite* bookmark = tree.bookmark(id);
        const BookmarkFolder* folder = tree.folder(id);
        const std::string& name = bookmark ? bookmark->title : folder->name;
        std::string address = bookmark ? bookmark->address : "";
        // Folders have no address, so a search by "url" leaves them out.
        if (wanted && (!bookmark || comparableAddress(address) != *wanted)) continue;
        // Unlike the terms, "title" has to equal the whole name, case included.
        if (title && name != *title) continue;
        // The line break keeps address and name apart: a word holds no whitespace, so it can't
        // match across the end of one and the start of the other.
        if (!matchesTerms(asciiLowercased(address) + "\n" + asciiLowercased(name), terms)) continue;
        found.push_back(tree.node(id, false));
    }
    return found;
}

JsonValue recent(const Profile& profile, const JsonValue& args) {
    const std::string api = "bookmarks.getRecent";
    if (!args.isArray() || args.size() == 0 || !args[0].isNumber() ||
        args[0].asDouble() != std::floor(args[0].asDouble()))
        throw ExtensionCallError(wrongBookmarkArguments(api));
    if (args[0].asDouble() < 1) throw ExtensionCallError("numberOfItems cannot be less than 1.");
    // The cap comes before the cast, because converting a double too large for the integer type is
    // undefined.
    const auto count = static_cast<std::size_t>(std::min(args[0].asDouble(), 1e9));
    // Newest first; the list keeps the order bookmarks came in, so among undated ones the later
    // is the newer.
    std::vector<std::size_t> order;
    // Filled from the back, and the sort below is stable, so equal and undated bookmarks stay
    // latest first. With dates 5, none, 9, none at positions 0 to 3, the order becomes 2, 0, 3, 1.
    for (std::size_t i = profile.favorites.size(); i-- > 0;) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = profile.favorites[a].added;
        const auto& y = profile.favorites[b].added;
        // Dated bookmarks come before undated ones; past this line both have a date or neither
        // does.
        if (x.has_value() != y.has_value()) return x.has_value();
        return x && *x > *y;
    });
    Tree tree = treeOf(profile);
    JsonValue found = JsonValue::array();
    for (std::size_t i = 0; i < order.size() && found.size() < count; ++i)
        found.push_back(tree.node(profile.favorites[order[i]].id.toString(), false));
    return found;
}

}  // namespace

// performBookmarkCall routes by this list, so a query added to answerBookmarkQuery has to be named
// here too, or it would be refused as unsupported.
bool isBookmarkQuery(const std::string& api) {
    return api == "bookmarks.get" || api == "bookmarks.getChildren" || api == "bookmarks.getRecent" ||
           api == "bookmarks.getTree" || api == "bookmarks.getSubTree" || api == "bookmarks.search";
}

JsonValue answerBookmarkQuery(const Profile& profile, const std::string& api, const JsonValue& args) {
    Tree tree = treeOf(profile);
    if (api == "bookmarks.get") {
        if (!args.isArray() || args.size() == 0) throw ExtensionCallError(wrongBookmarkArguments(api));
        JsonValue found = JsonValue::array();
        // One unknown id rejects the whole call, even when the others exist. The two fixed nodes
        // may be asked for.
        for (const auto& id : ids(args[0], api))
            found.push_back(tree.node(existingNode(tree, id, true), false));
        return found;
    }
    if (api == "bookmarks.getChildren") {
        std::string id = existingNode(tree, idArgument(args, api), true);
        JsonValue found = JsonValue::array();
        for (const auto& child : tree.children(id)) found.push_back(tree.node(child, false));
        return found;
    }
    if (api == "bookmarks.getTree") return JsonValue::array({tree.node(rootID, true)});
    if (api == "bookmarks.getSubTree")
        return JsonValue::array({tree.node(existingNode(tree, idArgument(args, api), true), true)});
    if (api == "bookmarks.search") return search(profile, args);
    if (api == "bookmarks.getRecent") return recent(profile, args);
    throw ExtensionCallError("unsupported extension API: " + api);
}

JsonValue performBookmarkCall(Profile& profile, const std::string& api, const JsonValue& args, Date now) {
    // Queries return before the state is taken, so they leave no dates behind.
    if (isBookmarkQuery(api)) return answerBookmarkQuery(profile, api, args);
    // Dated here as the application dates the user's: the extension's own answer carries it.
    BookmarkTreeState before = bookmarkTreeState(profile);
    JsonValue answer;
    if (api == "bookmarks.create")
        answer = create(profile, args);
    else if (api == "bookmarks.move")
        answer = move(profile, args);
    else if (api == "bookmarks.update")
        answer = update(profile, args);
    else if (api == "bookmarks.remove")
        answer = remove(profile, args, false);
    else if (api == "bookmarks.removeTree")
        answer = remove(profile, args, true);
    else
        throw ExtensionCallError("unsupported extension API: " + api);
    dateBookmarkChanges(profile, before, now);
    // The answer was made before the dates were set, so its node is read again by id. The answer
    // to a removal is no object and passes as it is.
    if (answer.isObject()) answer = treeOf(profile).node(answer["id"].asString(), false);
    return answer;
}

// A profile without a folder list gives the same state as one whose list is empty, so the two
// don't differ in a comparison.
BookmarkTreeState bookmarkTreeState(const Profile& profile) {
    return {profile.favorites, foldersOf(profile)};
}

void dateBookmarkChanges(Profile& profile, const BookmarkTreeState& before, Date now) {
    // Ids of both kinds from before the change. A node that was there without a date stays
    // undated, since the time it was added isn't known.
    std::set<Uuid> known;
    for (const auto& bookmark : before.favorites) known.insert(bookmark.id);
    for (const auto& folder : before.folders) known.insert(folder.id);
    for (auto& bookmark : profile.favorites)
        if (!bookmark.added && !known.count(bookmark.id)) bookmark.added = now;
    // Comes after the bookmarks are dated, so those of a profile without a folder list get their
    // dates too.
    if (!profile.bookmarkFolders) return;
    Tree was(before.favorites, before.folders);
    std::map<Uuid, std::vector<std::string>> held;
    {
        Tree is(profile.favorites, *profile.bookmarkFolders);
        // The children are collected as ids for all folders before the loop below writes to any of
        // them.
        for (const auto& folder : *profile.bookmarkFolders)
            held[folder.id] = is.children(folder.id.toString());
    }
    for (auto& folder : *profile.bookmarkFolders) {
        if (!folder.added && !known.count(folder.id)) folder.added = now;
        // Its bookmarks came, went or changed order.
        const std::string id = folder.id.toString();
        // The lists are compared with their order: a, b turned into b, a dates the folder, while a
        // new title for a doesn't. A folder that wasn't there before gets its added date alone.
        if (was.isFolder(id) && held[folder.id] != was.children(id)) folder.contentsChanged = now;
    }
}

std::vector<std::pair<std::string, JsonValue>> bookmarkChangeEvents(const BookmarkTreeState& before,
                                                                    const BookmarkTreeState& after) {
    std::vector<std::pair<std::string, JsonValue>> events;
    if (before == after) return events;
    Tree was(before.favorites, before.folders);
    Tree is(after.favorites, after.folders);
    std::vector<std::string> wasIDs = was.all(), isIDs = is.all();
    // A removed node as it was; a removed folder with those of its bookmarks that went with it.
    auto removal = [&](const std::string& id) {
        // For ids taken from the old tree's all(), which have a place there. Parent and index are
        // those from before the change.
        Place at = *was.place(id);
        JsonValue node = was.node(id, true);
        if (node.contains("children")) {
            JsonValue gone = JsonValue::array();
            for (const auto& child : node["children"].asArray())
                if (!is.has(child["id"].asString())) gone.push_back(child);
            node["children"] = std::move(gone);
        }
        events.emplace_back(
            "bookmarks.onRemoved",
            JsonValue::array({id, JsonValue::object({{"parentId", at.parent},
                                                     {"index", static_cast<std::int64_t>(at.index)},
                                                     {"node", std::move(node)}})}));
    };
    // Bookmarks first; a folder's removal, told last, takes those that were in it along.
    for (const auto& id : wasIDs)
        if (!is.has(id) && !was.isFolder(id) && is.has(was.place(id)->parent)) removal(id);
    // Moves: a node in another folder, or out of order among the siblings it kept (those off the
    // longest run that kept its order).
    std::set<std::string> moved;
    std::vector<std::string> parents = {topID};
    for (const auto& id : isIDs)
        if (is.isFolder(id)) parents.push_back(id);
    for (const auto& parent : parents) {
        std::vector<std::string> kept;
        for (const auto& child : is.children(parent)) {
            // New nodes get a created event instead of a moved one.
            if (!was.has(child)) continue;
            if (was.place(child)->parent != parent)
                moved.insert(child);
            else
                kept.push_back(child);
        }
        // Longest increasing run of the kept children's former indices.
        std::vector<std::size_t> old;
        // Comparing former indices by order rather than value keeps plain shifts quiet: when A
        // leaves A, B, C, the others have 1 and 2, still rising, and neither counts as moved.
        for (const auto& child : kept) old.push_back(was.place(child)->index);
        // tails[k] is the smallest former index that ends a rising run of k + 1 children,
        // tailAt[k] is that child's position in `kept`, and previous links each child to the one
        // before it in its run. SIZE_MAX marks a run's start.
        std::vector<std::size_t> tails, tailAt, previous(old.size(), SIZE_MAX);
        for (std::size_t i = 0; i < old.size(); ++i) {
            auto pos = std::lower_bound(tails.begin(), tails.end(), old[i]) - tails.begin();
            if (static_cast<std::size_t>(pos) == tails.size()) {
                tails.push_back(old[i]);
                tailAt.push_back(i);
            } else {
                tails[pos] = old[i];
                tailAt[pos] = i;
            }
            if (pos > 0) previous[i] = tailAt[pos - 1];
        }
        std::set<std::size_t> inOrder;
        // Walks the longest run back from its last child. When A, B, C, D becomes D, A, B, C, the
        // former indices are 3, 0, 1, 2; the walk visits positions 3, 2, 1, and D at position 0
        // alone counts as moved. An empty folder starts at SIZE_MAX and ends at once.
        for (std::size_t i = tailAt.empty() ? SIZE_MAX : tailAt.back(); i != SIZE_MAX; i = previous[i])
            inOrder.insert(i);
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (!inOrder.count(i)) moved.insert(kept[i]);
    }
    // Going in the new tree's order tells of a new folder before the bookmarks created in it or
    // moved into it.
    for (const auto& id : isIDs) {
        if (!was.has(id)) {
            events.emplace_back("bookmarks.onCreated", JsonValue::array({id, is.node(id, true)}));
            continue;
        }
        JsonValue changes = JsonValue::object();
        const Favorite *oldBookmark = was.bookmark(id), *newBookmark = is.bookmark(id);
        if (oldBookmark && newBookmark) {
            // A change of either one sends both the title and the address.
            if (oldBookmark->title != newBookmark->title || oldBookmark->address != newBookmark->address)
                changes = JsonValue::object({{"title", newBookmark->title}, {"url", newBookmark->address}});
        } else if (was.folder(id) && is.folder(id) && was.folder(id)->name != is.folder(id)->name) {
            changes = JsonValue::object({{"title", is.folder(id)->name}});
        }
        // A node can be both changed and moved; the change is told first.
        if (changes.size() > 0) events.emplace_back("bookmarks.onChanged", JsonValue::array({id, changes}));
        if (moved.count(id)) {
            Place from = *was.place(id), to = *is.place(id);
            events.emplace_back(
                "bookmarks.onMoved",
                JsonValue::array(
                    {id, JsonValue::object({{"parentId", to.parent},
                                            {"index", static_cast<std::int64_t>(to.index)},
                                            {"oldParentId", from.parent},
                                            {"oldIndex", static_cast<std::int64_t>(from.index)}})}));
        }
    }
    // By now the bookmarks that left a removed folder for another place have had their moved
    // events, and removal leaves them out of the folder's children.
    for (const auto& id : wasIDs)
        if (!is.has(id) && was.isFolder(id)) removal(id);
    return events;
}

}  // namespace mirl
