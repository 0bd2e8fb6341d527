/*
 * Builds the form that clears browsing data and the modal window that can hold it. Edits go into
 * one pending request, and a single refresh derives the widgets' state from it, the run flag and
 * the window's profile. A click freezes the request and profile into separate copies and opens a
 * confirmation; accepting it checks the frozen profile again and starts the run. On completion the
 * run flag drops before the cancel callback is called, an order the window needs in order to close
 * itself.
 */
#include "gui/privacy/ClearingView.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/stringlist.h>

#include "core/base/Clock.h"
#include "core/privacy/BrowsingDataClearing.h"
#include "core/privacy/window/DataClearing.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

namespace {

// The one response that starts a run; any other just forgets the confirmation.
constexpr int clearDataResponse = 1000;

void caption(Gtk::Label& label) {
    label.add_css_class("caption");
    label.add_css_class("dim-label");
    label.set_xalign(0);
    label.set_wrap(true);
    label.set_max_width_chars(56);
}

}  // namespace

ClearingView::ClearingView(WindowContext& window, std::function<void()> onCancel)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), window_(window), onCancel_(std::move(onCancel)) {
    set_name("clearing-form");
    set_halign(Gtk::Align::START);

    std::vector<Glib::ustring> ranges;
    for (auto timeframe : allClearingTimeframes()) ranges.push_back(toString(timeframe));
    range_.set_model(Gtk::StringList::create(ranges));
    range_.set_halign(Gtk::Align::START);
    setAccessibleLabel(range_, "time range");
    auto* rangeRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* rangeLabel = Gtk::make_managed<Gtk::Label>("time range");
    rangeRow->append(*rangeLabel);
    rangeRow->append(range_);
    append(*rangeRow);
    // Rows stand in the order of allClearingTimeframes(), so the selected index picks the
    // timeframe. With no selection GTK reports an index beyond the list, and the request keeps its
    // previous timeframe.
    range_.property_selected().signal_changed().connect([this] {
        const auto& all = allClearingTimeframes();
        auto index = range_.get_selected();
        if (index < all.size()) request_.timeframe = all[index];
        refresh();
    });

    // Pairs a check box with the request flag it edits, so one loop wires all four kinds.
    struct Kind {
        Gtk::CheckButton* box;
        bool ClearingRequest::*field;
    };
    for (const Kind& kind :
         {Kind{&history_, &ClearingRequest::history}, Kind{&cookies_, &ClearingRequest::cookies},
          Kind{&cache_, &ClearingRequest::cache}, Kind{&downloads_, &ClearingRequest::downloads}}) {
        Gtk::CheckButton* box = kind.box;
        bool ClearingRequest::*field = kind.field;
        // Set before the handler is connected, so showing the initial value triggers no refresh.
        box->set_active(request_.*field);
        setAccessibleLabel(*box, box->get_label());
        // Box and field are captured by value because the Kind entries are gone once the loop
        // ends.
        box->signal_toggled().connect([this, box, field] {
            request_.*field = box->get_active();
            refresh();
        });
        append(*box);
    }

    // The captions as one item of the form: the cookies caption, hidden, takes no height and
    // no spacing, but keeps its width, so ticking "cookies" neither widens the sheet nor moves
    // its buttons from under the pointer.
    auto* captions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    caption(scope_);
    captions->append(scope_);
    caption(cookiesCaption_);
    cookiesCaption_.set_text(
        "cookies are cleared for the entire profile. website storage and cache may be cleared for a whole "
        "site, even "
        "when you choose a shorter time range.");
    // The captions box has spacing 0, so the form's gap of 12 is put on the caption itself and
    // disappears with it.
    cookiesCaption_.set_margin_top(get_spacing());
    cookiesReveal_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    cookiesReveal_.set_transition_duration(0);
    cookiesReveal_.set_child(cookiesCaption_);
    captions->append(cookiesReveal_);
    append(*captions);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // Without a callback there is nothing to cancel to: the form stays start-aligned with the
    // clear button alone. With one, the expanding spacer pushes the two buttons to opposite ends
    // of the filled width.
    if (onCancel_) {
        cancel_ = std::make_unique<Gtk::Button>("cancel");
        setAccessibleLabel(*cancel_, "cancel");
        cancel_->signal_clicked().connect([this] {
            if (!clearing_ && onCancel_) onCancel_();
        });
        buttons->append(*cancel_);
        auto* space = Gtk::make_managed<Gtk::Box>();
        space->set_hexpand(true);
        buttons->append(*space);
        set_halign(Gtk::Align::FILL);
    }
    spinner_.set_size_request(12, 12);
    clearContent_.append(spinner_);
    clearContent_.append(*Gtk::make_managed<Gtk::Label>("clear selected data…"));
    clear_.set_child(clearContent_);
    clear_.add_css_class("destructive-action");
    setAccessibleLabel(clear_, "clear selected data…");
    clear_.signal_clicked().connect([this] { requestClearing(); });
    buttons->append(clear_);
    append(*buttons);

    // These are the outside values refresh() reads. The connections are kept because their sources
    // belong to the window and application, and must not call a destroyed form.
    connections_.push_back(window_.selectedProfileID.changed().connect([this] { refresh(); }));
    connections_.push_back(window_.application.busyProfileIDs.changed().connect([this] { refresh(); }));
    connections_.push_back(window_.application.profiles.changed().connect([this] { refresh(); }));
    refresh();
}

// The lifetime ends first, so a response caused by dismissing the alert, or a run finishing later,
// returns without touching the form. A run already started is not stopped here.
ClearingView::~ClearingView() {
    lifetime_.end();
    for (auto& connection : connections_) connection.disconnect();
    if (auto* confirmation = std::exchange(confirmation_, nullptr)) confirmation->dismiss();
}

void ClearingView::refresh() {
    for (auto* widget :
         std::initializer_list<Gtk::Widget*>{&range_, &history_, &cookies_, &cache_, &downloads_})
        widget->set_sensitive(!clearing_);
    if (cancel_) cancel_->set_sensitive(!clearing_);
    // During a run the caption keeps the captured name: if "Work" is being cleared and the window
    // switches to "Home", it still says "Work".
    scope_.set_text(clearingScopeCaption(clearing_ ? scopeName_ : window_.selectedProfileRecord().name));
    cookiesReveal_.set_reveal_child(request_.cookies);
    bool busy = window_.application.busyProfileIDs->count(window_.selectedProfileID.get()) > 0;
    clear_.set_sensitive(canRequestClearing(request_, busy));
    spinner_.set_visible(clearing_);
    spinner_.set_spinning(clearing_);
}

void ClearingView::requestClearing() {
    bool busy = window_.application.busyProfileIDs->count(window_.selectedProfileID.get()) > 0;
    // The run flag is tested too, since the button's state follows only the selected profile,
    // which can change during a run. An open confirmation blocks a second one.
    if (clearing_ || confirmation_ || !canRequestClearing(request_, busy)) return;
    scopeID_ = window_.selectedProfileID.get();
    scopeName_ = window_.selectedProfileRecord().name;
    // The alert's text and the run both use this copy, so they agree even if the form's request
    // changes in between.
    confirmedRequest_ = request_;
    DestructiveAlert::AlertTexts texts{clearingConfirmationTitle(scopeName_),
                                       clearingConfirmationMessage(confirmedRequest_),
                                       {"clear data", "cancel"},
                                       0,
                                       1,
                                       std::nullopt};
    auto alive = lifetime_.weak();
    confirmation_ = DestructiveAlert::presentAlert(dynamic_cast<Gtk::Window*>(get_root()), texts,
                                                   [this, alive](int response) {
                                                       if (!Lifetime<ClearingView>::get(alive)) return;
                                                       // Cleared before the run starts, so the destructor
                                                       // won't dismiss an alert that has already answered.
                                                       confirmation_ = nullptr;
                                                       if (response == clearDataResponse) confirmClearing();
                                                   });
}

// Checks again because the profile may have been removed or become busy while the question was
// open; it then returns without a run. The captured profile counts here, not the selected one.
void ClearingView::confirmClearing() {
    auto& application = window_.application;
    if (clearing_ || !scopeID_ || !application.profile(*scopeID_) ||
        application.busyProfileIDs->count(*scopeID_))
        return;
    // Set before the signal and the run, so listeners read the new state and even an immediate
    // completion finds the flag already up.
    clearing_ = true;
    refresh();
    clearingChanged.emit();
    auto alive = lifetime_.weak();
    clearBrowsingData(application, confirmedRequest_, *scopeID_, application.environment().clock.now(),
                      [this, alive] {
                          if (!Lifetime<ClearingView>::get(alive)) return;
                          // The flag must drop first, because the sheet's close() refuses while it
                          // is set. The callback comes last, as it may lead the owner to release
                          // the form.
                          clearing_ = false;
                          refresh();
                          clearingChanged.emit();
                          if (onCancel_) onCancel_();
                      });
}

ClearingSheet::ClearingSheet(WindowContext& window, Gtk::Window* parent) {
    set_name("clearing-sheet");
    set_title("clear browsing data");
    set_modal(true);
    // Closing hides it, and its owner lets it go then.
    set_hide_on_close(true);
    set_resizable(false);
    setParentWindow(*this, parent);
    form_ = std::make_unique<ClearingView>(window, [this] { close(); });
    form_->set_margin(24);
    set_child(*form_);
    form_->clearingChanged.connect([this] { set_deletable(!form_->clearing()); });
    auto keys = Gtk::EventControllerKey::create();
    // Escape counts as handled even when close() refuses during a run, so it goes no further.
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            close();
            return true;
        },
        false);
    add_controller(keys);
    // Returning true stops the close request. Connecting ahead of the default handler matters,
    // since that handler is what hides the window; this also covers closes that bypass close().
    signal_close_request().connect([this] { return form_->clearing(); }, false);
}

ClearingSheet::~ClearingSheet() = default;

// Hides the base method rather than overriding it, so the qualified call below reaches GTK's close
// instead of recursing.
void ClearingSheet::close() {
    if (form_->clearing()) return;
    Gtk::Window::close();
}

}  // namespace mirl
