#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/model/ClearingRequest.h"

namespace mirl {

class WindowContext;
class DestructiveAlert;

// The form that clears a profile's browsing data: a range, four kinds, and a confirmation that
// captures the request and the profile the window shows when it is asked. With `onCancel` it
// has a cancel button, and calls it once a run has finished (a sheet closes on it); embedded,
// it stays and becomes usable again.
class ClearingView : public Gtk::Box {
public:
    ClearingView(WindowContext& window, std::function<void()> onCancel = {});
    ~ClearingView() override;

    // "clear selected data…": captures the request and the profile, and asks.
    void requestClearing();
    // "clear data" in the confirmation.
    void confirmClearing();
    bool clearing() const { return clearing_; }
    const ClearingRequest& request() const { return request_; }
    // Fires when a run starts or ends.
    sigc::signal<void()> clearingChanged;

    Gtk::DropDown& rangePicker() { return range_; }
    Gtk::CheckButton& historyBox() { return history_; }
    Gtk::CheckButton& cookiesBox() { return cookies_; }
    Gtk::CheckButton& cacheBox() { return cache_; }
    Gtk::CheckButton& downloadsBox() { return downloads_; }
    Gtk::Label& scopeCaption() { return scope_; }
    Gtk::Label& cookiesCaption() { return cookiesCaption_; }
    bool cookiesCaptionShown() const { return cookiesReveal_.get_reveal_child(); }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::Button* cancelButton() { return cancel_.get(); }
    DestructiveAlert* confirmation() { return confirmation_; }

private:
    void refresh();

    WindowContext& window_;
    std::function<void()> onCancel_;
    ClearingRequest request_;
    bool clearing_ = false;
    std::optional<Uuid> scopeID_;
    std::string scopeName_;
    ClearingRequest confirmedRequest_;
    DestructiveAlert* confirmation_ = nullptr;

    Gtk::DropDown range_;
    Gtk::CheckButton history_{"browsing history"};
    Gtk::CheckButton cookies_{"cookies and website storage"};
    Gtk::CheckButton cache_{"cached files"};
    Gtk::CheckButton downloads_{"download records"};
    Gtk::Label scope_;
    Gtk::Label cookiesCaption_;
    // Keeps the caption's width while it is hidden, so ticking "cookies" moves no button.
    Gtk::Revealer cookiesReveal_;
    std::unique_ptr<Gtk::Button> cancel_;
    Gtk::Button clear_;
    Gtk::Box clearContent_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Spinner spinner_;
    std::vector<sigc::connection> connections_;
    Lifetime<ClearingView> lifetime_{this};
};

// The history page's sheet around the form: closed by its cancel button, and not at all while a
// run goes on.
class ClearingSheet : public Gtk::Window {
public:
    ClearingSheet(WindowContext& window, Gtk::Window* parent);
    ~ClearingSheet() override;

    ClearingView& form() { return *form_; }
    // Closes the sheet unless a run goes on.
    void close();

private:
    std::unique_ptr<ClearingView> form_;
};

}  // namespace mirl
