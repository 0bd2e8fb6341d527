#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/RgbaColor.h"
#include "core/import/ProfileImportSheet.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/ui/WidthClamp.h"

namespace mirl {

class BrowserWindowState;
class DestructiveAlert;

// The services the sheet reads other browsers with on this computer: the desktop's browsers,
// their profile folders, files the user chooses and the cookie password in the secret service.
ProfileImportSheet::Services desktopImportServices(BrowserWindowState& window);

// The import sheet: sources, the browser pane, options and destination, the confirmation and the
// completion, over one window's state. A modal window 520 wide; the step content scrolls past 430.
class ProfileImportView final : public Gtk::Window {
public:
    ProfileImportView(Gtk::Window* parent, BrowserWindowState& window, ProfileImportSheet::Services services,
                      std::optional<ProfileImportPreview> preview = std::nullopt,
                      bool prefersNewProfile = true);
    ~ProfileImportView() override;

    ProfileImportSheet& sheet() { return *sheet_; }
    Gtk::Button& primaryButton() { return primary_; }
    // The confirmation while it shows; none otherwise.
    DestructiveAlert* confirmation() const { return confirmation_; }
    // Runs when the sheet has closed, for whoever presented it.
    std::function<void()> closed;

private:
    void render();
    void renderHeader();
    void renderContent();
    void renderFooter();
    void fitContentHeight();
    // The colour the sheet is drawn on, for text in the profile's tint.
    RgbaColor sheetBackground();
    void showSources(Gtk::Box& into);
    void showBrowserPane(Gtk::Box& into);
    void showOptions(Gtk::Box& into);
    void showConfirmation();
    void renderAccessHelp();
    void chooseFile(bool folders, const std::optional<ImportBrowser>& forBrowser);
    void closeSheet();
    // What decides the step content, so that typing a name doesn't remake its field.
    std::string contentSignature() const;

    BrowserWindowState& window_;
    std::unique_ptr<ProfileImportSheet> sheet_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    // Keeps the column at its width whatever its texts would like; lets go of it first.
    WidthClamp clamp_{column_, 520 - 48, 0};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Box steps_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button close_;
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Label error_;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL};
    Gtk::Box footerLeading_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button cancel_;
    Gtk::Button primary_;
    Gtk::Entry* nameField_ = nullptr;
    std::string shownContent_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    // The tint of the profile the window shows, for the reached steps and the completion.
    Glib::RefPtr<Gtk::CssProvider> tintProvider_ = Gtk::CssProvider::create();
    std::string shownTint_;
    DestructiveAlert* confirmation_ = nullptr;
    // Over the sheet while the access help is asked for.
    std::unique_ptr<Gtk::Window> accessHelp_;
    bool closing_ = false;
    // The window is being brought to the height its content needs.
    bool fitting_ = false;
    // Model changes come from the sheet's own controls too: the view is remade after their handlers.
    ViewUpdate update_{[this] { render(); }};
    Lifetime<ProfileImportView> lifetime_{this};
};

}  // namespace mirl
