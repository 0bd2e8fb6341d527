/*
 * Shows one of two groups of controls, for an account that is connected or not, above a shared
 * note and error line. Clicks and picks go to the account; its change signal then schedules
 * `update`, which reads the account again and redraws the whole form from it. The drop-down is
 * also written by `update`, so a flag tells those writes from the user's picks, and the rows last
 * shown are kept to turn a picked position back into a model.
 */
#include "gui/ai/ClaudeConnectionView.h"

#include "core/ai/ClaudeAccount.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

ClaudeConnectionView::ClaudeConnectionView(ClaudeAccount& account)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      account_(account),
      keysLink_(claudeKeysPage, "get an API key"),
      refresh_("refresh models", [this] { account_.loadModelsIfNeeded(); }) {
    add_css_class("mirl-claude-connection");
    set_name("claude-connection-form");
    set_halign(Gtk::Align::FILL);

    key_.property_placeholder_text() = "Claude API key";
    key_.set_show_peek_icon(false);
    key_.set_name("claude-api-key");
    setHelpText(key_, "Claude API key");
    // Return does nothing: only the button connects.
    key_.property_activates_default() = false;
    key_.signal_changed().connect([this] { connect_.set_sensitive(claudeConnectEnabled(key_.get_text())); });
    connect_.set_name("connect-claude");
    setHelpText(connect_, "connect Claude");
    connect_.set_sensitive(false);
    connect_.signal_clicked().connect([this] { connectTyped(); });
    keysLink_.set_name("claude-keys-page");
    setHelpText(keysLink_, "get an API key");
    connectRow_.set_valign(Gtk::Align::CENTER);
    connectRow_.append(connect_);
    connectRow_.append(keysLink_);
    disconnected_.append(key_);
    disconnected_.append(connectRow_);

    status_.set_xalign(0);
    status_.set_hexpand(true);
    status_.set_name("claude-status");
    disconnect_.set_name("disconnect-claude");
    setHelpText(disconnect_, "disconnect");
    disconnect_.signal_clicked().connect([this] { account_.disconnect(); });
    statusRow_.set_valign(Gtk::Align::CENTER);
    statusRow_.append(status_);
    statusRow_.append(disconnect_);

    pickerTitle_.set_xalign(0);
    pickerTitle_.set_hexpand(true);
    pickerRows_ = Gtk::StringList::create({});
    picker_.set_model(pickerRows_);
    picker_.set_name("claude-model");
    setHelpText(picker_, "model");
    picker_.property_selected().signal_changed().connect([this] {
        // `update` changes the rows and the selection itself, which can fire this signal; without
        // the guard, a redraw could be sent to the account as a pick.
        if (showingPicker_) return;
        auto index = picker_.get_selected();
        // With nothing selected the position is GTK_INVALID_LIST_POSITION, the largest guint, so
        // this check turns that away too.
        if (index >= shownPicker_.rows.size()) return;
        // The placeholder carries no model.
        if (const auto& id = shownPicker_.rows[index].id) account_.selectModel(*id);
    });
    pickerRow_.set_valign(Gtk::Align::CENTER);
    pickerRow_.append(pickerTitle_);
    pickerRow_.append(picker_);
    refresh_.set_name("refresh-claude-models");
    connected_.append(statusRow_);
    connected_.append(pickerRow_);
    connected_.append(refresh_);

    note_.set_text(claudeBillingNote);
    error_.set_name("claude-error");
    for (auto* label : {&note_, &error_}) {
        settingsCaption(*label);
        label->set_wrap(true);
        label->set_xalign(0);
    }
    append(disconnected_);
    append(connected_);
    append(note_);
    append(error_);

    change_ = account_.objectWillChange.connect([this] { viewUpdate_.schedule(); });
    signal_map().connect([this] {
        if (account_.models->empty()) account_.loadModelsIfNeeded();
    });
    // The signal reports later changes only, so the first state is drawn here.
    update();
}

// The account is held by reference and can outlive the view, while the handler captures `this`.
ClaudeConnectionView::~ClaudeConnectionView() { change_.disconnect(); }

void ClaudeConnectionView::connectTyped() {
    // Copied before the field is cleared, or there would be nothing left to pass on.
    std::string typed = key_.get_text();
    // Emptied whatever the account makes of the key.
    key_.set_text("");
    account_.connect(typed);
}

void ClaudeConnectionView::update() {
    const bool connected = account_.connected.get();
    disconnected_.set_visible(!connected);
    connected_.set_visible(connected);
    connect_.set_sensitive(claudeConnectEnabled(key_.get_text()));

    ClaudeModelPicker picker = claudeModelPicker(account_.models.get(), account_.checkingModels.get(),
                                                 account_.selectedModelID.get());
    showingPicker_ = true;
    // Unchanged rows stay in place. Otherwise all are swapped in one splice: going from 3 rows to
    // 5 removes 3 at position 0 and inserts 5.
    if (picker.rows != shownPicker_.rows) {
        std::vector<Glib::ustring> titles;
        for (const auto& row : picker.rows) titles.emplace_back(row.title);
        pickerRows_->splice(0, pickerRows_->get_n_items(), titles);
    }
    // Set after the splice, since replacing rows can move the selection.
    picker_.set_selected(picker.selected ? static_cast<guint>(*picker.selected) : GTK_INVALID_LIST_POSITION);
    picker_.set_sensitive(picker.enabled);
    // Stored last because the move empties `picker`; from here the positions in the drop-down
    // match these rows again.
    shownPicker_ = std::move(picker);
    showingPicker_ = false;

    refresh_.setBusy(account_.checkingModels.get());
    const auto& error = account_.error.get();
    error_.set_text(error.value_or(""));
    error_.set_visible(error.has_value());
}

}  // namespace mirl
