/*
 * Builds a composer's attachment rows and the list that holds them. A row is given its texts and
 * callbacks once, in a Content it consumes: the remove callback moves into the cross, and the
 * preview callback, if set, into a button around the picture and title. A row only runs these
 * callbacks and never touches the list; changes reach the list as a whole new set through
 * setRows().
 */
#include "gui/ai/ChatAttachmentRow.h"

#include <gtkmm/picture.h>

#include "core/ai/ChatComposerRules.h"
#include "gui/ai/ChatControlStyle.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

ChatRemoveButton::ChatRemoveButton(const std::string& label, const std::optional<std::string>& help,
                                   std::function<void()> action) {
    applyChatRemoveButtonStyle(*this);
    set_has_frame(false);
    set_size_request(18, 18);
    set_valign(Gtk::Align::CENTER);
    set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 11, 240));
    setAccessibleLabel(*this, label);
    // Without a help text the label serves as the tooltip too.
    set_tooltip_text(help.value_or(label));
    signal_clicked().connect([action = std::move(action)] {
        if (action) action();
    });
}

ChatAttachmentRow::ChatAttachmentRow(Content content)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6),
      remove_(content.removeLabel, content.removeHelp, std::move(content.remove)) {
    installStyleSheet("css/chat.css");
    add_css_class("mirl-chat-attachment");

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* visual = Gtk::make_managed<Gtk::Box>();
    visual->add_css_class("mirl-chat-attachment-visual");
    visual->set_size_request(18, 18);
    visual->set_overflow(Gtk::Overflow::HIDDEN);
    visual->set_valign(Gtk::Align::CENTER);
    visual->set_hexpand(false);
    visual->set_halign(Gtk::Align::START);
    if (content.thumbnail) {
        auto* picture = Gtk::make_managed<Gtk::Picture>(content.thumbnail);
        // COVER fills the square and crops the rest: a 360 by 180 picture is scaled to 36 by 18
        // and loses 9 at each side.
        picture->set_content_fit(Gtk::ContentFit::COVER);
        picture->set_size_request(18, 18);
        picture->set_can_shrink(true);
        visual->append(*picture);
    } else {
        visual->add_css_class("icon");
        auto* icon = Gtk::make_managed<TarnveldIcon>(content.icon, 13, 220);
        icon->set_halign(Gtk::Align::CENTER);
        icon->set_valign(Gtk::Align::CENTER);
        visual->append(*icon);
    }
    // The title's accessible label already gives the name and detail, so screen readers skip the
    // picture.
    hideFromAccessibility(*visual);
    stack->append(*visual);
    auto* title = Gtk::make_managed<Gtk::Label>(content.title);
    title->add_css_class("mirl-chat-attachment-title");
    // Cutting in the middle keeps both ends of a long title in sight, such as a file name's
    // extension.
    title->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    title->set_xalign(0);
    title->set_hexpand(true);
    title->set_tooltip_text(content.detail);
    setAccessibleLabel(*title, content.title + ", " + content.detail);
    stack->append(*title);
    stack->set_hexpand(true);

    if (content.preview) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_has_frame(false);
        button->add_css_class("mirl-chat-attachment-preview");
        // Only the picture and title go into the button; the cross stays beside it, so removing
        // doesn't also open the preview.
        button->set_child(*stack);
        button->set_hexpand(true);
        button->set_tooltip_text("preview this attachment");
        setAccessibleLabel(*button, "preview " + content.title);
        button->signal_clicked().connect([preview = std::move(content.preview)] { preview(); });
        item_ = button;
    } else {
        item_ = stack;
    }
    append(*item_);
    remove_.set_sensitive(content.canRemove);
    append(remove_);
}

ChatAttachmentList::ChatAttachmentList() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    scroller_.set_child(rows_);
    scroller_.set_has_frame(false);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
    append(scroller_);
}

void ChatAttachmentList::setRows(std::vector<ChatAttachmentRow*> rows) {
    while (auto* child = rows_.get_first_child()) rows_.remove(*child);
    for (auto* row : rows) rows_.append(*row);
    count_ = rows.size();
    scrolls_ = chatAttachmentListScrolls(count_);
    const int height = static_cast<int>(chatAttachmentListHeight);
    if (scrolls_) {
        // Scrollable without visible indicators.
        scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
        // Equal limits fix the area's height, however many rows it holds.
        scroller_.set_max_content_height(height);
        scroller_.set_min_content_height(height);
    } else {
        scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
        // -1 lifts both limits, so a list that shrinks from four rows to two takes its rows' own
        // height again.
        scroller_.set_min_content_height(-1);
        scroller_.set_max_content_height(-1);
    }
    // An empty list is hidden, so it takes no room in the composer.
    set_visible(count_ > 0);
}

}  // namespace mirl
