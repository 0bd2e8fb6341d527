/*
 * Builds the widgets of the connection panel once, then shows, hides and relabels them as the
 * account's state changes. Clicks go straight to the account and touch no widget; the account's
 * change signals schedule update(), which copies the account's values into one state, has
 * chatGPTConnectionPanel() turn that into what to show, and applies the result. The model picker
 * listens to no signal itself and is brought up to date at the end of the same update(). It
 * replaces its inner menu when the list of models differs, and otherwise just moves the selection.
 */
#include "gui/ai/ChatGPTConnectionView.h"

#include "core/ai/AIAccounts.h"
#include "core/ai/ChatGPTConnectionPanel.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

namespace {

// Turns wrapping on and aligns the text to the left, so a label that wants something else must set
// it after this call, as count_ does.
void caption(Gtk::Label& label) {
    settingsCaption(label);
    label.set_wrap(true);
    label.set_xalign(0);
}

}  // namespace

// The account is kept by reference and the button actions capture this, so the account must
// outlive the view.
ChatGPTConnectionView::ChatGPTConnectionView(ChatGPTAccount& account,
                                             std::function<void(const std::string&)> openLink, bool showModel)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      account_(account),
      openLink_(std::move(openLink)),
      disconnect_("disconnect", [this] { account_.disconnect(); }),
      refresh_("refresh models", [this] { account_.loadModelsIfNeeded(); }) {
    add_css_class("mirl-chatgpt-connection");
    set_name("chatgpt-connection");
    set_halign(Gtk::Align::FILL);

    name_.set_xalign(0);
    name_.set_selectable(true);
    name_.add_css_class("mirl-chatgpt-account");
    name_.set_name("chatgpt-account");
    caption(plan_);
    nameColumn_.set_hexpand(true);
    nameColumn_.append(name_);
    nameColumn_.append(plan_);
    disconnect_.set_name("disconnect-chatgpt");
    accountRow_.set_valign(Gtk::Align::CENTER);
    accountRow_.append(nameColumn_);
    accountRow_.append(disconnect_);

    // Read once, here. The address is escaped because it stands inside markup: a query such as
    // a=1&b=2 has to become a=1&amp;b=2, or the label could not parse it.
    const std::string usageURL = account_.endpoints().usageSettingsURL();
    for (auto* link : {&usage_, &errorUsage_}) {
        link->set_markup("<a href=\"" + Glib::Markup::escape_text(usageURL) + "\">manage usage</a>");
        link->add_css_class("caption");
        link->set_xalign(0);
        setHelpText(*link, "manage usage");
        // Connected ahead of GTK's own handler, and returning true stops that one from opening the
        // address as well. With an empty openLink_ a click therefore does nothing.
        link->signal_activate_link().connect(
            [this](const Glib::ustring& uri) {
                if (openLink_) openLink_(uri);
                return true;
            },
            false);
    }
    refresh_.set_name("refresh-chatgpt-models");
    caption(count_);
    // "7 models" is one word group: it never breaks.
    count_.set_wrap(false);
    linksRow_.append(usage_);
    linksRow_.append(refresh_);
    linksRow_.append(count_);
    rows_.append(accountRow_);
    // Without showModel picker_ stays null, so modelPicker() returns null and update() has to test
    // it.
    if (showModel) {
        picker_ = std::make_unique<ChatModelPicker>(account_);
        rows_.append(*picker_);
    }
    rows_.append(linksRow_);

    caption(invitation_);
    caption(progress_);
    progress_.set_hexpand(true);
    // The spinner is never stopped; hiding progressRow_ is what takes it off the screen.
    spinner_.set_spinning(true);
    cancel_.set_name("cancel-chatgpt");
    setHelpText(cancel_, "cancel");
    cancel_.signal_clicked().connect([this] { account_.cancelConnect(); });
    progressRow_.set_valign(Gtk::Align::CENTER);
    progressRow_.append(spinner_);
    progressRow_.append(progress_);
    progressRow_.append(cancel_);

    connect_.set_name("connect-chatgpt");
    connect_.set_halign(Gtk::Align::START);
    connect_.signal_clicked().connect([this] { account_.connect(); });

    caption(error_);
    error_.set_selectable(true);
    error_.set_name("chatgpt-error");

    welcome_.add_css_class("mirl-chat-card");
    welcome_.set_name("chatgpt-plan-notice");
    welcomeTitle_.set_text(chatGPTPlanWelcomeTitle);
    welcomeTitle_.set_xalign(0);
    welcomeTitle_.add_css_class("heading");
    welcomeMessage_.set_text(chatGPTPlanWelcomeMessage);
    caption(welcomeMessage_);
    gotIt_.set_halign(Gtk::Align::END);
    setHelpText(gotIt_, "got it");
    gotIt_.signal_clicked().connect([this] { account_.dismissPlanWelcome(); });
    welcome_.append(welcomeTitle_);
    welcome_.append(welcomeMessage_);
    welcome_.append(gotIt_);

    append(rows_);
    append(invitation_);
    append(progressRow_);
    append(connect_);
    append(error_);
    append(errorUsage_);
    append(welcome_);
    if (showModel) {
        privacy_.set_text(chatGPTPrivacyNote);
        caption(privacy_);
        // The note fills the panel's width, as its other lines do.
        privacy_.set_max_width_chars(-1);
        privacy_.set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
        append(privacy_);
    }

    // Everything of the account's connection shows here but its reasoning effort, which the
    // chat's model menu shows, and the keyring read at start, which shows as signed out.
    for (auto* shown : {&account_.email.changed(), &account_.connected.changed(), &account_.connecting.changed(),
                        &account_.disconnecting.changed(), &account_.models.changed(),
                        &account_.selectedModelID.changed(), &account_.checkingModels.changed(),
                        &account_.error.changed(), &account_.showPlanWelcome.changed()})
        changes_.push_back(shown->connect([this] { viewUpdate_.schedule(); }));
    // Run at once, not scheduled: connect_ gets its title nowhere else, and GTK widgets start
    // visible, so every row would show until the first change.
    update();
}

// The account can live longer than the view, and its signals hold callbacks that capture this; a
// change after the view is gone would call into freed memory.
ChatGPTConnectionView::~ChatGPTConnectionView() {
    for (auto& change : changes_) change.disconnect();
}

// A further account value read here also needs its changed() signal in the constructor's list, or
// the panel keeps the old value until something else changes.
void ChatGPTConnectionView::update() {
    // Filled by position, so the order must match the struct's fields; two neighbours of the same
    // type can be swapped without a compile error.
    ChatGPTConnectionState state{account_.connected.get(),      account_.connecting.get(),
                                 account_.disconnecting.get(),  account_.email.get(),
                                 account_.error.get(),          account_.models->size(),
                                 account_.checkingModels.get(), account_.showPlanWelcome.get()};
    const ChatGPTConnectionPanel panel = chatGPTConnectionPanel(state);
    rows_.set_visible(panel.accountRows);
    name_.set_text(panel.accountName);
    plan_.set_text(panel.planCaption);
    disconnect_.setBusy(panel.disconnectBusy);
    disconnect_.setDisabled(!panel.disconnectEnabled);
    refresh_.setBusy(panel.refreshBusy);
    refresh_.setDisabled(!panel.refreshEnabled);
    count_.set_text(panel.modelCount.value_or(""));
    count_.set_visible(panel.modelCount.has_value());
    invitation_.set_visible(panel.invitation);
    progressRow_.set_visible(panel.progressRow);
    // Exactly one of the progress row and the connect button shows, whether or not the account
    // rows do.
    connect_.set_visible(!panel.progressRow);
    connect_.set_label(panel.connectTitle);
    setHelpText(connect_, panel.connectTitle);
    connect_.set_sensitive(panel.connectEnabled);
    error_.set_text(panel.error.value_or(""));
    error_.set_visible(panel.error.has_value());
    errorUsage_.set_visible(panel.errorUsageLink);
    welcome_.set_visible(panel.planWelcome);
    if (picker_) picker_->update();
}

ChatModelPicker::ChatModelPicker(ChatGPTAccount& account)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), account_(account) {
    add_css_class("mirl-chat-model-picker");
    set_tooltip_text(chatModelPickerHelp);
    update();
}

// The inner menu takes its choices when it is constructed, so a list with one more model needs a
// new menu, while picking another model from the same list keeps the existing one.
void ChatModelPicker::update() {
    const ChatModelPickerState state =
        chatModelPicker(account_.models.get(), account_.selectedModelID.get(), account_.checkingModels.get(),
                        account_.disconnecting.get());
    title_ = state.title;
    // The null test matters when the first list is empty: it equals the still empty choices_, so
    // no menu would be built and the setSelection() call below would use a null pointer.
    if (!picker_ || state.choices != choices_) {
        choices_ = state.choices;
        // The old menu leaves the box before the assignment below destroys it.
        if (picker_) remove(*picker_);
        std::vector<SelectedValuePicker<std::string>::Choice> choices;
        for (const auto& [id, name] : choices_) choices.push_back({id, name});
        picker_ = std::make_unique<SelectedValuePicker<std::string>>(
            "model", std::move(choices), account_.selectedModelID.get().value_or(""), title_,
            [this](const std::string& id) {
                // An empty id stands for no selected model, as in the value_or("") calls here, and
                // is not passed on as a choice.
                if (!id.empty()) account_.selectModel(id);
            });
        picker_->set_hexpand(true);
        append(*picker_);
    }
    // Outside the branch because the selection and the title can change while the choices stay the
    // same.
    picker_->setSelection(account_.selectedModelID.get().value_or(""), title_);
    set_sensitive(state.enabled);
}

}  // namespace mirl
