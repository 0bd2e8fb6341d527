/*
 * Hosts a ReaderPage's web widget in a box; the destructor takes the widget out while the page
 * that supplies it still exists, as members are destroyed after the destructor's body.
 */
#include "gui/page/ReaderView.h"

#include "core/tabs/ReaderPage.h"
#include "web/WebKitPage.h"

namespace mirl {

ReaderView::ReaderView(BrowserTab& tab, const ReaderDocument& document, bool dark)
    : documentID_(document.id), page_(std::make_unique<ReaderPage>(tab, document, dark)) {
    set_name("reading view");
    set_hexpand(true);
    set_vexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "reading view", -1);
    if (auto* web = dynamic_cast<WebKitPage*>(page_->page().get())) {
        GtkWidget* view = web->widget();
        gtk_widget_set_hexpand(view, TRUE);
        gtk_widget_set_vexpand(view, TRUE);
        gtk_box_append(GTK_BOX(gobj()), view);
    }
}

ReaderView::~ReaderView() {
    if (auto* web = dynamic_cast<WebKitPage*>(page_->page().get()))
        if (gtk_widget_get_parent(web->widget()) == GTK_WIDGET(gobj()))
            gtk_box_remove(GTK_BOX(gobj()), web->widget());
}

void ReaderView::setDark(bool dark) { page_->setDark(dark); }

}  // namespace mirl
