#pragma once

#include <gtkmm/filechoosernative.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ai/SideChatComposer.h"
#include "gui/ai/ChatAttachmentRow.h"

namespace mirl {

class ChatComposerFiles;
class ChatComposerSurface;

// How a composer takes files, the same in every chat: the "attach files…" chooser, files dropped
// on its surface and the rows of the files it holds.
class ChatFileIntake {
public:
    using Files = std::function<void(std::vector<std::string> uris)>;

    // Drops on `surface` go to `dropped` (false: the chat takes none now); while a drag is over
    // it the surface looks focused, as it does while `focused` says so.
    ChatFileIntake(ChatComposerSurface& surface, std::function<bool()> focused,
                   std::function<bool(std::vector<std::string>)> dropped);
    ~ChatFileIntake();
    ChatFileIntake(const ChatFileIntake&) = delete;
    ChatFileIntake& operator=(const ChatFileIntake&) = delete;

    // Opens the chooser over `over`'s window: several files, no folders.
    void choose(Gtk::Widget& over, Files chosen);
    // The surface's look while nothing is dragged over it.
    void refreshFocus();
    bool dragOver() const { return dragOver_; }

private:
    ChatComposerSurface& surface_;
    std::function<bool()> focused_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    bool dragOver_ = false;
};

// The row of a file or an image among a composer's attachment items; removing it takes it from
// `files`, a file previews through `preview` where one is given.
ChatAttachmentRow* chatFileRow(const SideChatAttachmentItem& item, ChatComposerFiles& files, bool canRemove,
                               std::function<void(const ChatDocumentAttachment&)> preview = {});

}  // namespace mirl
