/*
 * Brings files into a chat composer by drop or by chooser, and builds the row that shows one it
 * holds. A drop on the surface becomes a list of URIs for the closure given at construction, while
 * the chooser hands its picks to the closure given with that call. The surface's focused look
 * joins the drag flag with the host's own focus and is worked out again when a drag ends.
 */
#include "gui/ai/ChatFileIntake.h"

#include <gtkmm/droptarget.h>
#include <gtkmm/window.h>

#include "core/ai/ChatComposerFiles.h"
#include "core/base/GLibHandle.h"
#include "gui/ai/ChatComposerSurface.h"
#include "gui/ai/FittedPicture.h"
#include "gui/ui/ChosenFiles.h"

namespace mirl {
namespace {

// The value keeps its list and files; only the URI strings made here are freed. A null value or
// one of another type gives an empty list, which still goes to the host's closure.
std::vector<std::string> droppedFileURIs(const GValue* value) {
    std::vector<std::string> uris;
    if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return uris;
    for (GSList* item = static_cast<GSList*>(g_value_get_boxed(value)); item; item = item->next) {
        GCharHandle uri(g_file_get_uri(G_FILE(item->data)));
        if (uri.get()) uris.emplace_back(uri.get());
    }
    return uris;
}

}  // namespace

ChatFileIntake::ChatFileIntake(ChatComposerSurface& surface, std::function<bool()> focused,
                               std::function<bool(std::vector<std::string>)> dropped)
    : surface_(surface), focused_(std::move(focused)) {
    auto drop = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    drop->signal_enter().connect(
        [this](double, double) {
            dragOver_ = true;
            surface_.setFocused(true);
            return Gdk::DragAction::COPY;
        },
        false);
    drop->signal_leave().connect([this] {
        dragOver_ = false;
        refreshFocus();
    });
    drop->signal_drop().connect(
        [this, dropped = std::move(dropped)](const Glib::ValueBase& value, double, double) {
            // The flag goes down before the host runs, so the surface already follows the host's
            // focus alone; the host's answer becomes the result of the drop.
            dragOver_ = false;
            refreshFocus();
            return dropped(droppedFileURIs(value.gobj()));
        },
        false);
    surface_.add_controller(drop);
}

ChatFileIntake::~ChatFileIntake() {
    if (chooser_) chooser_->hide();
}

void ChatFileIntake::refreshFocus() { surface_.setFocused(dragOver_ || focused_()); }

void ChatFileIntake::choose(Gtk::Widget& over, Files chosen) {
    auto* root = dynamic_cast<Gtk::Window*>(over.get_root());
    if (!root) return;
    chooser_ = Gtk::FileChooserNative::create("attach files", *root, Gtk::FileChooser::Action::OPEN, "attach",
                                              "cancel");
    chooser_->set_select_multiple(true);
    chooser_->set_modal(true);
    chooser_->signal_response().connect([this, chosen = std::move(chosen)](int response) {
        // This second reference keeps the dialog, and the handler running from it, alive even if
        // the host's closure opens another chooser and so replaces the member.
        auto chooser = chooser_;
        if (response != GTK_RESPONSE_ACCEPT || !chooser) return;
        chosen(chosenFileURIs(chooser->get_files()));
    });
    chooser_->show();
}

ChatAttachmentRow* chatFileRow(const SideChatAttachmentItem& item, ChatComposerFiles& files, bool canRemove,
                               std::function<void(const ChatDocumentAttachment&)> preview) {
    ChatAttachmentRow::Content content;
    content.title = item.title;
    content.detail = item.detail;
    content.icon = item.icon;
    content.removeLabel = item.removeLabel;
    content.removeHelp = item.removeHelp;
    content.canRemove = canRemove;
    const Uuid id = item.id;
    if (item.kind == SideChatAttachmentItem::Kind::image) {
        for (const auto& image : files.images.get())
            if (image.id == id) content.thumbnail = decodedTexture(image.jpeg);
    } else if (preview) {
        // The document is looked up by its id when the preview is asked for, so one removed
        // meanwhile shows nothing. `files` is held by reference and must outlive the row.
        content.preview = [&files, id, preview = std::move(preview)] {
            for (const auto& document : files.documents.get())
                if (document.id == id) preview(document);
        };
    }
    content.remove = [&files, id] { files.remove(id); };
    return Gtk::make_managed<ChatAttachmentRow>(std::move(content));
}

}  // namespace mirl
