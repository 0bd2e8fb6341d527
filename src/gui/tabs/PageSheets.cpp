/*
 * Puts a page's questions on screen as GTK windows: script dialogs, sign-in and permission
 * requests through one shared dialog class, uploads and saves through the native file chooser, and
 * printing through the web page's print call. Each show method looks up the parent window first
 * and returns null when there is none, without calling the answer callback. Otherwise the callback
 * moves into the sheet, and the caller gets a handle that can end a dialog or file panel early.
 * The callback is emptied as it is taken, so the first ending wins and later ones do nothing. A
 * dialog keeps itself alive while shown, whereas a file panel lives exactly as long as its handle.
 */
#include "gui/tabs/PageSheets.h"

#include <utility>
#include <vector>

#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ChosenFiles.h"
#include "gui/ui/DialogWindowFrame.h"
#include "gui/ui/ParentWindow.h"
#include "web/WebKitPage.h"
#include "web/WebKitPrint.h"

namespace mirl {

namespace {

// One dialog on screen. It answers once: by a button, by Escape, by closing its window, or by
// `end`; then it goes away.
class DialogSheet final : public std::enable_shared_from_this<DialogSheet> {
public:
    using Read = std::function<void(SheetAnswer&)>;

    DialogSheet(Gtk::Window& parent, const std::string& windowTitle, PageSheetPresenter::Answered answered)
        : answered_(std::move(answered)) {
        window_.set_title(windowTitle);
        setParentWindow(window_, &parent);
        window_.set_modal(true);
        window_.set_destroy_with_parent(true);
        window_.set_resizable(false);
        frameAsDialog(window_);
        window_.add_css_class("mirl-page-sheet");
        box_.set_margin(18);
        box_.set_spacing(10);
        window_.set_child(box_);
        buttons_.set_spacing(8);
        buttons_.set_halign(Gtk::Align::END);
        buttons_.set_margin_top(8);
        // The trailing `false` runs this handler ahead of GTK's own, and returning true stops the
        // default close, so the teardown is left to `finish`.
        window_.signal_close_request().connect(
            [this] {
                finish(sheetResponse::abort);
                return true;
            },
            false);
        // Its window goes with the parent window (a quit, a window closed from elsewhere)
        // without asking to close: it still answers, and so lets go of itself.
        destroyed_ = window_.signal_destroy().connect([this] {
            // Set before `finish`, so that it does not call destroy on a window already being
            // destroyed. When `finish` itself destroys the window, this handler runs inside that
            // call and finds the callback already taken.
            windowGone_ = true;
            finish(sheetResponse::abort);
        });
    }

    // Our own window's teardown below must not answer through members already gone.
    ~DialogSheet() { destroyed_.disconnect(); }

    Gtk::Box& content() { return box_; }
    Gtk::Window& window() { return window_; }
    // Registers the step that copies the input fields into the answer. It runs for the first
    // button alone, so a cancelled or aborted dialog reports no typed text.
    void reader(Read read) { read_ = std::move(read); }

    Gtk::Label& addLabel(const std::string& text, const char* cssClass) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_wrap(true);
        label->set_max_width_chars(40);
        label->set_xalign(0);
        // Selectable text also takes the keyboard focus, which is why `show` has to choose the
        // focus itself.
        label->set_selectable(true);
        label->add_css_class(cssClass);
        box_.append(*label);
        return *label;
    }

    // Buttons are given first (default) first; they are laid out with the first at the end.
    void addButtons(const std::string& first, const std::optional<std::string>& second, bool destructive,
                    bool escapeIsSecond) {
        // For "sign in" with "cancel", cancel is appended here and sign in after it, so the last
        // child of the row is always the first button; `show` relies on that to find it.
        if (second) {
            auto* button = Gtk::make_managed<Gtk::Button>(*second);
            setAccessibleLabel(*button, *second);
            button->signal_clicked().connect([this] { finish(sheetResponse::second); });
            buttons_.append(*button);
        }
        auto* button = Gtk::make_managed<Gtk::Button>(first);
        setAccessibleLabel(*button, first);
        button->add_css_class(destructive ? "destructive-action" : "suggested-action");
        button->signal_clicked().connect([this] { finish(sheetResponse::first); });
        buttons_.append(*button);
        box_.append(buttons_);
        // Entries that activate the default press this button on Enter, which ends in the same
        // `finish` call as a click.
        window_.set_default_widget(*button);
        auto keys = Gtk::EventControllerKey::create();
        int escape = second && escapeIsSecond ? sheetResponse::second
                     : second                 ? sheetResponse::second
                                              : sheetResponse::first;
        // Escape is consumed here; for other keys the handler returns false and they go on to
        // their usual handling.
        keys->signal_key_pressed().connect(
            [this, escape](guint keyval, guint, Gdk::ModifierType) {
                if (keyval != GDK_KEY_Escape) return false;
                finish(escape);
                return true;
            },
            false);
        window_.add_controller(keys);
    }

    // Stores a reference to the sheet in itself, because the handles given to callers are weak and
    // nothing else would keep it alive. `finish` breaks this cycle. A focus set before the call,
    // such as on a text field, is left alone; otherwise the first button gets it.
    void show(std::shared_ptr<DialogSheet> self) {
        self_ = std::move(self);
        // Left to the toolkit, the focus would go to the first selectable label and show the
        // whole title selected.
        if (auto* answer = buttons_.get_last_child(); answer && !window_.get_focus())
            window_.set_focus(*answer);
        window_.present();
    }

    void finish(int response) {
        // An empty callback means the sheet has answered. This also stops the nested call that
        // comes from destroying the window further down.
        if (!answered_) return;
        SheetAnswer answer;
        answer.response = response;
        // The fields must be read while the window still stands, since the reader holds plain
        // pointers to widgets inside it.
        if (read_ && response == sheetResponse::first) read_(answer);
        auto answered = std::exchange(answered_, nullptr);
        // Gone at once, not just hidden: a hidden window still waiting for the idle below would
        // be torn down with the browser window, after that window's surface, and the toolkit
        // would go on laying out its own surface for a window already freed.
        if (!windowGone_) window_.destroy();
        // Our members may be inside their own handlers: they go in a later turn.
        Glib::signal_idle().connect_once([keep = std::exchange(self_, nullptr)] {});
        // Called last and from a local, once the window is gone and the sheet has given up its own
        // reference. The idle handler still holds the sheet, so the callback may start other work
        // without the members vanishing beneath it.
        answered(answer);
    }

private:
    // Declared before the boxes and so destroyed after them, as members go in reverse order.
    Gtk::Window window_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL};
    // Doubles as the state of the sheet: set while an answer is still owed, empty from then on.
    PageSheetPresenter::Answered answered_;
    Read read_;
    // Set from `show` until `finish`; a sheet that is never shown goes away with its last outside
    // reference.
    std::shared_ptr<DialogSheet> self_;
    sigc::connection destroyed_;
    bool windowGone_ = false;
};

// The caller's handle to a dialog. Being weak, it does not prolong the dialog's life, and dropping
// it leaves the dialog open. Ending a dialog that has already answered does nothing: either the
// lock fails or `finish` returns at once.
class Presented final : public PresentedSheet {
public:
    explicit Presented(std::weak_ptr<DialogSheet> sheet) : sheet_(std::move(sheet)) {}
    void end(int response) override {
        if (auto sheet = sheet_.lock()) sheet->finish(response);
    }

private:
    std::weak_ptr<DialogSheet> sheet_;
};

}  // namespace

GtkPageSheets::GtkPageSheets(WindowLookup lookup, WindowQueue windowQueue)
    : lookup_(std::move(lookup)), windowQueue_(std::move(windowQueue)) {}

GtkPageSheets::~GtkPageSheets() = default;

// Creates the window's queue on first use and returns the same one afterwards. With a
// `windowQueue_` callback, the new queue passes each start and cancel on to it together with the
// window's ID; without one, it is a default queue of its own. The forwarding lambda captures
// `this`, so the queue must not outlive this object.
SheetQueue& GtkPageSheets::sheetQueue(const Uuid& windowID) {
    auto& queue = queues_[windowID];
    if (!queue && windowQueue_)
        queue = std::make_unique<SheetQueue>(
            [this, windowID](SheetQueue::Start start, std::function<void()> cancel) {
                windowQueue_(windowID, std::move(start), std::move(cancel));
            });
    if (!queue) queue = std::make_unique<SheetQueue>();
    return *queue;
}

// References handed out earlier by `sheetQueue` for this window end here. Asking again for the
// same ID builds a fresh queue.
void GtkPageSheets::forgetWindow(const Uuid& windowID) { queues_.erase(windowID); }

std::unique_ptr<PresentedSheet> GtkPageSheets::showDialog(const Uuid& windowID,
                                                          const SiteJavaScriptDialog& dialog,
                                                          Answered answered) {
    Gtk::Window* parent = lookup_(windowID);
    if (!parent) return nullptr;
    auto sheet = std::make_shared<DialogSheet>(*parent, dialog.windowTitle, std::move(answered));
    if (dialog.privateStyle) sheet->window().add_css_class("private");
    sheet->addLabel(dialog.title, "title-4");
    if (!dialog.message.empty()) sheet->addLabel(dialog.message, "body");
    auto& origin = sheet->addLabel(dialog.originLine, "dim-label");
    origin.add_css_class("caption");
    setAccessibleLabel(origin, dialog.originAccessibilityLabel);
    // What counts is whether a default is present, not whether it has text: an empty default still
    // shows the field, an unset one shows none.
    if (dialog.defaultText) {
        auto* field = Gtk::make_managed<Gtk::Entry>();
        field->set_text(*dialog.defaultText);
        field->set_placeholder_text(dialog.fieldPlaceholder);
        field->set_activates_default(true);
        setAccessibleLabel(*field, dialog.fieldAccessibilityLabel);
        sheet->content().append(*field);
        sheet->reader([field](SheetAnswer& answer) { answer.text = field->get_text(); });
        // Must come before `show`, which moves the focus to a button if nothing has it yet.
        sheet->window().set_focus(*field);
    }
    sheet->addButtons(dialog.firstButton, dialog.secondButton, dialog.destructive,
                      dialog.secondButtonIsEscape);
    sheet->show(sheet);
    return std::make_unique<Presented>(sheet);
}

std::unique_ptr<PresentedSheet> GtkPageSheets::showSignIn(const Uuid& windowID, const std::string& title,
                                                          Answered answered) {
    Gtk::Window* parent = lookup_(windowID);
    if (!parent) return nullptr;
    auto sheet = std::make_shared<DialogSheet>(*parent, title, std::move(answered));
    sheet->addLabel(title, "title-4");
    auto* user = Gtk::make_managed<Gtk::Entry>();
    user->set_placeholder_text("Username");
    setAccessibleLabel(*user, "Username");
    auto* password = Gtk::make_managed<Gtk::PasswordEntry>();
    password->set_property("placeholder-text", Glib::ustring("Password"));
    // Enter in the password field presses "sign in"; the username entry does not set this.
    password->set_property("activates-default", true);
    setAccessibleLabel(*password, "Password");
    sheet->content().append(*user);
    sheet->content().append(*password);
    sheet->reader([user, password](SheetAnswer& answer) {
        answer.user = user->get_text();
        answer.password = password->get_text();
    });
    sheet->addButtons("sign in", std::string("cancel"), false, true);
    sheet->window().set_focus(*user);
    sheet->show(sheet);
    return std::make_unique<Presented>(sheet);
}

std::unique_ptr<PresentedSheet> GtkPageSheets::showPermission(const Uuid& windowID,
                                                              const PermissionQuestion& question,
                                                              Answered answered) {
    Gtk::Window* parent = lookup_(windowID);
    if (!parent) return nullptr;
    auto sheet = std::make_shared<DialogSheet>(*parent, "website permission", std::move(answered));
    sheet->addLabel(question.title, "title-4");
    sheet->addLabel(question.message, "dim-label");
    // Allowing reports the first response, and denying or Escape the second. Closing the window
    // reports abort instead, so the callback can tell a refusal from a dismissal.
    sheet->addButtons(question.allowButton, question.denyButton, false, true);
    sheet->show(sheet);
    return std::make_unique<Presented>(sheet);
}

namespace {

// The upload and save panels: the desktop's own file chooser. It answers once: by the user's
// choice, by `end`, or when its window goes (nothing else would ever end it then, and what its
// answer holds would wait for good).
class FilePanel final : public PresentedSheet {
public:
    struct Setup {
        std::string title;
        Gtk::FileChooser::Action action = Gtk::FileChooser::Action::OPEN;
        std::string accept;
        bool multiple = false;
        std::string proposedName;
    };
    FilePanel(Gtk::Window& parent, const Setup& setup, PageSheetPresenter::Answered answered)
        : answered_(std::move(answered)),
          chooser_(Gtk::FileChooserNative::create(setup.title, parent, setup.action, setup.accept, "cancel")),
          parent_(parent.gobj()) {
        chooser_->set_select_multiple(setup.multiple);
        if (!setup.proposedName.empty()) chooser_->set_current_name(setup.proposedName);
        chooser_->set_modal(true);
        // Only an accepted choice carries file paths. Every other response, such as cancel,
        // becomes the second response with no files.
        response_ = chooser_->signal_response().connect([this](int response) {
            SheetAnswer answer;
            if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
                answer.response = sheetResponse::first;
                answer.files = chosenFilePaths(chooser_->get_files());
            } else {
                answer.response = sheetResponse::second;
            }
            finish(answer);
        });
        // Watched through the toolkit itself: the window's C++ side may already be gone.
        g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
        // The swapped form passes the panel as the callback's first argument. The handler's ID is
        // kept so the destructor can remove it from a parent that outlives the panel.
        parentGone_ = g_signal_connect_swapped(
            parent_, "destroy", G_CALLBACK(+[](FilePanel* self) { self->end(sheetResponse::abort); }), this);
        chooser_->show();
    }
    ~FilePanel() override {
        // Dropping the handle of an open panel hides the chooser and answers abort; after an
        // earlier answer this does nothing. The callback can therefore run from within this
        // destructor.
        end(sheetResponse::abort);
        response_.disconnect();
        // The weak pointer sets `parent_` to null once the window object is gone, and its signal
        // handlers went with it, so there is nothing left to disconnect.
        if (parent_) {
            g_signal_handler_disconnect(parent_, parentGone_);
            g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
        }
    }

    void end(int response) override {
        if (!answered_) return;
        chooser_->hide();
        finish(SheetAnswer{response});
    }

private:
    void finish(const SheetAnswer& answer) {
        // The callback is moved out before the call, so an `end` arriving from inside it finds
        // nothing to answer. No member is touched after the call, which matters if the callback
        // drops this panel.
        if (auto answered = std::exchange(answered_, nullptr)) answered(answer);
    }

    PageSheetPresenter::Answered answered_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::connection response_;
    GtkWindow* parent_;
    gulong parentGone_ = 0;
};

}  // namespace

std::unique_ptr<PresentedSheet> GtkPageSheets::showOpenPanel(const Uuid& windowID,
                                                             const OpenPanelOptions& options,
                                                             Answered answered) {
    Gtk::Window* parent = lookup_(windowID);
    if (!parent) return nullptr;
    FilePanel::Setup setup{
        "upload", Gtk::FileChooser::Action::OPEN, "open", options.allowsMultipleSelection, {}};
    return std::make_unique<FilePanel>(*parent, setup, std::move(answered));
}

std::unique_ptr<PresentedSheet> GtkPageSheets::showSavePanel(const Uuid& windowID,
                                                             const SavePanelOptions& options,
                                                             Answered answered) {
    Gtk::Window* parent = lookup_(windowID);
    if (!parent) return nullptr;
    FilePanel::Setup setup{options.title, Gtk::FileChooser::Action::SAVE, "save", false,
                           options.proposedName};
    return std::make_unique<FilePanel>(*parent, setup, std::move(answered));
}

namespace {

// The print dialog runs modally while it is shown; printing then ends on its own.
class PrintSheet final : public PresentedSheet {
public:
    explicit PrintSheet(std::shared_ptr<PageSheetPresenter::Answered> answered)
        : answered_(std::move(answered)) {}
    // Does nothing and gives no answer: the answer comes when the print call reports completion.
    void end(int) override {}

private:
    std::shared_ptr<PageSheetPresenter::Answered> answered_;
};

}  // namespace

std::unique_ptr<PresentedSheet> GtkPageSheets::showPrint(const Uuid& windowID, WebPage& page,
                                                         Answered answered) {
    Gtk::Window* parent = lookup_(windowID);
    auto* webkit = dynamic_cast<WebKitPage*>(&page);
    // Printing needs a WebKit page; for any other kind of page the cast gives null and no sheet is
    // made.
    if (!parent || !webkit) return nullptr;
    // Shared between the completion handler and the handle, so the answer still arrives if the
    // caller drops the handle first.
    auto once = std::make_shared<Answered>(std::move(answered));
    printWebPage(*webkit, parent->gobj(), std::nullopt, [once](std::optional<std::string>) {
        // The optional string is not looked at, so completion reports the first response either
        // way. Emptying the shared callback makes a repeated completion harmless.
        if (auto answer = std::exchange(*once, nullptr)) answer(SheetAnswer{sheetResponse::first});
    });
    return std::make_unique<PrintSheet>(once);
}

}  // namespace mirl
