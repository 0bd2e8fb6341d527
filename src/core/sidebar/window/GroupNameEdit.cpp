#include "core/sidebar/window/GroupNameEdit.h"

#include <algorithm>

#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

constexpr std::size_t nameLimit = 200;

// The length of the newline character at `text[i]`, or 0.
std::size_t newlineAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9))
        return 3;
    return 0;
}

}  // namespace

std::string normalizedGroupName(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (auto length = newlineAt(text, i)) {
            joined += ' ';
            i += length;
        } else {
            joined += text[i++];
        }
    }
    return prefixCharacters(trimmedWhitespaceAndNewlines(joined), nameLimit);
}

std::string groupNameFieldText(const TabGroup& group) {
    return group.name == untitledGroupName ? std::string() : group.name;
}

GroupNameEdit::GroupNameEdit(BrowserWindowState& window, const Uuid& groupID)
    : window_(window.aliveHandle()), groupID_(groupID), profileID_(window.selectedProfileID.get()) {}

bool GroupNameEdit::allowed() const {
    auto alive = window_.lock();
    if (!alive || !*alive) return false;
    auto& window = **alive;
    return window.tabList.editingGroupID.get() == groupID_ && window.selectedProfileID.get() == profileID_;
}

void GroupNameEdit::cancel() {
    if (!allowed()) return;
    (*window_.lock())->tabList.editingGroupID = std::nullopt;
}

void GroupNameEdit::commit(const std::string& text) {
    if (!allowed()) return;
    auto& window = **window_.lock();
    const auto& windows = window.application.windows.get();
    if (std::none_of(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == &window; })) return;
    const Uuid profileID = window.selectedProfileID.get(), groupID = groupID_;
    window.application.environment().mainQueue.post(
        [weak = window_, profileID, groupID, name = normalizedGroupName(text)] {
            auto alive = weak.lock();
            if (!alive || !*alive) return;
            auto& window = **alive;
            if (window.selectedProfileID.get() != profileID || window.tabList.editingGroupID.get() != groupID)
                return;
            window.updateGroup(groupID, profileID,
                               [&](TabGroup& group) { group.name = name.empty() ? untitledGroupName : name; });
            window.tabList.editingGroupID = std::nullopt;
        });
}

}  // namespace mirl
