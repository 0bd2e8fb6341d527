#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

MirlBrowserWindow::MirlBrowserWindow() : page_(std::make_unique<WebKitPage>()) {
    set_title("mirl");
    set_default_size(1200, 800);
    set_child(*Glib::wrap(page_->widget()));
    page_->navigationFinished().connect([this](NavigationHandle) { updateTitle(); });
    page_->titleChanged().connect(sigc::mem_fun(*this, &MirlBrowserWindow::updateTitle));
}

void MirlBrowserWindow::load(const std::string& address) { page_->load(address); }

void MirlBrowserWindow::updateTitle() {
    if (page_->isLoading()) return;
    auto title = page_->title();
    set_title(title.empty() ? page_->address() : title);
}

}  // namespace mirl
