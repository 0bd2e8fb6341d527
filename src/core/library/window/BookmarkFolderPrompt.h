#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserWindowState;
class WindowContext;
class WindowLibrary;

// The name prompt of a bookmark folder: a new folder without an id, a new name for the folder
// with one. It remembers the window and the profile it was opened for, and its answer counts
// only while the window still shows that profile.
class BookmarkFolderPrompt {
public:
    static constexpr const char* placeholder = "folder name";
    static constexpr int saveResponse = 1000;

    // None when the window has no owner to show the prompt. `library` is the window's own, so it
    // lives as long as the window.
    static std::optional<BookmarkFolderPrompt> make(WindowContext& window, WindowLibrary& library,
                                                    const std::optional<Uuid>& folderID);

    // "new bookmarks folder" or "rename folder".
    const std::string& messageText() const { return messageText_; }
    // The folder's name, empty for a new folder or a folder that is gone.
    const std::string& initialText() const { return initialText_; }

    // The prompt ended with `response` (1000 is "save") and the field's text; a blank name,
    // another button or a changed window does nothing.
    void complete(int response, const std::string& text) const;

private:
    BookmarkFolderPrompt() = default;

    std::weak_ptr<BrowserWindowState*> window_;
    WindowLibrary* library_ = nullptr;
    Uuid profileID_;
    std::optional<Uuid> folderID_;
    std::string messageText_;
    std::string initialText_;
};

}  // namespace mirl
