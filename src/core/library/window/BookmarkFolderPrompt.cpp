/*
 * Prepares the folder name prompt and applies its answer later, when the window may have closed or
 * moved to another profile. make records window, profile and folder, and complete checks them
 * again before it saves.
 */
#include "core/library/window/BookmarkFolderPrompt.h"

#include "core/base/Text.h"
#include "core/library/BookmarkEdits.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowLibrary.h"

namespace mirl {

std::optional<BookmarkFolderPrompt> BookmarkFolderPrompt::make(WindowContext& window, WindowLibrary& library,
                                                               const std::optional<Uuid>& folderID) {
    if (!window.application.coordinator) return std::nullopt;
    BookmarkFolderPrompt prompt;
    prompt.window_ = window.weakHandle();
    prompt.library_ = &library;
    prompt.profileID_ = window.selectedProfileID.get();
    prompt.folderID_ = folderID;
    prompt.messageText_ = folderID ? "rename folder" : "new bookmarks folder";
    // The profile and the folder are both looked up leniently: if either is missing, the field
    // starts empty.
    if (folderID)
        if (const auto* profile = window.application.profile(prompt.profileID_))
            prompt.initialText_ = bookmarkFolderName(*profile, *folderID).value_or("");
    return prompt;
}

void BookmarkFolderPrompt::complete(int response, const std::string& text) const {
    // The window is resolved before library_ is used, because that plain pointer is valid only
    // while the window lives.
    auto* window = WindowContext::of(window_);
    if (!window || response != saveResponse) return;
    if (window->selectedProfileID.get() != profileID_) return;
    // Trimming comes before the test, so a name of spaces and line breaks counts as blank.
    std::string name(trimmedWhitespaceAndNewlines(text));
    if (name.empty()) return;
    library_->saveBookmarkFolder(folderID_, name);
}

}  // namespace mirl
