#pragma once

#include <gtkmm/applicationwindow.h>

#include <memory>
#include <string>

#include "web/WebKitPage.h"

namespace mirl {

// A browser window showing one page.
class MirlBrowserWindow : public Gtk::ApplicationWindow {
public:
    MirlBrowserWindow();

    void load(const std::string& address);
    WebKitPage& page() { return *page_; }

private:
    void updateTitle();

    std::unique_ptr<WebKitPage> page_;
};

}  // namespace mirl
