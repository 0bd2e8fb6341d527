#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <string>

#include "core/icons/MirlIcon.h"

namespace mirl {

// The small cross that removes one attachment.
class ChatRemoveButton : public Gtk::Button {
public:
    ChatRemoveButton(const std::string& label, const std::optional<std::string>& help,
                     std::function<void()> action);
};

// One attached item: a thumbnail or icon, its name (the detail as tooltip) and its remove
// button; with a preview it is a button of its own.
class ChatAttachmentRow : public Gtk::Box {
public:
    struct Content {
        std::string title;
        std::string detail;
        MirlIcon icon = MirlIcon::document;
        Glib::RefPtr<Gdk::Texture> thumbnail;
        std::function<void()> preview;
        std::string removeLabel;
        std::optional<std::string> removeHelp;
        bool canRemove = true;
        std::function<void()> remove;
    };
    explicit ChatAttachmentRow(Content content);

    Gtk::Widget& item() { return *item_; }
    ChatRemoveButton& removeButton() { return remove_; }

private:
    Gtk::Widget* item_ = nullptr;
    ChatRemoveButton remove_;
};

// The attachment rows of a composer: shown whole up to three, in a 96-point scrolling area from
// four on.
class ChatAttachmentList : public Gtk::Box {
public:
    ChatAttachmentList();
    // Replaces the rows.
    void setRows(std::vector<ChatAttachmentRow*> rows);
    bool scrolls() const { return scrolls_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    std::size_t count() const { return count_; }

private:
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 4};
    Gtk::ScrolledWindow scroller_;
    std::size_t count_ = 0;
    bool scrolls_ = false;
};

}  // namespace mirl
