#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"

namespace mirl {

class WindowContext;

// The start page's appearance form: the background of the profile shown in the window, a
// picture imported from a chosen file, and resetting the widget layout. It always shows the
// profile's current personalization, so it follows a profile switch while open.
class StartCustomizer : public Gtk::Box {
public:
    explicit StartCustomizer(WindowContext& window);
    ~StartCustomizer() override;

    void refresh();
    void chooseBackground(const std::string& value);
    void chooseBackgroundImage();
    // What the file chooser's answer leads to; also how tests hand in a file.
    void importBackgroundImage(const std::filesystem::path& file, const Uuid& profileID);
    void resetWidgetLayout();

    Gtk::Button& chooseImageButton() { return chooseImage_; }
    Gtk::Button& resetButton() { return reset_; }
    const std::vector<Gtk::CheckButton*>& backgroundRows() const { return rows_; }
    bool importing() const { return importing_; }

private:
    WindowContext& window_;
    Gtk::Label title_;
    Gtk::Box picker_{Gtk::Orientation::VERTICAL, 4};
    std::vector<Gtk::CheckButton*> rows_;
    Gtk::Button chooseImage_;
    Gtk::Button reset_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    bool importing_ = false;
    bool updating_ = false;
    Lifetime<StartCustomizer> lifetime_{this};
};

}  // namespace mirl
