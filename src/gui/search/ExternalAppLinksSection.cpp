/*
 * Lists the applications that have a link policy in the window's selected profile and lets the
 * user add another. Change signals schedule `rebuild`, which updates the texts and remakes the
 * rows only when the ordered keys differ from those shown. Adding runs from the button through the
 * chooser to `addApplication`, which stores a preference and does not touch the list itself. The
 * chooser is a function passed in, with the desktop's application dialog as the default.
 */
#include "gui/search/ExternalAppLinksSection.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "core/base/GLibHandle.h"
#include "core/search/ExternalAppLinkSettings.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/TabExternalAppLinks.h"
#include "gui/search/ExternalAppLinkSettingsRow.h"
#include "gui/sites/TarnveldIcon.h"
#include "platform/GioExternalApplications.h"

namespace mirl {

ExternalAppLinksSection::ExternalAppLinksSection(WindowContext& window, ChooseApplication choose)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), window_(window), windowAlive_(window.weakHandle()),
      choose_(choose ? std::move(choose) : ChooseApplication(chooseApplicationWithDialog)) {
    add_css_class("mirl-app-links-section");
    set_name("external-app-links");
    header_.set_xalign(0);
    header_.add_css_class("heading");
    empty_.set_xalign(0);
    empty_.set_wrap(true);
    empty_.add_css_class("dim-label");
    empty_.set_text(externalAppLinksEmptyText);
    add_.set_label("add app…");
    add_.set_halign(Gtk::Align::START);
    setAccessibleLabel(add_, "add app…");
    add_.signal_clicked().connect([this] {
        if (windowAlive_.expired()) return;
        // The profile is fixed before the chooser opens, so switching profiles while it is open
        // does not send the application to the wrong one.
        const Uuid profileID = window_.selectedProfileID.get();
        choose_(add_, [this, profileID](std::optional<ExternalApplication> application) {
            // An empty result means that nothing was chosen, and nothing is stored.
            if (application) addApplication(profileID, *application);
        });
    });
    caption_.set_xalign(0);
    caption_.set_wrap(true);
    caption_.add_css_class("caption");
    caption_.add_css_class("dim-label");
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&header_, &empty_, &list_, &add_, &caption_})
        append(*part);
    changes_ = connectExternalAppLinkChanges(window_, [this] { update_.schedule(); });
    rebuild();
}

// As in the rows, the connected lambda captures `this` and must not be called after destruction.
ExternalAppLinksSection::~ExternalAppLinksSection() {
    for (auto& change : changes_) change.disconnect();
}

// Gives the rows in display order. In a const method the children come out const, although the
// rows themselves are not, so the cast only restores access. The pointers are valid until
// `rebuild` replaces the rows.
std::vector<ExternalAppLinkSettingsRow*> ExternalAppLinksSection::rows() const {
    std::vector<ExternalAppLinkSettingsRow*> out;
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling())
        if (auto* row = dynamic_cast<const ExternalAppLinkSettingsRow*>(child))
            out.push_back(const_cast<ExternalAppLinkSettingsRow*>(row));
    return out;
}

void ExternalAppLinksSection::rebuild() {
    if (windowAlive_.expired()) return;
    const bool privateProfile = window_.selectedProfileRecord().privateMode;
    header_.set_text(externalAppLinksHeader(privateProfile));
    caption_.set_text(externalAppLinksCaption(privateProfile));
    const auto preferences = externalAppLinkPreferences(window_);
    empty_.set_visible(preferences.empty());
    // Rows follow their own application; only a different list or order makes them anew.
    auto keys = orderedExternalAppLinkKeys(preferences);
    // A changed policy leaves the keys equal, so the rows stay and refresh themselves. Going from
    // keys A, B to B, A counts as a difference and remakes both rows.
    if (keys == shownKeys_) return;
    shownKeys_ = std::move(keys);
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    // The list owns the managed rows, so taking them out above destroys the old ones, which
    // disconnect themselves. Each new row gets its key as its identity.
    for (const auto& key : shownKeys_) list_.append(*Gtk::make_managed<ExternalAppLinkSettingsRow>(window_, key));
    list_.set_visible(!shownKeys_.empty());
}

// Time may have passed in the chooser, so the window and the profile are both checked again. An
// application that already has a preference is left alone: adding it twice does not set a chosen
// policy back to `inherit`.
void ExternalAppLinksSection::addApplication(const Uuid& profileID, const ExternalApplication& application) {
    if (windowAlive_.expired() || !window_.application.profile(profileID)) return;
    const std::string key = externalAppKey(application);
    if (externalAppLinkPreference(window_, key, profileID)) return;
    ExternalAppLinkPreference preference;
    preference.name = application.name;
    preference.applicationPath = application.path;
    preference.policy = ExternalAppLinkPolicy::inherit;
    setExternalAppLinkPreference(window_, preference, key, profileID);
}

void chooseApplicationWithDialog(Gtk::Widget& from, std::function<void(std::optional<ExternalApplication>)> chosen) {
    // If the widget is not inside a window, the cast gives null and the dialog opens without a
    // parent.
    auto* parent = dynamic_cast<Gtk::Window*>(from.get_root());
    // Every application the desktop knows, not only those for one kind of file.
    GtkWidget* dialog = gtk_app_chooser_dialog_new_for_content_type(parent ? parent->gobj() : nullptr,
                                                                     GTK_DIALOG_MODAL, "application/octet-stream");
    gtk_app_chooser_dialog_set_heading(GTK_APP_CHOOSER_DIALOG(dialog), "add app");
    GtkWidget* list = gtk_app_chooser_dialog_get_widget(GTK_APP_CHOOSER_DIALOG(dialog));
    gtk_app_chooser_widget_set_show_all(GTK_APP_CHOOSER_WIDGET(list), TRUE);
    gtk_app_chooser_widget_set_show_default(GTK_APP_CHOOSER_WIDGET(list), FALSE);
    // The response arrives after this function has returned, so the callback lives on the heap and
    // the handler deletes it after the call.
    auto* callback = new std::function<void(std::optional<ExternalApplication>)>(std::move(chosen));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
                         auto* done = static_cast<std::function<void(std::optional<ExternalApplication>)>*>(data);
                         std::optional<ExternalApplication> application;
                         // The chooser hands over a reference of its own, which the handle adopts
                         // and releases. Any other response, or no selected application, leaves
                         // the result empty.
                         if (response == GTK_RESPONSE_OK)
                             if (auto info = GObjectRef<GAppInfo>::adopt(
                                     gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(shown))))
                                 application = externalApplication(info.get());
                         // The application is read before this point, because the selection goes
                         // away with the dialog. The callback then runs with the dialog already
                         // closed.
                         gtk_window_destroy(GTK_WINDOW(shown));
                         (*done)(application);
                         delete done;
                     }),
                     callback);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace mirl
