#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/Favorite.h"
#include "core/model/Profile.h"
#include "core/model/Visit.h"
#include "core/model/UserAgentMode.h"

namespace mirl {

// The widest a page item's title may be, in points, in the menu font.
inline constexpr double pageItemTitleWidth = 280;
inline constexpr std::size_t bookmarksMenuLimit = 12;
inline constexpr std::size_t historyGroupLimit = 30;
inline constexpr std::size_t profileKeyLimit = 9;

// Measures a text in the menu font, in points.
using TextMeasure = std::function<double(const std::string&)>;

// A measure that remembers the widths it gave since the round before the current one began: the
// History menu is made again after every page load, and a long history lists some 800 titles,
// each measured several times to be cut; from one round to the next only new titles are measured.
class RememberedTextMeasure {
public:
    explicit RememberedTextMeasure(TextMeasure measure) : measure_(std::move(measure)) {}
    double operator()(const std::string& text);
    // Begins a round: the texts not measured in the last one are forgotten.
    void newRound();
    std::size_t measured() const { return measured_; }

private:
    TextMeasure measure_;
    std::unordered_map<std::string, double> current_, previous_;
    std::size_t measured_ = 0;
};

// The title cut at a character so that it and "…" fit the width; the title itself when it
// fits, "…" alone when no prefix does.
std::string shortenedMenuTitle(const std::string& title, const TextMeasure& measure,
                               double width = pageItemTitleWidth);

// A bookmark or a history page in a menu.
struct PageMenuItem {
    std::string title;
    // The full title, a line break and the address.
    std::string tooltip;
    // What the item carries: a bookmark target's text, or the address.
    std::string target;
    std::string address;
    bool operator==(const PageMenuItem&) const = default;
};

PageMenuItem pageMenuItem(const std::string& title, const std::string& address, const std::string& target,
                          const TextMeasure& measure);

// The first favourites of the window's profile, made for that profile.
std::vector<PageMenuItem> bookmarkMenuItems(const std::vector<Favorite>& favorites, const Uuid& profileID,
                                            const TextMeasure& measure);

// A group's pages: the first visit of each address, at most the group limit.
std::vector<Visit> historyGroupPages(const std::vector<Visit>& visits);

// The two items of a profile in the Profiles menu.
struct ProfileMenuItem {
    Uuid profileID;
    // The name as stored; never restyled.
    std::string title;
    // Ctrl+Alt and the profile's place for the first nine profiles.
    std::optional<std::string> accel;
    bool checked = false;
    std::string windowTitle;
    bool operator==(const ProfileMenuItem&) const = default;
};

std::vector<ProfileMenuItem> profileMenuItems(const std::vector<Profile>& profiles,
                                              const std::optional<Uuid>& selectedProfileID);

// The user-agent choices in order, the site's own checked.
struct UserAgentMenuItem {
    UserAgentMode mode;
    std::string title;
    bool checked = false;
};
std::vector<UserAgentMenuItem> userAgentMenuItems(const std::optional<UserAgentMode>& siteMode);

}  // namespace mirl
