/*
 * Lists one profile's saved chats under date headings, with a search field and a text for the
 * empty case. The list is rebuilt whole by render(), which runs on a search edit, on a change of
 * the archive's chats or readiness, and on a new selection. render() asks chatHistorySections for
 * the filtered groups and makeRow() for the widgets. Choosing or deleting a chat goes to the
 * host's callbacks; nothing here alters the archive.
 */
#include "gui/ai/SavedChatHistory.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/separator.h>

#include "core/ai/ChatArchive.h"
#include "core/ai/SavedChatHistory.h"
#include "core/library/HistoryCalendar.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

SavedChatHistory::SavedChatHistory(ChatArchive& archive, Uuid profileID, std::optional<Uuid> selectedID,
                                   Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      archive_(archive),
      profileID_(profileID),
      selectedID_(selectedID),
      actions_(std::move(actions)) {
    installStyleSheet("css/chat.css");
    add_css_class("mirl-saved-chats");
    set_size_request(310, -1);

    searchBar_.set_margin(14);
    searchBar_.append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 14));
    searchBar_.get_first_child()->add_css_class("dim-label");
    search_.set_placeholder_text("search saved chats");
    search_.set_has_frame(false);
    search_.set_hexpand(true);
    setAccessibleLabel(search_, "search saved chats");
    // The search filters as the user types; render() reads the field itself, so no text is passed
    // on.
    search_.signal_changed().connect([this] { render(); });
    searchBar_.append(search_);
    append(searchBar_);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    list_.set_margin(8);
    scroller_.set_child(list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_max_content_height(380);
    // The list is as tall as its rows up to the 380 set above, then scrolls.
    scroller_.set_propagate_natural_height(true);
    append(scroller_);

    empty_.set_margin_top(32);
    empty_.set_margin_bottom(32);
    emptyTitle_.add_css_class("mirl-saved-chats-empty-title");
    emptySubtitle_.add_css_class("dim-label");
    emptySubtitle_.add_css_class("caption");
    empty_.append(emptyTitle_);
    empty_.append(emptySubtitle_);
    append(empty_);

    changes_ = archive_.chats.changed().connect([this] { render(); });
    readiness_ = archive_.ready.changed().connect([this] { render(); });
    // The signals tell of later changes only, so the first content has to be drawn here.
    render();
}

SavedChatHistory::~SavedChatHistory() {
    // The archive is held by reference and its handlers capture this; left connected, they would
    // call into a destroyed widget.
    changes_.disconnect();
    readiness_.disconnect();
}

// Redraws the list to move the highlight and the check mark, which makeRow() sets while it builds
// a row.
void SavedChatHistory::setSelectedID(std::optional<Uuid> id) {
    selectedID_ = id;
    render();
}

std::vector<std::string> SavedChatHistory::headings() const {
    std::vector<std::string> out;
    for (auto* label : headingLabels_) out.push_back(label->get_text());
    return out;
}

void SavedChatHistory::render() {
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    // These two vectors hold bare pointers to widgets that were just removed from the list, so
    // they have to be emptied along with it. shownChats_ is refilled in the same pass.
    rowButtons_.clear();
    headingLabels_.clear();
    shownChats_.clear();

    CalendarDays days(HistoryCalendar::current());
    // The clock is read once, so today and yesterday come from the same instant even when midnight
    // passes during the rebuild.
    const Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    const Date today = days.startOfDay(now);
    // A calendar that can't go back a day leaves yesterday empty.
    const Date yesterday = days.addingDays(today, -1).value_or(today);
    auto query = search_.get_text();
    // The profile and the search text are both applied here. The sections that come back are shown
    // in their order, and no sections at all leads to the empty text below.
    auto sections = chatHistorySections(archive_.chats.get(), profileID_, query.raw(), today, yesterday);
    for (const auto& section : sections) {
        auto* heading = Gtk::make_managed<Gtk::Label>(section.id);
        heading->add_css_class("mirl-saved-chats-heading");
        heading->set_halign(Gtk::Align::START);
        heading->set_margin_start(8);
        heading->set_margin_end(8);
        heading->set_margin_top(10);
        list_.append(*heading);
        headingLabels_.push_back(heading);
        for (const auto& chat : section.chats) {
            // Chats under "earlier" show a date, those under the other headings a time of day.
            list_.append(*makeRow(chat, section.id == "earlier"));
            // Pushed in step with rowButtons_, which makeRow() fills, so one index finds both the
            // button and its chat.
            shownChats_.push_back(chat);
        }
    }
    // The list and the empty text replace each other; exactly one of them is visible after a
    // rebuild.
    scroller_.set_visible(!sections.empty());
    empty_.set_visible(sections.empty());
    // The file is still being opened on the archive's worker.
    auto text = archive_.ready.get() ? chatHistoryEmptyText(query.raw())
                                     : ChatHistoryEmptyText{"loading saved chats…", ""};
    emptyTitle_.set_text(text.title);
    emptySubtitle_.set_text(text.subtitle);
}

// Returns the holder box that goes into the list, while the button inside it is what rowButtons_
// records. The widgets are managed, so removing the holder from the list releases them together.
Gtk::Widget* SavedChatHistory::makeRow(const SavedChat& chat, bool earlier) {
    CalendarDays days(HistoryCalendar::current());
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("flat");
    row->add_css_class("mirl-saved-chat-row");
    // With no selection the optional is empty and equals no id, so no row is marked.
    bool selected = selectedID_ == chat.id;
    if (selected) row->add_css_class("selected");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    content->set_margin(9);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(chat.title());
    title->set_halign(Gtk::Align::START);
    title->set_xalign(0);
    title->set_wrap(true);
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title->set_lines(2);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    // Asks for almost no width of its own, so a long title doesn't widen the popover; hexpand then
    // gives it the room the row has.
    title->set_max_width_chars(1);
    title->set_hexpand(true);
    column->append(*title);
    auto* meta = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    meta->add_css_class("mirl-saved-chat-meta");
    for (const auto& part : {earlier ? days.shortDate(chat.updatedAt) : days.shortTime(chat.updatedAt),
                             std::string("·"), savedChatMessageCount(chat.turns.size())}) {
        auto* piece = Gtk::make_managed<Gtk::Label>(part);
        piece->add_css_class("dim-label");
        meta->append(*piece);
    }
    column->append(*meta);
    content->append(*column);
    if (selected) content->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::check, 12));
    row->set_child(*content);
    setAccessibleLabel(*row, chat.title());
    // The row carries its own copy of the chat, so a click doesn't depend on the vectors that
    // render() clears.
    row->signal_clicked().connect([this, chat] {
        if (actions_.open) actions_.open(chat);
    });

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("delete", [this, chat] {
        if (actions_.remove) actions_.remove(chat);
    });
    auto menuModel = Gio::Menu::create();
    menuModel->append("delete chat…", "saved-chat.delete");
    // A button keeps one child: the menu hangs on a box around it, which unparents it when it goes.
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    holder->append(*row);
    // The menu names its action "saved-chat.delete". GTK looks for it from the popover upwards, so
    // the group has to sit on the popover's parent.
    holder->insert_action_group("saved-chat", actions);
    auto* menu = Gtk::make_managed<Gtk::PopoverMenu>(menuModel);
    menu->set_parent(*holder);
    menu->set_has_arrow(false);
    auto click = Gtk::GestureClick::create();
    // Listens for the secondary button alone, which leaves the primary click to the row's button.
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([menu](int, double x, double y) {
        // A rectangle of one point at the pointer, in the holder's coordinates, makes the menu
        // open where the click was.
        menu->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        menu->popup();
    });
    holder->add_controller(click);
    rowButtons_.push_back(row);
    return holder;
}

}  // namespace mirl
