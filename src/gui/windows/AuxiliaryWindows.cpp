/*
 * Builds a small window of fixed width whose content is put together once, in the constructor. The
 * named parts are members of the window, while the divider and the link buttons are managed
 * widgets that belong to the boxes they are appended to. A click on a link hands its address to
 * the callback given at construction, so the window opens nothing by itself.
 */
#include "gui/windows/AuxiliaryWindows.h"

#include <gtk/gtk.h>
#include <gtkmm/separator.h>

#include "core/ui/AboutLinks.h"
#include "core/ui/AboutVersion.h"
#include "gui/app/AppIcon.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/KitStyles.h"
#include "gui/updates/UpdateStatusWindow.h"

namespace mirl {

void setHelpText(Gtk::Widget& widget, const std::string& label) {
    widget.set_tooltip_text(label);
    setAccessibleLabel(widget, label);
}

namespace {

constexpr int aboutWidth = 360;
constexpr int aboutHeight = 430;

void styleSecondary(Gtk::Label& label) { label.add_css_class("dim-label"); }

}  // namespace

AboutWindow::AboutWindow(std::function<void(const Url&)> openURL) : openURL_(std::move(openURL)) {
    set_title("about mirl");
    set_resizable(false);
    // Closing only hides the window, so the same object, with its widgets and callback, can be
    // presented again.
    set_hide_on_close(true);
    set_default_size(aboutWidth, aboutHeight);
    add_css_class("mirl-about");
    // The title stays unwritten and the bar takes the window's own background: only the close
    // button shows above the mark.
    titlebar_.set_title_widget(emptyTitle_);
    titlebar_.add_css_class("flat");
    // The colon parts the start side from the end side: with nothing before it, the close button
    // stands alone at the end, whatever layout the desktop sets.
    titlebar_.set_decoration_layout(":close");
    set_titlebar(titlebar_);
    installKitStyles();

    column_.set_halign(Gtk::Align::CENTER);
    // The 64 is the two side margins of 32 set below, which leaves a column of 296 in a window of
    // 360. Change the margins and this number together.
    column_.set_size_request(aboutWidth - 64, -1);
    column_.set_margin_start(32);
    column_.set_margin_end(32);
    column_.set_margin_top(6);

    showAppIcon(logo_, 72);
    wordMark_.set_margin_top(12);
    column_.set_margin_bottom(24);

    wordMark_.set_markup("<span size=\"xx-large\" weight=\"bold\">mirl</span>");
    setHelpText(wordMark_, "mirl");
    tagline_.set_text("a browser for Linux");
    tagline_.set_margin_top(8);
    styleSecondary(tagline_);
    version_.set_text(aboutVersionText(appShortVersion(), appBuildNumber()));
    version_.set_selectable(true);
    // Selectable by the pointer, but not the window's first focus, which would select the
    // whole line as the window opens.
    version_.set_focusable(false);
    version_.set_margin_top(6);
    version_.add_css_class("caption");
    styleSecondary(version_);
    // Reads the text back from the label, so it has to come after set_text.
    setHelpText(version_, version_.get_text());
    updates_.set_label("check for updates…");
    updates_.set_margin_top(20);
    updates_.set_halign(Gtk::Align::CENTER);
    bindCheckForUpdatesButton(updates_);
    setHelpText(updates_, "check for updates…");
    spacer_.set_size_request(-1, 24);
    // Takes up the spare height and so pushes the credits to the bottom, with a gap of at least
    // 24.
    spacer_.set_vexpand(true);

    credits_.set_halign(Gtk::Align::CENTER);
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_bottom(18);
    credits_.append(*divider);
    designedBy_.set_text("designed and developed by");
    designedBy_.add_css_class("caption");
    styleSecondary(designedBy_);
    credits_.append(designedBy_);
    auto& designer = addLink(credits_, aboutDesignerName, developerSiteURL(), aboutDesignerName);
    designer.set_margin_top(5);
    links_.set_spacing(14);
    links_.set_halign(Gtk::Align::CENTER);
    links_.set_margin_top(18);
    addLink(links_, "website", aboutSiteURL(), "website");
    addLink(links_, "report a bug", reportProblemURL(), "report a bug");
    addLink(links_, "source", sourceRepositoryURL(), "source on GitHub");
    credits_.append(links_);

    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&logo_, &wordMark_, &tagline_, &version_,
                                                                   &updates_, &spacer_, &credits_})
        column_.append(*widget);
    set_child(column_);
}

Gtk::Button& AboutWindow::addLink(Gtk::Box& row, const std::string& label, const Url& url,
                                  const std::string& accessible) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->add_css_class("flat");
    setHelpText(*button, accessible);
    // The address is captured by value, because the reference passed in may be gone by the time of
    // the click. With an empty callback the click does nothing.
    button->signal_clicked().connect([this, url] {
        if (openURL_) openURL_(url);
    });
    row.append(*button);
    return *button;
}

}  // namespace mirl
