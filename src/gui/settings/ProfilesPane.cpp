/*
 * Lists the shared profiles as rows and starts what can be done with them: editing, opening a
 * window, reordering, adding and importing. Each refresh compares a snapshot of what the rows show
 * with the last one and builds them anew only on a difference. The rows share one reorder state,
 * whose change notice redraws them without a rebuild. Buttons keep profile ids rather than
 * references, because the list can change under them.
 */
#include "core/app/BrowserApplication.h"
#include "core/base/UrlValue.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/import/ProfileImportView.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/profiles/ProfileReorderRow.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

namespace {

// At this many profiles the add button is disabled: with 7 it can still be pressed, with 8 it
// can't.
constexpr std::size_t profileLimit = 8;

// The profiles every window shares: reorder them by dragging, edit one, open it in a new window,
// add one.
class ProfilesPane : public SettingsPane {
public:
    ProfilesPane(WindowContext& window, SettingsRoot& root, WindowActions actions)
        : SettingsPane(window, root), actions_(std::move(actions)) {
        // The state has to be filled in before the first refresh, which hands it to the rows.
        reorder_->window = window.id;
        reorder_->changed = [this] {
            for (auto* row : reorderRows_) row->refresh();
        };
        auto& profiles = group("profiles");
        list_.set_orientation(Gtk::Orientation::VERTICAL);
        list_.set_spacing(8);
        profiles.add(list_);
        auto* add = Gtk::make_managed<SettingsButtonRow>("add profile…", [this] { addProfile(); });
        profiles.add(*add, "profiles");
        auto* import =
            Gtk::make_managed<SettingsButtonRow>("import browsing data…", [this] { openImport(); });
        profiles.add(*import, "import-data");
        profiles.addCaption(
            "windows of the same profile share website data and favorites, with independent tabs.");
        onRefresh([this, add] {
            add->setDisabled(this->window().application.profiles->size() >= profileLimit);
            showRows();
        });
    }

private:
    void showRows() {
        const auto& all = window().application.profiles.get();
        std::vector<ShownRow> shown;
        for (const auto& profile : all)
            shown.push_back(
                {profile.id, profile.name, profile.emoji, profile.customIconPNG, profile.privateMode});
        // Order counts in this comparison, so a finished reorder rebuilds the rows just as a new
        // name or icon does.
        if (shown == shownRows_) return;
        shownRows_ = shown;
        // Emptied before the widgets are removed: the rows are managed, so removing one from the
        // box can free it, and a pointer left here would dangle the next time the reorder state
        // reports a change.
        reorderRows_.clear();
        while (auto* child = list_.get_first_child()) list_.remove(*child);
        // Dragging needs a BrowserApplication. Without one the plain row goes into the list and
        // the loop moves on, so reorderRows_ stays empty.
        auto* application = dynamic_cast<BrowserApplication*>(&window().application);
        for (const auto& profile : all) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
            auto* emoji = Gtk::make_managed<ProfileIcon>(profile, 24);
            emoji->set_valign(Gtk::Align::CENTER);
            emoji->set_hexpand(false);
            auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            auto* name = Gtk::make_managed<Gtk::Label>(profile.name);
            name->set_xalign(0);
            auto* detail = Gtk::make_managed<Gtk::Label>(
                profile.privateMode ? "temporary"
                                    : "cookies, favorites, extensions and passwords are isolated");
            settingsCaption(*detail);
            text->append(*name);
            text->append(*detail);
            text->set_hexpand(true);
            auto* edit = Gtk::make_managed<Gtk::Button>("edit");
            setHelpText(*edit, "edit " + profile.name);
            edit->signal_clicked().connect([this, id = profile.id] { openProfileEditor(id); });
            auto* open = Gtk::make_managed<Gtk::Button>("new window");
            setHelpText(*open, "new window for " + profile.name);
            // The id is captured by value, as the profile reference lasts only for this loop. The
            // coordinator is looked up on each press and may be null, in which case the press does
            // nothing.
            open->signal_clicked().connect([this, id = profile.id] {
                if (auto* coordinator = window().application.coordinator)
                    coordinator->newWindow(id, std::nullopt, false);
            });
            for (auto* widget : std::initializer_list<Gtk::Widget*>{emoji, text, edit, open})
                row->append(*widget);
            row->set_valign(Gtk::Align::CENTER);
            if (!application) {
                row->set_name("profile-" + profile.id.toString());
                list_.append(*row);
                continue;
            }
            // The plain row becomes the content of the draggable one, which then takes its place
            // in the list and carries the "profile-" name in its stead.
            auto* reorderable = Gtk::make_managed<ProfileReorderRow>(profile, *application, reorder_, *row);
            reorderable->set_name("profile-" + profile.id.toString());
            reorderable->set_size_request(220, 40);
            // The grip fills its row's height; the row itself takes only what it needs.
            reorderable->set_vexpand(false);
            reorderRows_.push_back(reorderable);
            list_.append(*reorderable);
        }
    }

    void openImport() {
        // One import sheet at a time: a second press brings the open one forward instead of
        // starting another.
        if (import_) {
            import_->present();
            return;
        }
        // The root is asked for at the press, when the pane sits in a window; in the constructor
        // it has no root yet.
        import_ = std::make_unique<ProfileImportView>(dynamic_cast<Gtk::Window*>(get_root()), window().state(),
                                                      desktopImportServices(window().state()));
        import_->closed = [this] {
            // Freed on a later turn: the sheet is still inside its own handler.
            auto done = std::shared_ptr<ProfileImportView>(import_.release());
            Glib::signal_idle().connect_once([done] {});
        };
        import_->present();
    }

    void addProfile() {
        // The creation reports nothing back here, so the new profile is found by comparison: with
        // ids A and B before and A, B and C after, the editor opens for C. If nothing was added,
        // no id is new and no editor opens.
        std::vector<Uuid> before;
        for (const auto& profile : window().application.profiles.get()) before.push_back(profile.id);
        actions_.createProfile("untitled", "🌱", false);
        // Only a profile that was made gets its editor: a refused one opens none.
        for (const auto& profile : window().application.profiles.get())
            if (std::find(before.begin(), before.end(), profile.id) == before.end())
                openProfileEditor(profile.id);
    }

    // What a row shows; the rows are made again only when it changes.
    struct ShownRow {
        // The defaulted comparison covers each field here. Anything more that a row is to show
        // must be added to this struct too, or a change to it alone leaves the old rows standing.
        Uuid id;
        std::string name, emoji;
        std::optional<Bytes> icon;
        bool privateMode = false;
        bool operator==(const ShownRow&) const = default;
    };

    WindowActions actions_;
    std::unique_ptr<ProfileImportView> import_;
    Gtk::Box list_;
    std::vector<ShownRow> shownRows_;
    // Shared ownership: the pane holds the state and passes the same pointer to each draggable
    // row.
    std::shared_ptr<ProfileReorderState> reorder_ = std::make_shared<ProfileReorderState>();
    // Not owned: these point at managed rows that live in list_.
    std::vector<ProfileReorderRow*> reorderRows_;
};

}  // namespace

std::unique_ptr<Gtk::Widget> makeProfilesPane(WindowContext& window, SettingsRoot& root,
                                              const WindowActions& actions) {
    return std::make_unique<ProfilesPane>(window, root, actions);
}

}  // namespace mirl
