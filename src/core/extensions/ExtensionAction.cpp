/*
 * Keeps what an extension's toolbar action shows, as values for every tab plus values that single
 * tabs override, and carries out the calls that read or change them. The manifest fills the
 * defaults first; after that applyActionCall is the one entry for changes, checking a call's
 * details before it writes. Readers resolve a value from the tab's entry, then the defaults, then
 * a built-in fallback. Icons are the exception: paths and drawn images are resolved together, so
 * that a tab's icon of one kind is never mixed with the defaults' icon of the other.
 */
#include "core/extensions/ExtensionAction.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/base/Base64.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/PackageRewriting.h"

namespace mirl {

namespace {

// The value of a field: the tab's own, else the one for every tab.
template <typename T>
std::optional<T> lookup(const ExtensionActionState& state, std::optional<std::int64_t> tab,
                        std::optional<T> ExtensionActionValues::*field) {
    // A tab can have an entry that leaves this field unset, so the field is tested as well as the
    // entry. A tab with its own title still takes its badge text from the defaults.
    if (tab)
        if (auto found = state.tabs.find(*tab); found != state.tabs.end() && (found->second.*field))
            return found->second.*field;
    return state.defaults.*field;
}

// A file of the extension, named by its path or by the extension's own address for it.
std::optional<std::string> iconPath(std::string_view path, std::string_view baseURL) {
    // The manifest's icons come without a base address, so nothing is stripped for them.
    if (!baseURL.empty() && path.starts_with(baseURL)) path.remove_prefix(baseURL.size());
    // Whatever still holds "://" after the extension's own address is gone names something outside
    // it.
    if (path.find("://") != std::string_view::npos) return std::nullopt;
    return safeRelativePath(path);
}

// Gives none, rather than an empty map, when no usable path is left: the manifest reader then
// falls back to other icons and setIcon refuses the call. A single path is filed under 16 pixels.
// Unusable entries of an object are skipped without spoiling the rest.
std::optional<std::map<int, std::string>> iconsOf(const JsonValue* value, std::string_view baseURL = {}) {
    if (!value) return std::nullopt;
    std::map<int, std::string> icons;
    if (value->isString()) {
        if (auto path = iconPath(value->asString(), baseURL)) icons[16] = *path;
    } else if (value->isObject()) {
        for (const auto& [size, path] : value->asObject()) {
            int pixels = 0;
            if (std::sscanf(size.c_str(), "%d", &pixels) != 1 || pixels <= 0 || !path.isString()) continue;
            if (auto safe = iconPath(path.asString(), baseURL)) icons[pixels] = *safe;
        }
    }
    if (icons.empty()) return std::nullopt;
    return icons;
}

// A missing tabId and a null one both mean the values for every tab; another type is refused
// instead of being taken for that.
std::optional<std::int64_t> tabOf(const JsonValue& details, const std::string& api) {
    const JsonValue* tab = details.find("tabId");
    if (!tab || tab->isNull()) return std::nullopt;
    if (!tab->isInteger()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    return tab->asInteger();
}

// For writing: it adds an empty entry for a tab that has none. The readers search with find()
// instead, so that asking about a tab leaves the state as it was.
ExtensionActionValues& valuesFor(ExtensionActionState& state, std::optional<std::int64_t> tab) {
    return tab ? state.tabs[*tab] : state.defaults;
}

// A text the call sets: null takes a tab's own value away (or empties the one for every tab).
void setText(ExtensionActionState& state, std::optional<std::int64_t> tab, const JsonValue* value,
             std::optional<std::string> ExtensionActionValues::*field, const std::string& api,
             bool emptyByNull) {
    // A missing value is refused, whereas null is a request to clear.
    if (!value || (!value->isString() && !value->isNull()))
        throw ExtensionCallError("Wrong arguments for " + api + ".");
    // Clearing a tab's text uncovers the default again. With no tab there is nothing beneath to
    // uncover, so the badge text becomes empty, while the title, passed with `emptyByNull` false,
    // can't be cleared that way.
    if (value->isNull()) {
        if (tab)
            state.tabs[*tab].*field = std::nullopt;
        else if (emptyByNull)
            state.defaults.*field = std::string();
        else
            throw ExtensionCallError("Wrong arguments for " + api + ".");
        return;
    }
    valuesFor(state, tab).*field = value->asString();
}

// The values whose icon shows on the tab: the tab's own where it set one, else those for every tab.
const ExtensionActionValues& iconValues(const ExtensionActionState& state, std::optional<std::int64_t> tab) {
    // Picks a whole set of values, not one field. If the tab has drawn images and the defaults
    // have paths, icons() gives an empty map for the tab and iconImages() the drawn ones; a lookup
    // by field would give both.
    if (tab)
        if (auto found = state.tabs.find(*tab);
            found != state.tabs.end() && (found->second.icons || found->second.iconImages))
            return found->second;
    return state.defaults;
}

// A size the extension names its icon by: a whole number of pixels.
std::optional<int> iconSize(const std::string& text) {
    // Four digits at most keep atoi within an int's range, the largest result being 9999. Signs,
    // spaces and fractions fail the digit test, and zero fails the one below.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int pixels = std::atoi(text.c_str());
    if (pixels <= 0) return std::nullopt;
    return pixels;
}

// Image data as a call gives it: one image, keyed by its width, or images by their sizes.
std::map<int, ActionIconImage> iconImagesOf(const JsonValue& value) {
    if (!value.isObject() || value.asObject().empty())
        throw ExtensionCallError("The icon’s image data is not an image.");
    std::map<int, ActionIconImage> images;
    // A "width" member marks the object as one image; without it the keys are read as sizes.
    if (value.contains("width")) {
        auto image = parseActionIconImage(value);
        int size = image.width;
        images.emplace(size, std::move(image));
        return images;
    }
    // One bad key or image refuses the whole call, unlike the icon paths, where bad entries are
    // skipped. Keys such as "16" and "016" mean the same size, and the later one read replaces the
    // earlier.
    for (const auto& [key, image] : value.asObject()) {
        auto size = iconSize(key);
        if (!size) throw ExtensionCallError("The icon’s image data is not an image.");
        images[*size] = parseActionIconImage(image);
    }
    return images;
}

// Gives -1 for a character that is no hex digit, which the colour parser tests before it uses the
// value.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ExtensionActionState::title(std::optional<std::int64_t> tab) const {
    return lookup(*this, tab, &ExtensionActionValues::title).value_or("");
}
std::string ExtensionActionState::popup(std::optional<std::int64_t> tab) const {
    return lookup(*this, tab, &ExtensionActionValues::popup).value_or("");
}
std::string ExtensionActionState::badgeText(std::optional<std::int64_t> tab) const {
    return lookup(*this, tab, &ExtensionActionValues::badgeText).value_or("");
}
// With no colour on the tab or in the defaults, the grey defaultBadgeColor applies.
BadgeColor ExtensionActionState::badgeColor(std::optional<std::int64_t> tab) const {
    return lookup(*this, tab, &ExtensionActionValues::badgeColor).value_or(defaultBadgeColor);
}
// Empty when the values in effect hold drawn images; iconImages() then has the icon.
std::map<int, std::string> ExtensionActionState::icons(std::optional<std::int64_t> tab) const {
    return iconValues(*this, tab).icons.value_or(std::map<int, std::string>{});
}
std::map<int, ActionIconImage> ExtensionActionState::iconImages(std::optional<std::int64_t> tab) const {
    return iconValues(*this, tab).iconImages.value_or(std::map<int, ActionIconImage>{});
}
bool ExtensionActionState::enabled(std::optional<std::int64_t> tab) const {
    return lookup(*this, tab, &ExtensionActionValues::enabled).value_or(true);
}
// Unset counts as shown. For a page action the manifest sets the default to false, so a tab needs
// its own true.
bool ExtensionActionState::shown(std::optional<std::int64_t> tab) const {
    return lookup(*this, tab, &ExtensionActionValues::shown).value_or(true);
}

ExtensionActionState extensionActionFromManifest(const JsonValue& manifest, const std::string& name) {
    ExtensionActionState state;
    const JsonValue* action = nullptr;
    // The first key that holds an object wins, so a manifest with both "action" and "page_action"
    // is treated as having an action that shows on every tab.
    for (const char* key : {"action", "browser_action", "page_action"})
        if (const auto* found = manifest.find(key); found && found->isObject()) {
            action = found;
            if (std::string_view(key) == "page_action") state.defaults.shown = false;
            break;
        }
    state.defaults.title = name;
    state.defaults.popup = std::string();
    if (action) {
        if (const std::string* title = stringMember(*action, "default_title"); title && !title->empty())
            state.defaults.title = *title;
        // A path that safeRelativePath rejects leaves the action without a pop-up; loading goes
        // on.
        if (const std::string* popup = stringMember(*action, "default_popup"); popup && !popup->empty())
            state.defaults.popup = safeRelativePath(*popup).value_or("");
        state.defaults.icons = iconsOf(action->find("default_icon"));
    }
    // Also reached when the action named icons but none of their paths was usable.
    if (!state.defaults.icons) state.defaults.icons = iconsOf(manifest.find("icons"));
    return state;
}

// With icons of 16, 32 and 48 pixels, a request for 20 gives the 32 one and a request for 64, past
// the end, gives the 48 one.
std::optional<std::string> actionIconPath(const std::map<int, std::string>& icons, int pixels) {
    if (icons.empty()) return std::nullopt;
    auto fitting = icons.lower_bound(pixels);
    return fitting == icons.end() ? icons.rbegin()->second : fitting->second;
}

// The result points into `images`, so that map must outlive it; ExtensionActionState::iconImages()
// returns a copy, which has to be held in a variable first. With sizes 16 and 48 and a request for
// 32, both are 16 off and the 48 one is chosen.
const ActionIconImage* actionIconImage(const std::map<int, ActionIconImage>& images, int pixels) {
    const ActionIconImage* nearest = nullptr;
    int distance = 0;
    for (const auto& [size, image] : images) {
        int off = std::abs(size - pixels);
        // Sizes come in rising order: an equally near larger one wins, being sharper scaled down.
        if (!nearest || off <= distance) {
            nearest = &image;
            distance = off;
        }
    }
    return nearest;
}

ActionIconImage parseActionIconImage(const JsonValue& value) {
    // A value that is no object leaves all three pointers null, so the one test below refuses it
    // too.
    const JsonValue* width = value.isObject() ? value.find("width") : nullptr;
    const JsonValue* height = value.isObject() ? value.find("height") : nullptr;
    const std::string* data = value.isObject() ? stringMember(value, "data") : nullptr;
    if (!width || !height || !data || !width->isInteger() || !height->isInteger())
        throw ExtensionCallError("The icon’s image data is not an image.");
    constexpr std::int64_t largest = 256;
    // The range is checked on the 64-bit values, before they are narrowed to int. It also bounds
    // the pixel data to 256 × 256 × 4 = 262144 bytes.
    if (width->asInteger() < 1 || width->asInteger() > largest || height->asInteger() < 1 ||
        height->asInteger() > largest)
        throw ExtensionCallError("The icon’s image must be 1 to 256 pixels wide and high.");
    ActionIconImage image;
    image.width = static_cast<int>(width->asInteger());
    image.height = static_cast<int>(height->asInteger());
    auto bytes = base64Decode(*data);
    // The length must match exactly: a 2 × 2 image needs 16 bytes. Code that draws it can then
    // rely on `rgba` covering every row.
    if (!bytes || bytes->size() != static_cast<std::size_t>(image.width) * image.height * 4)
        throw ExtensionCallError("The icon’s image data does not hold four bytes for each pixel.");
    image.rgba.assign(bytes->begin(), bytes->end());
    return image;
}

std::optional<BadgeColor> parseBadgeColor(const JsonValue& value) {
    if (value.isArray()) {
        // The array form needs its alpha; three numbers are refused.
        if (value.size() != 4) return std::nullopt;
        BadgeColor color{};
        for (std::size_t i = 0; i < 4; ++i) {
            if (!value[i].isInteger() || value[i].asInteger() < 0 || value[i].asInteger() > 255)
                return std::nullopt;
            color[i] = static_cast<int>(value[i].asInteger());
        }
        return color;
    }
    if (!value.isString()) return std::nullopt;
    const std::string& text = value.asString();
    // The length alone tells the two hex forms apart: four characters for "#rgb", seven for
    // "#rrggbb". Both come out opaque.
    if (text.size() == 4 || text.size() == 7) {
        if (text[0] != '#') return std::nullopt;
        bool shortForm = text.size() == 4;
        BadgeColor color{0, 0, 0, 255};
        for (int i = 0; i < 3; ++i) {
            // The short form reads the same digit as high and low. For green (i = 1) it reads
            // text[2] twice, the long form text[3] and text[4].
            int high = hexDigit(text[1 + (shortForm ? i : 2 * i)]);
            int low = hexDigit(text[shortForm ? 1 + i : 2 + 2 * i]);
            if (high < 0 || low < 0) return std::nullopt;
            // Times 17 doubles a hex digit: 8 gives 136, which is 0x88, and f gives 255.
            color[i] = shortForm ? high * 17 : high * 16 + low;
        }
        return color;
    }
    int r = 0, g = 0, b = 0, used = 0;
    // Three numbers read aren't enough, since sscanf also returns 3 when the closing bracket is
    // missing. `used` is set only once the bracket matched, and comparing it with the length
    // refuses trailing text: "rgb(1,2,3" leaves it 0, and "rgb(1,2,3)x" gives 10 against a length
    // of 11.
    if (std::sscanf(text.c_str(), "rgb(%d ,%d ,%d )%n", &r, &g, &b, &used) == 3 &&
        used == static_cast<int>(text.size()) && std::min({r, g, b}) >= 0 && std::max({r, g, b}) <= 255)
        return BadgeColor{r, g, b, 255};
    return std::nullopt;
}

// Alpha plays no part. Yellow (255, 255, 0) comes to about 236.6 and gets black ink; the default
// grey comes to 96 and gets white.
BadgeColor badgeInk(const BadgeColor& background) {
    // Relative luminance by the usual weights, in 0…255.
    double light = 0.2126 * background[0] + 0.7152 * background[1] + 0.0722 * background[2];
    return light > 160 ? BadgeColor{0, 0, 0, 255} : BadgeColor{255, 255, 255, 255};
}

// Matches the "action." prefix alone, so a true result doesn't mean the call is supported;
// applyActionCall throws for names it doesn't handle.
bool isActionCall(const std::string& api) {
    return api.starts_with("action.") || api == "pageAction.show" || api == "pageAction.hide" ||
           api == "pageAction.isShown";
}

// Each setter checks its details before it touches the state, so a refused call leaves the state
// unchanged. Keep that order when adding a call.
JsonValue applyActionCall(ExtensionActionState& state, const std::string& api, const JsonValue& details,
                          const std::string& baseURL) {
    if (!details.isObject()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    auto tab = tabOf(details, api);
    if (api == "action.setTitle") {
        setText(state, tab, details.find("title"), &ExtensionActionValues::title, api, false);
        return {};
    }
    if (api == "action.getTitle") return state.title(tab);
    if (api == "action.setBadgeText") {
        setText(state, tab, details.find("text"), &ExtensionActionValues::badgeText, api, true);
        return {};
    }
    if (api == "action.getBadgeText") return state.badgeText(tab);
    if (api == "action.setBadgeBackgroundColor") {
        const JsonValue* value = details.find("color");
        // Null takes the tab's colour back to the extension's, and the extension's to the
        // default, as Firefox's extensions expect.
        if (value && value->isNull()) {
            // Unsetting the field is enough, as badgeColor() falls through to the next level by
            // itself.
            valuesFor(state, tab).badgeColor.reset();
            return {};
        }
        auto color = value ? parseBadgeColor(*value) : std::nullopt;
        if (!color) throw ExtensionCallError("The badge colour is not a colour.");
        valuesFor(state, tab).badgeColor = *color;
        return {};
    }
    if (api == "action.getBadgeBackgroundColor") {
        auto color = state.badgeColor(tab);
        return JsonValue::array({color[0], color[1], color[2], color[3]});
    }
    if (api == "action.setPopup") {
        const std::string* popup = stringMember(details, "popup");
        if (!popup) throw ExtensionCallError("Wrong arguments for " + api + ".");
        std::string path = *popup;
        // The extension's own address names a file of it as well.
        if (path.starts_with(baseURL)) path = path.substr(baseURL.size());
        // An empty path is stored as a value, not unset: on a tab it overrides the default pop-up
        // with none. The extension's bare base address ends up here too.
        if (path.empty()) {
            valuesFor(state, tab).popup = std::string();
            return {};
        }
        auto safe = path.find("://") == std::string::npos ? safeRelativePath(path) : std::nullopt;
        if (!safe) throw ExtensionCallError("The pop-up must be a page of the extension.");
        valuesFor(state, tab).popup = *safe;
        return {};
    }
    if (api == "action.getPopup") {
        // The base address is put only before a real path, so that an empty answer still means no
        // pop-up.
        auto popup = state.popup(tab);
        return popup.empty() ? std::string() : baseURL + popup;
    }
    if (api == "action.setIcon") {
        // Image data wins over a path given in the same call; a null one counts as absent.
        if (const JsonValue* data = details.find("imageData"); data && !data->isNull()) {
            auto images = iconImagesOf(*data);
            auto& values = valuesFor(state, tab);
            // Setting one kind of icon clears the other, which keeps at most one of them in a set
            // of values. The path branch below does the same in reverse.
            values.icons.reset();
            values.iconImages = std::move(images);
            return {};
        }
        auto icons = iconsOf(details.find("path"), baseURL);
        if (!icons) throw ExtensionCallError("The icon must be a file of the extension.");
        auto& values = valuesFor(state, tab);
        values.iconImages.reset();
        values.icons = *icons;
        return {};
    }
    if (api == "action.enable" || api == "action.disable") {
        valuesFor(state, tab).enabled = api == "action.enable";
        return {};
    }
    if (api == "action.isEnabled") return state.enabled(tab);
    // A page action shows or hides on one tab, which the call must name.
    if (api == "pageAction.show" || api == "pageAction.hide" || api == "pageAction.isShown") {
        // Without this test a missing tab would be dereferenced below.
        if (!tab) throw ExtensionCallError("Wrong arguments for " + api + ".");
        if (api == "pageAction.isShown") return state.shown(tab);
        state.tabs[*tab].shown = api == "pageAction.show";
        return {};
    }
    // Reached by names that isActionCall accepts by their prefix but no branch above handles.
    throw ExtensionCallError("unsupported extension API: " + api);
}

}  // namespace mirl
