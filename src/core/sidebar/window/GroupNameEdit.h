#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/Uuid.h"
#include "core/model/TabGroup.h"

namespace mirl {

class BrowserWindowState;
class TabListState;
class WindowContext;

// A typed group name as it is stored: every newline becomes one space, the ends are trimmed
// and at most 200 characters are kept.
std::string normalizedGroupName(std::string_view text);
// What the name field starts with: the name, or nothing for an untitled group.
std::string groupNameFieldText(const TabGroup& group);

// One inline edit of a group's name. Every step checks again that the window still edits
// this group in the profile it showed when the edit began, so a late event of a field that
// is going away renames nothing.
class GroupNameEdit {
public:
    // Gives the window's group a name as typed (an empty one gives "untitled group").
    using Rename = std::function<void(const Uuid& groupID, const std::string& name)>;

    GroupNameEdit(WindowContext& window, TabListState& tabList, Rename rename, const Uuid& groupID);

    // The window still edits this group in the same profile.
    bool allowed() const;
    // Escape: the name stays.
    void cancel();
    // Return or leaving the field: the name is set on the next turn of the main queue.
    void commit(const std::string& text);

private:
    std::weak_ptr<BrowserWindowState*> window_;
    // The window's, read only while the window is alive.
    TabListState& tabList_;
    Rename rename_;
    Uuid groupID_;
    Uuid profileID_;
};

}  // namespace mirl
