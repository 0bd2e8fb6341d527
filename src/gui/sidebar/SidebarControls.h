#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/RgbaColor.h"
#include "core/base/Uuid.h"

namespace mirl {

class DownloadTrayButton;
class IconButton;
class ProfileReorderRow;
struct ProfileReorderState;
class SidebarPresentation;
class UserDefaults;
class WindowContext;

// The sidebar's bottom row: the tray button that opens the tray and shows running downloads, the profile switcher (the
// shown profile's icon and name over one bar per profile, opening the list of profiles) and the
// extensions button.
class SidebarControls : public Gtk::Box {
public:
    // What the row asks of its window.
    struct Actions {
        std::function<void()> toggleExtensions;
        // Opens the extensions page.
        std::function<void()> manageExtensions;
        std::function<void(const Uuid& profileID)> selectProfile;
        // Opens the editor of the profile shown.
        std::function<void()> editProfile;
    };

    // The extensions button follows whether `sidebar` shows the extensions.
    SidebarControls(WindowContext& window, const SidebarPresentation& sidebar, Actions actions,
                    UserDefaults* defaults = nullptr);
    ~SidebarControls() override;

    void update();
    void toggleProfilePicker();
    void switchProfile(const Uuid& profileID);
    void editCurrentProfile();
    bool profilePickerShown() const { return profilePicker_; }
    Gtk::Button& profileButton() { return profileButton_; }
    DownloadTrayButton& trayButton();
    // What the downloads button does, and how far the tray it opens is open (it lights up with it).
    void setTrayAction(std::function<void()> action) { trayAction_ = std::move(action); }
    void setTrayExpansion(double expansion);
    IconButton& extensionsButton() { return *extensions_; }
    // The rows of the profile list while it is open, in the profiles' order.
    const std::vector<ProfileReorderRow*>& profileRows() const { return profileRows_; }
    Gtk::Popover& profilePicker() { return picker_; }

private:
    void buildPicker();
    // The extensions button's help and state follow the strip.
    void showExtensionsState();

    WindowContext& window_;
    const SidebarPresentation& sidebar_;
    Actions actions_;
    Gtk::Button profileButton_;
    Gtk::Box face_;
    Gtk::Box identity_;
    Gtk::Box bars_;
    Gtk::Popover picker_;
    std::unique_ptr<DownloadTrayButton> tray_;
    std::function<void()> trayAction_;
    std::unique_ptr<IconButton> extensions_;
    Gtk::PopoverMenu extensionsMenu_;
    bool profilePicker_ = false;
    std::optional<bool> shownExtensions_;
    struct ShownProfile {
        Uuid id;
        std::string name;
        std::string emoji;
        std::optional<Bytes> customIconPNG;
        RgbaColor tint;
        bool operator==(const ShownProfile&) const = default;
    };
    // The dragged profile and where it would land, shared by the list's rows.
    std::shared_ptr<ProfileReorderState> reorder_;
    std::vector<ProfileReorderRow*> profileRows_;
    std::optional<Uuid> shownProfile_;
    std::vector<ShownProfile> shownProfiles_;
};

}  // namespace mirl
