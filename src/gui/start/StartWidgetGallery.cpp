/*
 * Builds a scrolling panel with one button row per widget kind and keeps those rows in step with
 * the page's model. The constructor creates the rows in the order of allStartWidgetKinds() and
 * stores them in rows_; a click passes the kind's id to the model's showWidget. Later calls to
 * refresh() read the model's current personalization and pair its rows with rows_ by index alone,
 * so both lists must give the kinds in the same order. After construction rows are neither added
 * nor removed, only updated.
 */
#include "gui/start/StartWidgetGallery.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "core/start/StartWidgetMenu.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetView.h"

namespace mirl {

// Kinds may share a symbol (clock and recent, timer and stopwatch), so an icon cannot be mapped
// back to a kind.
MirlIcon startWidgetIcon(StartWidgetKind kind) {
    switch (kind) {
        case StartWidgetKind::search:
            return MirlIcon::search;
        case StartWidgetKind::pins:
            return MirlIcon::favorite;
        case StartWidgetKind::clock:
            return MirlIcon::history;
        case StartWidgetKind::weather:
            return MirlIcon::partlyCloudy;
        case StartWidgetKind::recent:
            return MirlIcon::history;
        case StartWidgetKind::notes:
            return MirlIcon::book;
        case StartWidgetKind::calendar:
            return MirlIcon::list;
        case StartWidgetKind::downloads:
            return MirlIcon::download;
        case StartWidgetKind::checklist:
            return MirlIcon::check;
        case StartWidgetKind::worldClock:
            return MirlIcon::globe;
        case StartWidgetKind::timer:
            return MirlIcon::sleep;
        case StartWidgetKind::stopwatch:
            return MirlIcon::sleep;
        case StartWidgetKind::battery:
            return MirlIcon::powerSaver;
        case StartWidgetKind::browsingTime:
            return MirlIcon::eye;
    }
    // Reached when the value matches none of the cases, since each of them returns; without it the
    // function could end with no result.
    return MirlIcon::plus;
}

StartWidgetGallery::StartWidgetGallery(StartPage& page)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16), page_(page) {
    set_name("start-widget-gallery");
    add_css_class("mirl-start-gallery");
    set_margin(20);
    set_size_request(320, 424);
    auto* title = Gtk::make_managed<Gtk::Label>("add a widget");
    title->set_halign(Gtk::Align::START);
    title->add_css_class("mirl-start-gallery-title");
    append(*title);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    for (auto kind : allStartWidgetKinds()) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("flat");
        row->add_css_class("mirl-start-gallery-row");
        auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        // The kind's icon has to stay the first child of the row's box: refresh() compares the
        // first and last children to find the trailing mark.
        auto* icon = Gtk::make_managed<TarnveldIcon>(startWidgetIcon(kind), 20);
        icon->set_size_request(36, 36);
        icon->add_css_class("dim-label");
        face->append(*icon);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        auto* name = Gtk::make_managed<Gtk::Label>(mirl::title(kind));
        name->set_halign(Gtk::Align::START);
        name->add_css_class("mirl-start-gallery-name");
        auto* line = Gtk::make_managed<Gtk::Label>(detail(kind));
        line->set_halign(Gtk::Align::START);
        line->set_wrap(true);
        line->set_xalign(0);
        line->add_css_class("mirl-start-gallery-detail");
        line->add_css_class("dim-label");
        texts->append(*name);
        texts->append(*line);
        // Taking the spare width pushes the mark that refresh() appends to the row's far end.
        texts->set_hexpand(true);
        face->append(*texts);
        row->set_child(*face);
        // The click handler runs long after this iteration, so it captures its own copy of the id.
        const std::string id = toString(kind);
        row->signal_clicked().connect([this, id] { page_.model().showWidget(id); });
        list->append(*row);
        rows_.push_back(row);
    }
    scroller->set_child(*list);
    append(*scroller);
    // The rows have no trailing mark until this first call appends one.
    refresh();
}

void StartWidgetGallery::refresh() {
    auto rows = startGalleryRows(page_.model().currentPersonalization());
    // Stops at the shorter list, so a difference in length leaves rows untouched instead of
    // reading past an end.
    for (std::size_t i = 0; i < rows.size() && i < rows_.size(); ++i) {
        // An insensitive button takes no clicks, which keeps a kind already on the page from being
        // asked for again.
        rows_[i]->set_sensitive(!rows[i].added);
        setAccessibleLabel(*rows_[i], rows[i].accessibleLabel);
        auto* face = dynamic_cast<Gtk::Box*>(rows_[i]->get_child());
        if (!face) continue;
        // The page refreshes the gallery at every change: its trailing mark changes in place.
        const MirlIcon mark = rows[i].added ? MirlIcon::check : MirlIcon::plus;
        // On the first call the last child is the text box, the cast gives null and a mark is
        // appended; on the next call the last child is that mark and only its icon changes. The
        // comparison keeps a box with a single child from having its kind icon taken for the mark.
        auto* last = face->get_last_child() != face->get_first_child()
                         ? dynamic_cast<TarnveldIcon*>(face->get_last_child())
                         : nullptr;
        if (last)
            last->setIcon(mark);
        else
            face->append(*Gtk::make_managed<TarnveldIcon>(mark, 14));
    }
}

}  // namespace mirl
