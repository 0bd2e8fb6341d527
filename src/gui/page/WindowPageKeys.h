#pragma once

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include <map>
#include <set>
#include <memory>

#include "core/base/Uuid.h"
#include "core/tabs/CapturedPageKeyboard.h"
#include "core/tabs/PageKeyRouting.h"

namespace mirl {

class MirlBrowserWindow;

// The page-key routes of one browser window on the toolkit. The window's capture-phase key
// controller hands each key here first; a key the routes give to the page is forwarded to the
// page's web view as the same event, so the page sees the real, trusted key.
class WindowPageKeys final : public PageKeyRouting::Window {
public:
    explicit WindowPageKeys(MirlBrowserWindow& window);
    ~WindowPageKeys() override;

    // One key of the window's key controller, inside its handler; true when it is used.
    bool route(GtkEventControllerKey* controller, bool down, guint keyval, GdkModifierType state, bool repeat);
    PageKeyRouting& routing() { return routing_; }
    const CapturedPageKeyboard& capturedKeys() const { return captured_; }

    // ---- PageKeyRouting::Window ----
    bool onboardingVisible() const override;
    bool hasAttachedSheet() const override;
    bool isKeyWindow() const override;
    bool omnibarVisible() const override;
    bool findVisible() const override;
    bool sidebarVisible() const override;
    std::shared_ptr<BrowserTab> selectedTab() const override;
    bool pageHasFocus() const override;
    void sendToPage(const PageKey& key) override;
    bool offerToMenus(const PageKey& key) override;
    void performBrowserShortcut(const std::string& key, const PageKey& event) override;
    void postNotice(Notice kind, const std::string& text, std::chrono::nanoseconds duration) override;

private:
    // Runs the enabled application action bound to `accelerator`; false when none ran.
    bool activateAccelerator(const std::string& accelerator);
    void listenForAnswers(BrowserTab& tab);
    // The page with the keyboard focus now, if any.
    const void* focusedPage() const;
    // Script key-ups for keys the page `page` holds, when it is still one of the window's.
    void releaseKeys(const void* page, const std::vector<PageKeyEvent>& keyUps);

    MirlBrowserWindow& window_;
    PageKeyRouting routing_;
    // Keys held in the focused page, let go when their release can't reach it.
    CapturedPageKeyboard captured_;
    // The controller whose event is being routed, while it is.
    GtkEventControllerKey* controller_ = nullptr;
    guint keyval_ = 0;
    GdkModifierType state_{};
    std::map<Uuid, sigc::connection> answers_;
    // Keys whose press went to the page, for their releases.
    std::set<guint> forwardedDowns_;
    sigc::connection active_;
    sigc::connection focus_;
};

}  // namespace mirl
