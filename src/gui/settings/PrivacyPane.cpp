/*
 * Builds the privacy settings pane and keeps it in step with the selected profile and the content
 * blocker. Controls write through editProfile, which changes the profile record and schedules a
 * save; what touches blocking then asks the window to reload its content rules. In the other
 * direction, the refresh functions read the record and the blocker's observable values back into
 * the widgets. The blocker's signals call refresh too, so the domain count, the spinner and the
 * error text follow an update while it runs. The destructor cuts both ties to the blocker before
 * the members go.
 */
#include "core/app/BrowserApplication.h"
#include "core/base/Lifetime.h"
#include "core/privacy/ContentBlocker.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/settings/SettingsRoot.h"
#include "core/web/WebsiteDataStore.h"
#include "core/windows/WindowContext.h"
#include "gui/privacy/ClearingView.h"
#include "gui/settings/SettingsPane.h"

namespace mirl {

namespace {

// A comma goes before a digit when the digits left, that one included, are a multiple of three,
// but never before the first: 1234567 gets one at i = 1 (6 left) and at i = 4 (3 left), giving
// "1,234,567", while 123 stays as it is.
std::string groupedCount(std::size_t count) {
    std::string digits = std::to_string(count), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Content blocking with its exceptions, the profile's cookies, and clearing browsing data.
class PrivacyPane : public SettingsPane {
public:
    PrivacyPane(WindowContext& window, SettingsRoot& root, WindowActions actions)
        : SettingsPane(window, root), actions_(std::move(actions)) {
        // The blocker exists only on a BrowserApplication. With another kind of application the
        // pointer stays null, and the pane still works: it shows 0 domains and no error, and the
        // update button does nothing.
        auto* application = dynamic_cast<BrowserApplication*>(&window.application);
        blocker_ = application ? &application->blocker() : nullptr;

        auto& blocking = group("");
        auto* blocker = Gtk::make_managed<SettingsSwitchRow>("block ads and trackers", [this](bool on) {
            // The record is changed before the rules are reloaded, so that the reload finds the
            // new value.
            editProfile([on](Profile& profile) { profile.blockerEnabled = on; });
            this->window().reloadContentRules();
        });
        blocking.add(*blocker, "blocker");
        auto& count = blocking.addCaption("");
        auto* update = Gtk::make_managed<SettingsActionButton>("update filters", [this] {
            if (!blocker_) return;
            // The update may finish after the pane is gone; the guard ties the callback to
            // lifetime_, which the destructor ends.
            blocker_->update(lifetime_.guard([](PrivacyPane& pane) { pane.window().reloadContentRules(); }));
        });
        blocking.add(*update, "filters");
        auto& error = blocking.addCaption("");
        exceptions_.set_orientation(Gtk::Orientation::VERTICAL);
        exceptions_.set_spacing(4);
        blocking.add(exceptions_);
        if (blocker_) {
            // The blocker isn't owned by the pane, so these connections are kept for the
            // destructor to drop.
            for (auto* signal : {&blocker_->domainCount.changed(), &blocker_->updating.changed(),
                                 &blocker_->error.changed()})
                blockerChanges_.push_back(signal->connect([this] { refresh(); }));
        }
        onRefresh([this, &blocking, blocker, &count, update, &error] {
            const auto& profile = this->window().selectedProfileRecord();
            blocking.header().set_text(profile.name + " · content blocking");
            blocking.header().set_visible(true);
            blocker->show(profile.blockerEnabled);
            count.set_text(
                (blocker_ ? groupedCount(blocker_->domainCount.get()) : std::string("0")) +
                " AdGuard domains. network blocking doesn’t cover cosmetic placeholders or every video ad.");
            update->setBusy(blocker_ && blocker_->updating.get());
            const auto problem = blocker_ ? blocker_->error.get() : std::nullopt;
            error.set_visible(problem.has_value());
            error.set_text(problem.value_or(""));
            showExceptions(profile.allowedSites);
        });

        auto& cookies = group("cookies · this profile");
        auto* allow = Gtk::make_managed<SettingsSwitchRow>("allow cookies in this profile", [this](bool on) {
            // The profile's running data store follows its record.
            editProfile([on](Profile& profile) { profile.blocksCookies = !on; });
        });
        cookies.add(*allow);
        // The switch is the inverse of the stored flag: anything but true counts as cookies
        // allowed.
        onRefresh(
            [this, allow] { allow->show(this->window().selectedProfileRecord().blocksCookies != true); });
        auto* manage = Gtk::make_managed<SettingsButtonRow>(
            "manage cookies…", [this] { actions_.openPage(BrowserPage::cookies); });
        cookies.add(*manage, "cookies");

        auto& clear = group("clear data · this profile");
        clear.set_name("clear");
        clearing_ = Gtk::make_managed<ClearingView>(window);
        clear.add(*clearing_);
    }
    ~PrivacyPane() override {
        // Done before any member is destroyed: a late callback or signal would otherwise reach a
        // pane half torn down.
        lifetime_.end();
        for (auto& connection : blockerChanges_) connection.disconnect();
    }

private:
    // The selected profile is looked up at the time of the edit, not when the pane was built.
    void editProfile(const std::function<void(Profile&)>& change) {
        window().updateProfile(window().selectedProfileID.get(), change);
        window().scheduleSave();
    }
    void showExceptions(const std::vector<std::string>& sites) {
        // Refresh also runs on blocker signals, so an unchanged list keeps its rows instead of
        // making them again.
        if (sites == shownSites_) return;
        shownSites_ = sites;
        while (auto* child = exceptions_.get_first_child()) exceptions_.remove(*child);
        for (const auto& site : sites) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            auto* name = Gtk::make_managed<Gtk::Label>(site);
            name->set_xalign(0);
            name->set_hexpand(true);
            auto* remove = Gtk::make_managed<Gtk::Button>("remove exception");
            remove->add_css_class("flat");
            setHelpText(*remove, "remove exception " + site);
            // The site is copied, since the loop's reference ends with this call while the button
            // stays.
            remove->signal_clicked().connect([this, site] {
                editProfile([&](Profile& profile) { std::erase(profile.allowedSites, site); });
                window().reloadContentRules();
            });
            row->append(*name);
            row->append(*remove);
            exceptions_.append(*row);
        }
        exceptions_.set_visible(!sites.empty());
    }

    ContentBlocker* blocker_ = nullptr;
    ClearingView* clearing_ = nullptr;
    WindowActions actions_;
    Gtk::Box exceptions_;
    // Starts as a list no profile is expected to have, so the first call runs to the end even for
    // an empty list and hides the box.
    std::vector<std::string> shownSites_{"-"};
    std::vector<sigc::connection> blockerChanges_;
    Lifetime<PrivacyPane> lifetime_{this};
};

}  // namespace

std::unique_ptr<Gtk::Widget> makePrivacyPane(WindowContext& window, SettingsRoot& root,
                                             const WindowActions& actions) {
    return std::make_unique<PrivacyPane>(window, root, actions);
}

}  // namespace mirl
