/*
 * Builds the form that edits the background and the widget layout of a profile. A click ends in
 * updatePersonalization, which changes the stored profile and schedules a save; refresh goes the
 * other way and reads the profile back into the title, the rows and the image button. A new
 * picture takes a longer path: a queued sheet shows the file chooser, a background worker imports
 * the file, and a task on the main queue records the result. Two flags guard these paths:
 * updating_ mutes the rows while refresh sets them, and importing_ admits one import at a time.
 */
#include "gui/start/StartCustomizer.h"

#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include "core/base/BackgroundQueue.h"
#include "core/base/MainQueue.h"
#include "core/start/StartBackgroundCache.h"
#include "core/start/StartPageSnapshot.h"
#include "core/start/StartWidgetEditing.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

// Returns a value made of the defaults when the profile has no personalization; reading does not
// create one in the profile.
Personalization shownPersonalization(const WindowContext& window) {
    return window.selectedProfileRecord().personalization.value_or(Personalization{});
}

// Writes into the profile's personalization, made from the defaults when it has none, and saves.
void updatePersonalization(WindowContext& window, const Uuid& profileID,
                           const std::function<void(Personalization&)>& change) {
    window.updateProfile(profileID, [&](Profile& profile) {
        if (!profile.personalization) profile.personalization = Personalization{};
        change(*profile.personalization);
    });
    window.scheduleSave();
}

}  // namespace

StartCustomizer::StartCustomizer(WindowContext& window)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10), window_(window) {
    add_css_class("mirl-start-customizer");
    set_name("start-customizer");
    set_size_request(360, -1);
    set_margin(14);
    title_.set_halign(Gtk::Align::START);
    title_.add_css_class("mirl-start-customizer-title");
    append(title_);
    auto* pickerTitle = Gtk::make_managed<Gtk::Label>("background");
    pickerTitle->set_halign(Gtk::Align::START);
    pickerTitle->add_css_class("dim-label");
    append(*pickerTitle);
    picker_.set_margin_start(4);
    append(picker_);

    chooseImage_.set_label("choose background image…");
    chooseImage_.set_halign(Gtk::Align::START);
    setAccessibleLabel(chooseImage_, "choose background image…");
    chooseImage_.signal_clicked().connect([this] { chooseBackgroundImage(); });
    append(chooseImage_);

    auto* separator = Gtk::make_managed<Gtk::Box>();
    separator->add_css_class("mirl-start-customizer-gap");
    separator->set_size_request(-1, 8);
    append(*separator);
    reset_.set_label("reset widget layout");
    reset_.set_halign(Gtk::Align::START);
    setAccessibleLabel(reset_, "reset widget layout");
    reset_.signal_clicked().connect([this] { resetWidgetLayout(); });
    append(reset_);
    auto* caption = Gtk::make_managed<Gtk::Label>("keeps your notes, profile color and background");
    caption->set_halign(Gtk::Align::START);
    caption->add_css_class("caption");
    caption->add_css_class("dim-label");
    append(*caption);
    refresh();
}

StartCustomizer::~StartCustomizer() {
    // A native chooser is no child widget of this box, so it would not go away with the box; one
    // still open is taken off the screen here.
    if (chooser_) chooser_->hide();
}

void StartCustomizer::refresh() {
    const auto& profile = window_.selectedProfileRecord();
    title_.set_text("appearance · " + profile.name);
    const auto personalization = shownPersonalization(window_);
    const auto choices = startBackgroundChoices(personalization.background);
    // set_active below emits toggled just as a click does. Without this flag a refresh would write
    // the value it has just read back into the profile and schedule a save.
    updating_ = true;
    // The rows are made again only when the list changes, so a click's own row is never taken
    // away under it.
    bool same = choices.size() == rows_.size();
    // A row carries its choice's title as label and the stored value as widget name, so both can
    // be compared here. The size test above keeps rows_[i] in range, and a changed order counts as
    // a change too.
    for (std::size_t i = 0; same && i < choices.size(); ++i)
        same = rows_[i]->get_label().raw() == choices[i].title && rows_[i]->get_name().raw() == choices[i].value;
    if (!same) {
        while (auto* child = picker_.get_first_child()) picker_.remove(*child);
        // The rows were managed by the box and went with their removal, so these raw pointers must
        // be dropped before new rows are added.
        rows_.clear();
        for (const auto& choice : choices) {
            auto* row = Gtk::make_managed<Gtk::CheckButton>(choice.title);
            row->set_name(choice.value);
            // Joining the first row's group makes the check buttons act as radio buttons: turning
            // one on turns the others off.
            if (!rows_.empty()) row->set_group(*rows_.front());
            const std::string value = choice.value;
            row->signal_toggled().connect([this, row, value] {
                // Changing from one row to another emits toggled on both. Testing for the active
                // one leaves a single write, with the value of the row turned on.
                if (!updating_ && row->get_active()) chooseBackground(value);
            });
            picker_.append(*row);
            rows_.push_back(row);
        }
    }
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == personalization.background) rows_[i]->set_active(true);
    updating_ = false;
    chooseImage_.set_sensitive(!profile.privateMode && !importing_);
}

void StartCustomizer::chooseBackground(const std::string& value) {
    updatePersonalization(window_, window_.selectedProfileID.get(),
                          [&](Personalization& p) { p.background = value; });
}

void StartCustomizer::chooseBackgroundImage() {
    // refresh makes the button insensitive in the same cases, but the method is public and can be
    // called without the button, so the test is made here too.
    if (window_.selectedProfileRecord().privateMode || importing_) return;
    auto* coordinator = window_.application.coordinator;
    if (!coordinator) return;
    // The picture goes to the profile shown now, whichever shows when the chooser closes.
    const Uuid profileID = window_.selectedProfileID.get();
    auto alive = lifetime_.weak();
    coordinator->enqueueSheet(
        window_.state(),
        [this, alive, profileID](std::function<void()> done) {
            // The sheet is queued, so the form may be gone when its turn comes; the weak token is
            // asked before any member is touched. Both early returns call done, and a chooser that
            // was shown calls it from its response.
            if (!Lifetime<StartCustomizer>::get(alive)) return done();
            auto* parent = dynamic_cast<Gtk::Window*>(get_root());
            if (!parent) return done();
            chooser_ = Gtk::FileChooserNative::create("choose background image", *parent,
                                                      Gtk::FileChooser::Action::OPEN, "choose", "cancel");
            auto pictures = Gtk::FileFilter::create();
            pictures->set_name("pictures");
            pictures->add_pixbuf_formats();
            chooser_->add_filter(pictures);
            chooser_->signal_response().connect([this, profileID, done](int response) {
                // The file is fetched first because the next line drops the form's reference to
                // the chooser.
                auto file = chooser_->get_file();
                chooser_.reset();
                // A chosen location without a local path, such as some remote ones, gives an empty
                // path and ends like a cancel.
                if (response == static_cast<int>(Gtk::ResponseType::ACCEPT) && file &&
                    !file->get_path().empty())
                    importBackgroundImage(file->get_path(), profileID);
                done();
            });
            chooser_->show();
        },
        [] {});
}

void StartCustomizer::importBackgroundImage(const std::filesystem::path& file, const Uuid& profileID) {
    bool known = false;
    // The profile may have been removed or made private while the chooser was open. In both cases
    // known stays false and nothing is imported.
    for (const auto& profile : window_.application.profiles.get())
        if (profile.id == profileID) {
            known = !profile.privateMode;
            break;
        }
    if (!known || importing_) return;
    importing_ = true;
    // Run right after importing_ is set, so the button turns insensitive for the length of the
    // import.
    refresh();
    auto& environment = window_.application.environment();
    auto& queue = environment.mainQueue;
    const auto data = environment.paths.dataDirectory();
    auto finished = lifetime_.guard(
        [profileID](StartCustomizer& self, std::optional<std::string> name, std::string failure) {
            // Cleared on success and on failure alike, and before the refresh below, which would
            // otherwise leave the button insensitive.
            self.importing_ = false;
            if (name)
                updatePersonalization(self.window_, profileID,
                                      [&](Personalization& p) { p.background = "image:" + *name; });
            else
                self.window_.error.set(failure);
            self.refresh();
        });
    // Reading, checking and writing the picture happen on a worker; the profile changes on the
    // main thread once the file is in place.
    environment.background.run([file, data, &queue, finished] {
        // The worker uses copies of file and data and touches no member of the form. The main
        // queue is held by reference, so it has to outlive the job.
        std::optional<std::string> name;
        std::string failure;
        try {
            name = importStartBackground(file, data);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        queue.post([finished, name, failure]() mutable { finished(name, failure); });
    });
}

void StartCustomizer::resetWidgetLayout() {
    // The qualified name is needed: inside this method a plain resetWidgetLayout would name the
    // method itself, not the free function that edits a Personalization.
    updatePersonalization(window_, window_.selectedProfileID.get(), mirl::resetWidgetLayout);
}

}  // namespace mirl
