#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>

#include "core/tabs/PageSheetPresenter.h"

namespace mirl {

// Shows what pages ask of the user as modal dialogs transient for the asking tab's window, one
// at a time per window: the site's JavaScript dialogs and leave-page question, the HTTP sign-in
// sheet, device questions and the file upload panel.
class GtkPageSheets final : public PageSheetPresenter {
public:
    // The native window of a window state; none when it is not on screen.
    using WindowLookup = std::function<Gtk::Window*(const Uuid& windowID)>;

    // Puts a sheet in the window's own queue, one sheet of the window at a time.
    using WindowQueue = std::function<void(const Uuid& windowID, SheetQueue::Start start, std::function<void()> cancel)>;

    // Without a window queue, each window gets a queue of page sheets of its own.
    explicit GtkPageSheets(WindowLookup lookup, WindowQueue windowQueue = nullptr);
    ~GtkPageSheets() override;

    SheetQueue& sheetQueue(const Uuid& windowID) override;
    // The window closed: its waiting sheets are dropped.
    void forgetWindow(const Uuid& windowID);

    std::unique_ptr<PresentedSheet> showDialog(const Uuid& windowID, const SiteJavaScriptDialog& dialog,
                                               Answered answered) override;
    std::unique_ptr<PresentedSheet> showSignIn(const Uuid& windowID, const std::string& title,
                                               Answered answered) override;
    std::unique_ptr<PresentedSheet> showPermission(const Uuid& windowID, const PermissionQuestion& question,
                                                   Answered answered) override;
    std::unique_ptr<PresentedSheet> showOpenPanel(const Uuid& windowID, const OpenPanelOptions& options,
                                                  Answered answered) override;
    std::unique_ptr<PresentedSheet> showSavePanel(const Uuid& windowID, const SavePanelOptions& options,
                                                  Answered answered) override;
    std::unique_ptr<PresentedSheet> showPrint(const Uuid& windowID, WebPage& page, Answered answered) override;

private:
    WindowLookup lookup_;
    WindowQueue windowQueue_;
    std::map<Uuid, std::unique_ptr<SheetQueue>> queues_;
};

}  // namespace mirl
