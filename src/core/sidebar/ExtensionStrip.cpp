/*
 * Works out what the extension strip shows, how it is laid out and how a drag changes its order.
 * While a drag lasts, reordered() updates a preview order that visibleExtensions() displays, and
 * committed() turns the final order into the profile's list. The layout and the animation curves
 * are plain calculations on the numbers passed in; nothing here keeps state between calls.
 */
#include "core/sidebar/ExtensionStrip.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace mirl::ExtensionStrip {

std::vector<InstalledExtension> visibleExtensions(const std::vector<InstalledExtension>& extensions,
                                                  const std::vector<Uuid>& order) {
    std::vector<InstalledExtension> shown;
    std::vector<Uuid> taken;
    auto enabled = [&](const Uuid& id) {
        return std::find_if(extensions.begin(), extensions.end(),
                            [&](const InstalledExtension& e) { return e.id == id && e.enabled; });
    };
    // Ids that are unknown, disabled or repeated in the order are skipped, so a stale order can't
    // show an extension twice.
    for (const auto& id : order) {
        auto found = enabled(id);
        if (found == extensions.end() || std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
        shown.push_back(*found);
        taken.push_back(id);
    }
    for (const auto& extension : extensions)
        if (extension.enabled && std::find(taken.begin(), taken.end(), extension.id) == taken.end())
            shown.push_back(extension);
    return shown;
}

Layout layout(std::size_t visible, double width, double overflowProgress) {
    Layout out;
    // At width 200 the row fits floor(136 / 32) = 4 buttons and the grid floor(162 / 34) = 4
    // columns. Ten extensions leave 6 for the grid, which takes 2 rows, so the fully open height
    // is 54 + 2 * 32 + 8 = 126.
    double slots = std::floor((width - slotInsets) / slotWidth);
    // Tested before the conversion, because a narrow strip gives a negative number that doesn't
    // fit an unsigned type. One button stays in the row regardless.
    auto fitting = slots < 1 ? std::size_t{1} : static_cast<std::size_t>(slots);
    out.rowCount = std::min(visible, fitting);
    out.overflowCount = visible - out.rowCount;
    out.spacer = visible > 0 && slots >= 1 && static_cast<double>(out.rowCount) < slots;
    double cells = std::floor((width - cellInsets) / cellWidth);
    out.gridColumns = cells < 1 ? 1 : static_cast<std::size_t>(cells);
    // Without overflow the grid keeps 0 rows and the height stays at closedHeight, whatever the
    // progress.
    if (out.overflowCount == 0) return out;
    out.gridRows = std::min(mostGridRows, (out.overflowCount + out.gridColumns - 1) / out.gridColumns);
    out.height = overflowHeight + (static_cast<double>(out.gridRows) * rowHeight + 8) * overflowProgress;
    return out;
}

std::optional<std::string> placeholder(const std::vector<InstalledExtension>& extensions) {
    if (extensions.empty()) return "no installed extensions";
    if (std::none_of(extensions.begin(), extensions.end(),
                     [](const InstalledExtension& e) { return e.enabled; }))
        return "no enabled extensions";
    return std::nullopt;
}

std::string dragPayload(const Uuid& id) { return "mirl-extension:" + id.toString(); }

std::vector<Uuid> reordered(std::vector<Uuid> order, const Uuid& dragged, const Uuid& target) {
    if (dragged == target) return order;
    auto from = std::find(order.begin(), order.end(), dragged);
    auto to = std::find(order.begin(), order.end(), target);
    if (from == order.end() || to == order.end()) return order;
    // Taken before the erase, which invalidates both iterators. In A, B, C, dragging A over C
    // gives B, C, A, and dragging C over A gives C, A, B: the dragged item takes the target's old
    // position.
    auto targetIndex = static_cast<std::size_t>(to - order.begin());
    order.erase(from);
    auto at = std::min(targetIndex, order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), dragged);
    return order;
}

std::vector<InstalledExtension> committed(const std::vector<InstalledExtension>& extensions,
                                          const std::vector<Uuid>& order) {
    std::map<Uuid, std::size_t> positions;
    // emplace() keeps the first position of an id that occurs twice.
    for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);
    std::vector<InstalledExtension> enabled;
    std::vector<InstalledExtension> others;
    for (const auto& extension : extensions) (extension.enabled ? enabled : others).push_back(extension);
    auto place = [&](const InstalledExtension& e) {
        auto found = positions.find(e.id);
        // One past the last position, so unlisted extensions sort behind the listed ones.
        return found == positions.end() ? order.size() : found->second;
    };
    std::stable_sort(
        enabled.begin(), enabled.end(),
        [&](const InstalledExtension& a, const InstalledExtension& b) { return place(a) < place(b); });
    enabled.insert(enabled.end(), others.begin(), others.end());
    return enabled;
}

double revealCurve(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}

double overflowCurve(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 3 * t * t - 2 * t * t * t;
}

double overflowDuration(double from, double to) {
    // Short swings count as at least 0.4 of the way: from 0.9 to 1 takes 0.096 s, a full swing
    // 0.24 s.
    return std::max(std::abs(to - from), 0.4) * overflowSeconds;
}

}  // namespace mirl::ExtensionStrip
