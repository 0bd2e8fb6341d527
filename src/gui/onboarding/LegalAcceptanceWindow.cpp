/*
 * Shows the legal texts in a window, takes the user's answer and gives LegalAcceptance the means
 * to open that window. A toggle or a link to one of the texts leads to select, which records
 * selection_ and has showDocument rebuild the page from the agreement's documents. The buttons,
 * Escape and Return end in the agreement's accept or decline, and the window keeps no answer of
 * its own. Changes of the documents or the error schedule an update, and refresh sets the button,
 * the message and the page from the agreement's state.
 */
#include "gui/onboarding/LegalAcceptanceWindow.h"

#include <giomm/appinfo.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/headerbar.h>

#include "core/base/UrlValue.h"
#include "core/ui/AboutLinks.h"
#include "core/ui/AboutVersion.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

namespace {

constexpr int windowWidth = 680;
constexpr int windowHeight = 720;
constexpr int minimumSize = 520;

// The id does two jobs: it selects the document with the same id, and with a slash before it, it
// is the path by which openLink knows a link to that text.
struct Segment {
    const char* id;
    const char* label;
};
// The order matters: entry i belongs to segmentButtons_[i], and the first one is active when the
// window opens.
constexpr std::array<Segment, 3> segments{{{"terms", "terms"}, {"license", "license"}, {"privacy", "privacy"}}};

void setMargins(Gtk::Widget& widget, int margin) {
    widget.set_margin_start(margin);
    widget.set_margin_end(margin);
    widget.set_margin_top(margin);
    widget.set_margin_bottom(margin);
}

// Splits at blank lines. "a\n\nb" gives "a" and "b", an empty body gives one empty piece, and a
// third newline stays at the head of the next piece.
std::vector<std::string> paragraphs(std::string_view body) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        auto cut = body.find("\n\n", start);
        pieces.emplace_back(body.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 2;
    }
    return pieces;
}

// The text up to the next `close`, when there is one.
std::optional<std::size_t> closing(std::string_view text, std::size_t from, std::string_view close) {
    auto at = text.find(close, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

}  // namespace

// Turns a small part of Markdown into Pango markup: links, bold, italic and code. Text inside a
// marker is escaped and not read again, so markers do not nest: "**a *b* c**" becomes bold text
// with the inner stars still visible.
std::string termsParagraphMarkup(std::string_view text) {
    std::string out;
    auto escaped = [](std::string_view plain) { return Glib::Markup::escape_text(std::string(plain)).raw(); };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '[') {
            // Both the "](" and the ")" must follow, or the bracket is printed as it is. In
            // "[a](/b)" they stand at 2 and 6, so the label is the one character at 1, the address
            // the two from 4, and reading goes on at 7.
            auto endLabel = closing(text, i + 1, "](");
            auto endURL = endLabel ? closing(text, *endLabel + 2, ")") : std::nullopt;
            if (endURL) {
                auto label = text.substr(i + 1, *endLabel - i - 1);
                auto url = text.substr(*endLabel + 2, *endURL - *endLabel - 2);
                out += "<a href=\"" + escaped(url) + "\">" + escaped(label) + "</a>";
                i = *endURL + 1;
                continue;
            }
        } else if (c == '*' || c == '_' || c == '`') {
            // A doubled star or underscore means bold and a single one italic; a backtick always
            // counts alone.
            bool strong = c != '`' && i + 1 < text.size() && text[i + 1] == c;
            std::string marker(strong ? 2 : 1, c);
            auto end = closing(text, i + marker.size(), marker);
            // There must be something between the markers. "****" has nothing there, so its stars
            // are printed as plain text.
            if (end && *end > i + marker.size()) {
                auto inner = text.substr(i + marker.size(), *end - i - marker.size());
                const char* tag = c == '`' ? "tt" : strong ? "b" : "i";
                out += std::string("<") + tag + ">" + escaped(inner) + "</" + tag + ">";
                i = *end + marker.size();
                continue;
            }
        }
        out += escaped(text.substr(i, 1));
        ++i;
    }
    return out;
}

LegalAcceptanceWindow::LegalAcceptanceWindow(LegalAcceptance& agreement) : agreement_(agreement) {
    set_title("mirl");
    set_default_size(windowWidth, windowHeight);
    set_size_request(minimumSize, minimumSize);
    // No zoom and no full screen: a title bar with minimise and close only.
    auto* titlebar = Gtk::make_managed<Gtk::HeaderBar>();
    // Leaves out the maximise button. The window manager can still maximise or fullscreen the
    // window in other ways, which the two observers below undo.
    titlebar->set_decoration_layout("menu:minimize,close");
    set_titlebar(*titlebar);
    observers_.push_back(property_maximized().signal_changed().connect([this] {
        if (is_maximized()) unmaximize();
    }));
    observers_.push_back(property_fullscreened().signal_changed().connect([this] {
        if (is_fullscreen()) unfullscreen();
    }));
    // True stops the close, hence the negation: the window stays open whenever the agreement says
    // that it should not close.
    signal_close_request().connect([this] { return !agreement_.windowShouldClose(); }, false);

    column_.set_spacing(20);
    setMargins(column_, 28);

    lockup_.set_markup("<span size=\"x-large\" weight=\"bold\">mirl</span>");
    setHelpText(lockup_, "mirl");
    heading_.set_markup("<span size=\"x-large\" weight=\"500\">before you browse</span>");
    heading_.set_hexpand(true);
    heading_.set_halign(Gtk::Align::END);
    header_.set_spacing(16);
    header_.append(lockup_);
    header_.append(heading_);
    intro_.set_text("mirl is free to use. please review the terms before continuing.");
    intro_.set_wrap(true);
    intro_.set_xalign(0);
    intro_.add_css_class("dim-label");

    segments_.add_css_class("linked");
    setHelpText(segments_, "document");
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto& button = segmentButtons_[i];
        button.set_label(segments[i].label);
        setHelpText(button, segments[i].label);
        // Grouping makes the toggles exclusive, so switching one on switches the others off.
        if (i > 0) button.set_group(segmentButtons_[0]);
        std::string id = segments[i].id;
        // Runs for the button going off as well as for the one coming on; the first test drops the
        // former. The second ends the round trip when select itself switched the button on.
        button.signal_toggled().connect([this, &button, id] {
            if (button.get_active() && selection_ != id) select(id);
        });
        segments_.append(button);
    }

    document_.set_spacing(14);
    setMargins(document_, 20);
    scroller_.set_child(document_);
    scroller_.set_vexpand(true);
    // Without horizontal scrolling the labels are held to the window's width and wrap there.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.add_css_class("frame");
    // Named for assistive tools only: a tooltip would cover the text.
    setAccessibleLabel(scroller_, "terms text");
    // Takes up the free height when there is no document to show, so the footer stays at the
    // bottom.
    filler_.set_vexpand(true);

    error_.set_wrap(true);
    error_.set_xalign(0);
    error_.add_css_class("error");
    gtk_accessible_update_property(GTK_ACCESSIBLE(error_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   "updates frequently", -1);

    footnote_.set_text(
        "choosing “agree and continue” accepts the end user license agreement and proprietary license above. the "
        "privacy policy explains how data is handled; optional permissions are requested separately.");
    footnote_.set_wrap(true);
    footnote_.set_xalign(0);

    add_action("quit", [this] { agreement_.decline(); });
    // The action is kept because refresh switches it on and off. The button follows it through its
    // action name, and the Return handler asks it as well.
    agreeAction_ = add_action("agree", [this] { agreement_.accept(); });
    quit_.set_label("quit mirl");
    setHelpText(quit_, "quit mirl");
    quit_.set_action_name("win.quit");
    agree_.set_label("agree and continue");
    agree_.add_css_class("suggested-action");
    setHelpText(agree_, "agree and continue");
    agree_.set_action_name("win.agree");
    buttonGap_.set_hexpand(true);
    buttons_.append(quit_);
    buttons_.append(buttonGap_);
    buttons_.append(agree_);
    set_default_widget(agree_);
    // Escape is the cancel key: it quits like the button. Return is the default key: it agrees
    // like the button, wherever the focus is, and only while the button is enabled.
    auto keys = Gtk::EventControllerKey::create();
    // The window sees the key before the focused widget does. Otherwise Return on a focused toggle
    // or on the quit button would press that instead.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            // Only these four modifiers count, so Caps Lock or Num Lock does not disable the two
            // keys. With one of the four held, the key goes on to the focused widget.
            const auto held = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                       Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
            if (held != Gdk::ModifierType{}) return false;
            if (key == GDK_KEY_Escape) {
                agreement_.decline();
                return true;
            }
            if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
                // The key is consumed even when agreeing is off, so Return never falls through to
                // whatever has the focus.
                if (agreeAction_->get_enabled()) agreement_.accept();
                return true;
            }
            return false;
        },
        false);
    add_controller(keys);

    Gtk::Box* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    footer->append(footnote_);
    footer->append(buttons_);
    for (Gtk::Widget* widget :
         std::initializer_list<Gtk::Widget*>{&header_, &intro_, &segments_, &scroller_, &filler_, &error_, footer})
        column_.append(*widget);
    set_child(column_);

    // The texts (whose number decides whether agreeing is on) and the message, rebuilt a turn
    // later once the agreement's whole change has landed. Its acceptance shows nothing here.
    for (auto* shown : {&agreement_.documents.changed(), &agreement_.error.changed()})
        observers_.push_back(shown->connect([this] { update_.schedule(); }));
    segmentButtons_[0].set_active(true);
    // The observers speak up only on later changes, so the state the agreement already has is read
    // once here.
    refresh();
}

LegalAcceptanceWindow::~LegalAcceptanceWindow() {
    // The handlers capture this window, while the agreement is only referenced and may go on
    // signalling after the window is gone.
    for (auto& observer : observers_) observer.disconnect();
}

void LegalAcceptanceWindow::select(const std::string& id) {
    // Set before the button is switched on: the toggle handler then finds the selection equal and
    // does not call select again.
    selection_ = id;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (segments[i].id == id && !segmentButtons_[i].get_active()) segmentButtons_[i].set_active(true);
    showDocument();
}

bool LegalAcceptanceWindow::openLink(const std::string& address) {
    auto url = Url::parse(address);
    // A link to one of the texts on the project's own site is shown in this window: the host must
    // match, and the path must be a slash and a segment's id, such as "/privacy". True tells the
    // label that the link has been dealt with.
    if (url && url->host() == aboutSiteURL().host()) {
        for (const auto& segment : segments)
            if (url->path() == std::string("/") + segment.id) {
                select(segment.id);
                return true;
            }
    }
    try {
        Gio::AppInfo::launch_default_for_uri(address);
    } catch (const Glib::Error&) {
        // Nothing on this system opens it; the text stays as it is.
    }
    return false;
}

void LegalAcceptanceWindow::refresh() {
    // Switching the action also greys out or revives the agree button and decides whether Return
    // does anything.
    agreeAction_->set_enabled(agreement_.canAccept());
    const auto& message = agreement_.error.get();
    error_.set_visible(message.has_value());
    error_.set_text(message.value_or(""));
    showDocument();
}

void LegalAcceptanceWindow::showDocument() {
    while (auto* child = document_.get_first_child()) document_.remove(*child);
    // Points into the agreement's own list, so it is used within this call and not kept.
    const LegalDocument* shown = nullptr;
    for (const auto& document : agreement_.documents.get())
        if (document.id == selection_) shown = &document;
    // Exactly one of the scroller and the filler is visible, so one of them always takes the spare
    // height.
    scroller_.set_visible(shown != nullptr);
    filler_.set_visible(shown == nullptr);
    if (!shown) return;
    // Managed widgets belong to the box they are appended to, so clearing the box at the next
    // rebuild also frees them.
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_markup("<span size=\"large\" weight=\"bold\">" + Glib::Markup::escape_text(shown->title) + "</span>");
    title->set_xalign(0);
    title->set_selectable(true);
    document_.append(*title);
    for (const auto& piece : paragraphs(shown->body)) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_selectable(true);
        // True only when the piece begins with "## ". The three characters are cut off, and the
        // rest is escaped without looking for markers, so stars in a heading stay visible.
        if (piece.rfind("## ", 0) == 0) {
            label->set_markup("<b>" + Glib::Markup::escape_text(piece.substr(3)) + "</b>");
            label->set_margin_top(10);
        } else {
            label->set_markup(termsParagraphMarkup(piece));
            label->signal_activate_link().connect([this](const Glib::ustring& uri) { return openLink(uri); }, false);
        }
        document_.append(*label);
    }
    // A new text starts at its top.
    scroller_.get_vadjustment()->set_value(0);
}

namespace {

// Adapts the GTK window to the interface through which LegalAcceptance presents and closes it. The
// window is owned here and is registered with the application while it is open.
class GtkTermsWindow final : public LegalAcceptance::Window {
public:
    GtkTermsWindow(const Glib::RefPtr<Gtk::Application>& application, LegalAcceptance& agreement)
        : application_(application), window_(std::make_unique<LegalAcceptanceWindow>(agreement)) {
        // The application counts this window among its own, which keeps it running while the terms
        // are the only thing on screen.
        application_->add_window(*window_);
    }
    ~GtkTermsWindow() override {
        // Goes after the click that accepted has been handled.
        std::shared_ptr<LegalAcceptanceWindow> window(std::move(window_));
        // The empty handler exists to hold the last reference: the window is destroyed when the
        // idle call is done with. The pointer is a shared one because a slot must be copyable,
        // which a lambda owning a unique_ptr is not.
        Glib::signal_idle().connect_once([window] {});
    }
    void present() override { window_->present(); }
    void close() override {
        // Only takes the window off the screen and out of the application; the object lives on
        // until the destructor hands it to the idle call.
        window_->hide();
        application_->remove_window(*window_);
    }

private:
    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<LegalAcceptanceWindow> window_;
};

}  // namespace

LegalAcceptance::Options legalAcceptanceOptions(const Glib::RefPtr<Gtk::Application>& application,
                                                const std::filesystem::path& dataHome) {
    LegalAcceptance::Options options;
    options.bundleIdentifier = application->get_id();
    // Reads the identifier set on the line before, so the two must stay in this order.
    options.receipt = legalReceiptPath(dataHome, options.bundleIdentifier);
    options.appVersion = appShortVersion();
    options.appBuild = appBuildNumber();
    // The captured reference keeps the application alive as long as the options, or a copy of this
    // function, exist.
    options.makeWindow = [application](LegalAcceptance& agreement) -> std::unique_ptr<LegalAcceptance::Window> {
        return std::make_unique<GtkTermsWindow>(application, agreement);
    };
    options.terminate = [application] { application->quit(); };
    return options;
}

}  // namespace mirl
