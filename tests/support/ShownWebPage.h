#pragma once

#include <gtk/gtk.h>

#include "core/web/WebPage.h"
#include "web/WebKitPage.h"

namespace mirl::test {

// A page on screen in a window of its own, with `delegate` answering for it while it is shown.
class ShownWebPage {
public:
    ShownWebPage(WebKitPage& page, WebPageDelegate& delegate) : page_(page), window_(gtk_window_new()) {
        gtk_window_set_child(GTK_WINDOW(window_), page.widget());
        gtk_window_present(GTK_WINDOW(window_));
        page.setDelegate(&delegate);
    }
    ~ShownWebPage() {
        page_.setDelegate(nullptr);
        gtk_window_destroy(GTK_WINDOW(window_));
    }
    ShownWebPage(const ShownWebPage&) = delete;
    ShownWebPage& operator=(const ShownWebPage&) = delete;

private:
    WebKitPage& page_;
    GtkWidget* window_;
};

}  // namespace mirl::test
