#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// A badge's background as red, green, blue and alpha, 0 to 255 each.
using BadgeColor = std::array<int, 4>;

// An icon the extension drew: `width` × `height` pixels of straight (not premultiplied) red,
// green, blue and alpha bytes, row by row.
struct ActionIconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const ActionIconImage&, const ActionIconImage&) = default;
};

// What an extension's action shows and does, as its manifest starts it and its calls change it.
struct ExtensionActionValues {
    std::optional<std::string> title;
    // The pop-up page's path inside the extension; empty for none.
    std::optional<std::string> popup;
    std::optional<std::string> badgeText;
    std::optional<BadgeColor> badgeColor;
    // Icon paths inside the extension by their size in pixels.
    std::optional<std::map<int, std::string>> icons;
    // Or icons the extension drew, by their size; a values' icon is one or the other.
    std::optional<std::map<int, ActionIconImage>> iconImages;
    std::optional<bool> enabled;
    // Whether a version 2 page action shows: only on the tabs it was shown on.
    std::optional<bool> shown;
    friend bool operator==(const ExtensionActionValues&, const ExtensionActionValues&) = default;
};

struct ExtensionActionState {
    // The values for every tab; a tab's own values win where it has some.
    ExtensionActionValues defaults;
    std::map<std::int64_t, ExtensionActionValues> tabs;
    friend bool operator==(const ExtensionActionState&, const ExtensionActionState&) = default;

    // What the strip shows for the tab (none: the values for every tab), each value filled in.
    std::string title(std::optional<std::int64_t> tab = {}) const;
    std::string popup(std::optional<std::int64_t> tab = {}) const;
    std::string badgeText(std::optional<std::int64_t> tab = {}) const;
    BadgeColor badgeColor(std::optional<std::int64_t> tab = {}) const;
    // The icon files, or the drawn icons, in effect for the tab: one of the two is empty.
    std::map<int, std::string> icons(std::optional<std::int64_t> tab = {}) const;
    std::map<int, ActionIconImage> iconImages(std::optional<std::int64_t> tab = {}) const;
    bool enabled(std::optional<std::int64_t> tab = {}) const;
    bool shown(std::optional<std::int64_t> tab = {}) const;
};

// A badge without a colour of its own.
inline constexpr BadgeColor defaultBadgeColor{96, 96, 96, 255};

// The action as the manifest declares it ("action", or "browser_action" and "page_action" of
// the second version), titled by the extension's name unless it names a title; icons from the
// action, else the extension's own. Paths that could leave the extension are left out. A page
// action alone shows on no tab until the extension shows it there.
ExtensionActionState extensionActionFromManifest(const JsonValue& manifest, const std::string& name);

// The icon to draw at `pixels`: the smallest at least that large, else the largest; none
// without icons.
std::optional<std::string> actionIconPath(const std::map<int, std::string>& icons, int pixels);

// The drawn icon to show at `pixels`: the one of the nearest size (the larger of two as near);
// none without images.
const ActionIconImage* actionIconImage(const std::map<int, ActionIconImage>& images, int pixels);

// An icon image as the script side sends it: {"width", "height", "data": the RGBA bytes in
// Base64}. Throws ExtensionCallError for sizes outside 1…256 pixels, or bytes that are not
// four for each pixel.
ActionIconImage parseActionIconImage(const JsonValue& value);

// The badge text's colour on a background: black on light ones, else white.
BadgeColor badgeInk(const BadgeColor& background);

// A badge colour as the API takes it: "#rgb", "#rrggbb", "rgb(r, g, b)" or [r, g, b, a].
std::optional<BadgeColor> parseBadgeColor(const JsonValue& value);

// Whether `api` is one of the action's calls ("action.…", and a page action's "pageAction.show",
// "hide" and "isShown").
bool isActionCall(const std::string& api);

// Applies an action call with its details object to the state and gives its result (null for
// the setters); `baseURL` ("webkit-extension://<key>/") makes the pop-up's address. Throws
// ExtensionCallError with the reason for details it can't take.
JsonValue applyActionCall(ExtensionActionState& state, const std::string& api, const JsonValue& details,
                          const std::string& baseURL);

}  // namespace mirl
