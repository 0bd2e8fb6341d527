/*
 * Builds the pressable card that offers a new version, and the box that puts the card in place or
 * takes it away. The box listens to the manager's available version and to its ability to check;
 * either change runs the same update(), which reads both values afresh. A press travels from the
 * card's review callback back to the manager's checkForUpdates().
 */
#include "gui/updates/SoftwareUpdateCard.h"

#include "core/updates/SoftwareUpdateManager.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

SoftwareUpdateCard::SoftwareUpdateCard(std::string version, std::function<void()> review)
    : review_(std::move(review)) {
    installStyleSheet("css/updates.css");
    add_css_class("update-card");
    set_has_frame(false);
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 16, 200);
    iconBox_.add_css_class("update-card-icon");
    iconBox_.set_size_request(28, 28);
    icon->set_halign(Gtk::Align::CENTER);
    icon->set_valign(Gtk::Align::CENTER);
    iconBox_.set_hexpand(false);
    iconBox_.set_halign(Gtk::Align::START);
    iconBox_.set_center_widget(*icon);
    iconBox_.set_valign(Gtk::Align::START);
    heading_.add_css_class("update-card-heading");
    heading_.set_xalign(0);
    versionLabel_.add_css_class("update-card-version");
    versionLabel_.set_xalign(0);
    texts_.append(heading_);
    texts_.append(versionLabel_);
    texts_.set_hexpand(true);
    row_.append(iconBox_);
    row_.append(texts_);
    pill_.add_css_class("update-card-pill");
    pill_.set_halign(Gtk::Align::FILL);
    pill_.set_size_request(-1, 26);
    auto* pillContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    pillContent->set_halign(Gtk::Align::CENTER);
    pillContent->set_hexpand(true);
    pillLabel_.add_css_class("update-card-pill-label");
    pillContent->append(pillLabel_);
    pillContent->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::forward, 12, 180));
    pill_.append(*pillContent);
    column_.append(row_);
    column_.append(pill_);
    set_child(column_);
    // Without a review callback a press does nothing; calling an empty std::function would throw.
    signal_clicked().connect([this] {
        if (review_) review_();
    });
    setVersion(std::move(version));
}

// Also used while the card is on show, so a newer offer changes its texts in place: "1.2" gives
// the label "mirl 1.2".
void SoftwareUpdateCard::setVersion(const std::string& version) {
    version_ = version;
    versionLabel_.set_text("mirl " + version);
    setHelpText(*this, "review and install the update");
    setAccessibleLabel(*this, "mirl " + version + " update available");
}

SoftwareUpdateReminder::SoftwareUpdateReminder(SoftwareUpdateManager& updates)
    : Gtk::Box(Gtk::Orientation::VERTICAL), updates_(updates) {
    add_css_class("update-reminder");
    updates_.availableVersion.changed().connect(sigc::mem_fun(*this, &SoftwareUpdateReminder::update));
    updates_.canCheckForUpdates.changed().connect(sigc::mem_fun(*this, &SoftwareUpdateReminder::update));
    // Takes in a version offered before the connections above were made.
    update();
}

void SoftwareUpdateReminder::update() {
    const auto& version = updates_.availableVersion.get();
    if (!version) {
        // The card is managed, so taking it out of the box lets it be destroyed; the pointer is
        // cleared so that the next offer builds a new one.
        if (card_) remove(*card_);
        card_ = nullptr;
        set_visible(false);
        return;
    }
    if (!card_) {
        card_ = Gtk::make_managed<SoftwareUpdateCard>(*version, [this] { updates_.checkForUpdates(); });
        card_->set_margin_bottom(8);
        append(*card_);
    } else {
        card_->setVersion(*version);
    }
    // Set on both paths, because a new card starts out sensitive even if the manager cannot check
    // just now.
    card_->set_sensitive(updates_.canCheckForUpdates.get());
    set_visible(true);
}

}  // namespace mirl
