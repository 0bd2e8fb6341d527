/*
 * Normalises typed group names and guards one inline edit of them. An edit remembers the group and
 * the profile it began with, and both ending calls compare these with the window's present state.
 * Cancelling takes effect at once, while a commit is posted to the main queue and checked again
 * when it runs.
 */
#include "core/sidebar/window/GroupNameEdit.h"

#include <algorithm>

#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/sidebar/TabListState.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

constexpr std::size_t nameLimit = 200;

// The length of the newline character at `text[i]`, or 0.
std::size_t newlineAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
    // The multi-byte newlines are matched as UTF-8 bytes: C2 85 is U+0085, E2 80 A8 and E2 80 A9
    // are U+2028 and U+2029. The size checks keep a sequence cut off at the end from being read
    // past.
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
        // Each newline character gives its own space, so "a\r\nb" becomes "a", two spaces and "b".
        if (auto length = newlineAt(text, i)) {
            joined += ' ';
            i += length;
        } else {
            joined += text[i++];
        }
    }
    // Trimming comes before the cut, so leading blanks do not use up the limit.
    return prefixCharacters(trimmedWhitespaceAndNewlines(joined), nameLimit);
}

std::string groupNameFieldText(const TabGroup& group) {
    return group.name == untitledGroupName ? std::string() : group.name;
}

GroupNameEdit::GroupNameEdit(WindowContext& window, TabListState& tabList, Rename rename, const Uuid& groupID)
    : window_(window.aliveHandle()),
      tabList_(tabList),
      rename_(std::move(rename)),
      groupID_(groupID),
      profileID_(window.selectedProfileID.get()) {}

bool GroupNameEdit::allowed() const {
    auto* window = WindowContext::of(window_);
    // The window test must stay first: `tabList_` is a reference that may be read only while the
    // window lives.
    return window && tabList_.editingGroupID.get() == groupID_ &&
           window->selectedProfileID.get() == profileID_;
}

void GroupNameEdit::cancel() {
    if (!allowed()) return;
    tabList_.editingGroupID = std::nullopt;
}

void GroupNameEdit::commit(const std::string& text) {
    if (!allowed()) return;
    auto& window = *WindowContext::of(window_);
    const auto& windows = window.application.windows.get();
    if (std::none_of(windows.begin(), windows.end(),
                     [&](const auto& w) { return &WindowContext::of(*w) == &window; }))
        return;
    const Uuid profileID = window.selectedProfileID.get(), groupID = groupID_;
    // The task captures copies and no `this`, so the edit object may be gone when it runs.
    window.application.environment().mainQueue.post([weak = window_, &tabList = tabList_, rename = rename_,
                                                     profileID, groupID, name = normalizedGroupName(text)] {
        auto* window = WindowContext::of(weak);
        if (!window) return;
        // The state may have changed since the post. If two commits are queued, the first clears
        // the editing group and the second then stops here.
        if (window->selectedProfileID.get() != profileID || tabList.editingGroupID.get() != groupID) return;
        rename(groupID, name);
        tabList.editingGroupID = std::nullopt;
    });
}

}  // namespace mirl
