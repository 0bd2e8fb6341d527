/*
 * Builds the rows and menus of the AI settings once, then lets a single refresh callback fill them
 * from the window's preferences, the accounts and the sync state. A choice in a menu goes the
 * other way: its handler writes the preferences through writePreference, or calls the application,
 * and a later refresh shows the result. Menus whose choices can change sit in MenuRow slots, which
 * replace the picker inside while keeping their place in the group. The blocks of the ChatGPT
 * connections are kept in step by syncChatGPTBlocks, which the refresh calls before it fills the
 * assignment menus, since those need the entries it returns.
 */
#include "gui/settings/AISettingsView.h"

#include <giomm/appinfo.h>

#include "core/ai/AIAccounts.h"
#include "core/ai/AIAvailability.h"
#include "core/ai/AIRouteSettings.h"
#include "core/ai/ChatGPTAccountSettings.h"
#include "core/ai/ClaudeAccount.h"
#include "core/app/BrowserApplication.h"
#include "core/settings/SettingsRoot.h"
#include "core/sync/ICloudSync.h"
#include "core/windows/WindowContext.h"
#include "gui/ai/ChatGPTConnectionView.h"
#include "gui/ai/ClaudeConnectionView.h"

namespace mirl {

namespace {

// The menus' values are texts; a model id or engine name is never empty, so "" stands for unset.
std::string menuValue(const std::optional<std::string>& value) { return value.value_or(""); }
// The inverse of menuValue: the empty text a picker reports for its unset choice becomes nullopt,
// so the preference is cleared instead of holding an empty string.
std::optional<std::string> storedValue(const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// Asked anew at each use rather than kept, so a model that becomes ready or goes away counts at
// the next refresh or choice.
bool onDeviceReady() { return !unavailableMessage(AIProvider::onDevice).has_value(); }

}  // namespace

// A menu row whose choices may change (a model list that loads): rebuilt when they do.
struct AISettingsView::MenuRow {
    // Stays in the group for the pane's whole life. Replacing the picker inside it leaves the
    // order of the group's rows alone.
    Gtk::Box slot{Gtk::Orientation::VERTICAL};
    // Managed by GTK and held by the slot; null until the first row with a value is shown.
    SettingsPane::Picker* picker = nullptr;
    // The row last shown, against which show() decides whether the picker can stay. Hiding the row
    // leaves it as it was.
    AISettingsRow shown;
    // The picker's own callback reads this member when it runs, so a picker that is kept still
    // uses the handler of the latest refresh.
    std::function<void(const std::optional<std::string>&)> choose;

    // Shows the row, or hides the slot for nullopt. A picker's choices are fixed when it is made,
    // so new choices or a new title need a new picker, while a mere change of value only moves the
    // selection.
    void show(const std::optional<AISettingsRow>& row,
              std::function<void(const std::optional<std::string>&)> chosen, bool disabled = false) {
        choose = std::move(chosen);
        slot.set_visible(row.has_value());
        // A hidden row keeps its old picker. If the same title and choices return later, that
        // picker is reused.
        if (!row) return;
        std::string selection;
        // The row names its current value by title, so the stored value is looked up from it. With
        // the choices (unset, "automatic") and ("m1", "Model 1"), the value "Model 1" selects
        // "m1". A title that matches no choice leaves the selection empty, the same as unset,
        // while the picker is still handed the row's own text.
        for (const auto& choice : row->choices)
            if (choice.title == row->value) selection = menuValue(choice.value);
        if (!picker || row->title != shown.title || row->choices != shown.choices) {
            // Taking the old picker out lets go of it; the pointer is replaced just below and must
            // not be used in between.
            if (picker) slot.remove(*picker);
            std::vector<SettingsPane::Picker::Choice> choices;
            for (const auto& choice : row->choices)
                choices.push_back({menuValue(choice.value), choice.title});
            picker = Gtk::make_managed<SettingsPane::Picker>(row->title, std::move(choices), selection,
                                                             row->value, [this](const std::string& value) {
                                                                 if (choose) choose(storedValue(value));
                                                             });
            slot.append(*picker);
        } else {
            // Keeping the widget spares it from being remade at each refresh, which happens on
            // many unrelated changes.
            picker->setSelection(selection, row->value);
        }
        // Stored after the comparison above, which needs the previous row.
        shown = *row;
        // Applied after both branches, so that a picker just made gets the state as well as one
        // that was kept.
        setSettingDisabled(*picker, disabled);
    }
};

// Rows live behind unique_ptr because the refresh callback holds references and pointers to them,
// which must stay valid while menus_ grows.
AISettingsView::MenuRow& AISettingsView::addMenuRow(SettingsGroup& group, const std::string& anchor) {
    menus_.push_back(std::make_unique<MenuRow>());
    group.add(menus_.back()->slot, anchor);
    return *menus_.back();
}

// The widgets are made first and the refresh callback is registered after them, because it
// captures nearly all of them.
AISettingsView::AISettingsView(WindowContext& window, SettingsRoot& root,
                               BrowserApplication& application)
    : SettingsPane(window, root), application_(application) {
    set_name("intelligence-pane");
    ClaudeAccount& claude = application.claudeAccount();

    auto& answers = group("answers in mirl");
    auto* features = Gtk::make_managed<SettingsSwitchRow>(
        "intelligence features", [this](bool on) { application_.setAIFeaturesEnabled(on); });
    answers.add(*features, "ai-features");
    struct Route {
        AIRoute route;
        const char* anchor;
    };
    // Provider, model and effort rows of each route, in that order; the refresh addresses them by
    // index 0, 1 and 2.
    std::vector<std::pair<AIRoute, std::array<MenuRow*, 3>>> routes;
    for (const Route& route :
         {Route{AIRoute::defaults, "default-ai-model"}, Route{AIRoute::quickSearch, "quick-search-model"},
          Route{AIRoute::sideChat, "side-chat-model"}}) {
        // The route's anchor goes on its provider row; the model and effort rows below get an
        // empty one.
        auto& provider = addMenuRow(answers, route.anchor);
        auto& model = addMenuRow(answers, "");
        auto& effort = addMenuRow(answers, "");
        routes.push_back({route.route, {&provider, &model, &effort}});
    }
    answers.addCaption(
        "quick search and side chat use your default unless you override them here. automatic prefers the "
        "on-device model on this computer, then ChatGPT. page summaries keep their own settings.");
    auto& engine = addMenuRow(answers, "ai-search-engine");
    answers.addCaption(
        "web tools send public search queries to this engine after your approval. site reading remains "
        "separate.");

    auto& summaries = group("page summaries");
    auto& summaryProvider = addMenuRow(summaries, "summaries");
    auto& summaryModel = addMenuRow(summaries, "");
    auto& summaryUnavailable = summaries.addCaption("");
    summaries.addCaption(
        "summarize the current page from side chat or the View menu. automatic uses the on-device model on "
        "this "
        "computer when available, otherwise Zadu through your ChatGPT connection. summary models are "
        "independent "
        "of the chat model.");

    auto& chatGPT = group("ChatGPT connection");
    chatGPT.rows().set_name("chatgpt-connection");
    chatGPTBlocks_.set_name("chatgpt-connections");
    chatGPT.add(chatGPTBlocks_);
    addChatGPT_ = Gtk::make_managed<Gtk::Button>("add ChatGPT account");
    addChatGPT_->set_halign(Gtk::Align::START);
    addChatGPT_->set_name("add-chatgpt-account");
    // Nothing is rebuilt here. The new account reaches the pane through the accounts' didChange
    // signal, connected at the end of the constructor.
    addChatGPT_->signal_clicked().connect([this] { application_.chatGPTAccounts().add(); });
    chatGPT.add(*addChatGPT_);
    chatGPT.addCaption(chatGPTAccountsNote);
    // The order must match the tasks array in the refresh callback, which pairs the two by index:
    // quick search, side chat, summary.
    std::array<MenuRow*, 3> assignments{&addMenuRow(chatGPT, "chatgpt-account-rules"),
                                        &addMenuRow(chatGPT, ""), &addMenuRow(chatGPT, "")};
    chatGPT.addCaption(chatGPTRulesNote);

    auto& claudeGroup = group("Claude connection");
    claude_ = Gtk::make_managed<ClaudeConnectionView>(claude);
    claudeGroup.add(*claude_, "claude-connection");

    auto& saved = group("saved chats");
    auto* password = Gtk::make_managed<SettingsSwitchRow>(
        "require password to use side chat",
        [this](bool on) { application_.setRequireSideChatPassword(on); });
    saved.add(*password, "side-chat-password");
    saved.addCaption(
        "unlock once with your password. side chat locks again when mirl quits, your computer sleeps, or you "
        "switch users.");
    auto* sync =
        Gtk::make_managed<SettingsSwitchRow>("sync chat transcripts across computers", [this](bool on) {
            writePreference(this->window(), [on](BrowserPreferences& p) { p.syncSideChats = on; });
        });
    saved.add(*sync, "saved-chats");
    saved.addCaption(
        "chats are encrypted on this computer with a key in the login keyring. file and image attachments "
        "stay on "
        "this computer. private chats are never saved.");
    auto& syncOff = saved.addCaption("turn on sync across computers to sync chats");

    // Runs long after the constructor has returned. The captured references name widgets, menu
    // rows and the account themselves, not locals, and routes is copied because the vector is a
    // local.
    onRefresh([this, features, routes, &engine, &summaries, &summaryProvider, &summaryModel,
               &summaryUnavailable, &chatGPT, assignments, &claudeGroup, &saved, password, sync, &syncOff,
               &claude] {
        const BrowserPreferences& p = this->window().preferences();
        const bool on = p.effectiveAiFeaturesEnabled();
        features->show(on);
        AIRouteContext context;
        context.claudeModels = claude.models.get();
        context.onDeviceReady = onDeviceReady();
        // Captured by value in the handlers below, since they run after this refresh has ended.
        // Each handler passes a change that is applied to the preferences.
        auto write = [this](std::function<void(BrowserPreferences&)> change) {
            writePreference(this->window(), change);
        };
        for (const auto& [route, rows] : routes) {
            // A plain copy that the three handlers can capture by value; the loop's binding ends
            // with the iteration.
            AIRoute which = route;
            AIRouteRows shown = aiRouteRows(p, which, context);
            rows[0]->show(
                shown.provider,
                [write, which](const std::optional<std::string>& v) {
                    write([&](BrowserPreferences& s) { chooseRouteProvider(s, which, v); });
                },
                !on);
            rows[1]->show(
                shown.model,
                [write, which](const std::optional<std::string>& v) {
                    // Readiness is asked again at the moment of choosing, as the value in context
                    // dates from the last refresh.
                    write([&](BrowserPreferences& s) { chooseRouteModel(s, which, v, onDeviceReady()); });
                },
                !on);
            rows[2]->show(
                shown.effort,
                [write, which](const std::optional<std::string>& v) {
                    write([&](BrowserPreferences& s) { chooseRouteEffort(s, which, v); });
                },
                !on);
        }
        engine.show(
            aiSearchEngineRow(p),
            [write](const std::optional<std::string>& v) {
                write([&](BrowserPreferences& s) {
                    // Unset clears the preference, so the engine is no longer an explicit choice.
                    s.aiSearchEngine = v ? searchEngineFromString(*v) : std::nullopt;
                });
            },
            !on);

        summaryProvider.show(summaryProviderRow(p), [write](const std::optional<std::string>& v) {
            write([&](BrowserPreferences& s) { chooseSummaryProvider(s, v); });
        });
        // The provider actually in effect, which decides the model choices and the reason shown
        // below. The Claude models are handed over just when it is Claude; otherwise the list is
        // empty.
        AIProvider summary = resolvedSummaryProvider(p, context.onDeviceReady);
        summaryModel.show(
            summaryModelRow(p,
                            summary == AIProvider::claude ? context.claudeModels : std::vector<ChatModel>{},
                            context.onDeviceReady),
            [write](const std::optional<std::string>& v) {
                write([&](BrowserPreferences& s) { s.summaryModelID = v; });
            });
        // With no reason the caption is hidden as well as emptied, so it takes no room.
        auto reason = unavailableMessage(summary);
        summaryUnavailable.set_text(reason.value_or(""));
        summaryUnavailable.set_visible(reason.has_value());
        // The group is disabled as a whole, which is why its two menus are shown without a
        // disabled flag of their own.
        setSettingDisabled(summaries, !on);

        const auto connections = syncChatGPTBlocks();
        const ChatGPTTask tasks[] = {ChatGPTTask::quickSearch, ChatGPTTask::sideChat, ChatGPTTask::summary};
        for (std::size_t i = 0; i < 3; ++i) {
            const ChatGPTTask task = tasks[i];
            assignments[i]->show(
                chatGPTAssignmentRow(p, task, connections),
                [write, task](const std::optional<std::string>& v) {
                    write([&](BrowserPreferences& s) { chooseChatGPTAssignment(s, task, v); });
                });
        }
        // Turning the features off hides these three sections, whereas the menus above merely
        // become disabled. The features switch itself stays usable, or there would be no way back.
        for (Gtk::Widget* section :
             {static_cast<Gtk::Widget*>(&chatGPT), static_cast<Gtk::Widget*>(&claudeGroup),
              static_cast<Gtk::Widget*>(&saved)})
            section->set_visible(on);
        password->show(p.effectiveRequireSideChatPassword());
        sync->show(p.syncSideChats.value_or(false));
        // The hint appears in just one case: chats are set to sync but sync itself is off. With
        // both on, or with the chats' switch off, it is hidden.
        syncOff.set_visible(p.syncSideChats.value_or(false) && !application_.cloudSync().enabled.get());
    });
    // Of Claude the menus show its models; of sync, whether it is on under the chats' switch.
    refreshOn(claude.models.changed());
    refreshOn(application.cloudSync().enabled.changed());
    // The connection is kept for the destructor to cut, because the callback uses this pane.
    changes_.push_back(application.chatGPTAccounts().didChange.connect([this] { refresh(); }));
}

// Reads all accounts into entries and compares their ids with shownChatGPT_. The widgets are
// remade when the ids differ, while the buttons' state is brought up to date on each call.
std::vector<ChatGPTConnectionEntry> AISettingsView::syncChatGPTBlocks() {
    ChatGPTAccounts& list = application_.chatGPTAccounts();
    const std::vector<ChatGPTAccount*> accounts = list.accounts();
    std::vector<ChatGPTConnectionEntry> entries;
    std::vector<std::string> ids;
    for (ChatGPTAccount* account : accounts) {
        // Connecting and disconnecting are folded into one flag, so the rules that read the
        // entries see a single busy state.
        entries.push_back({account->connectionID, account->email.get(), account->connected.get(),
                           account->connecting.get() || account->disconnecting.get(),
                           account->needsSignIn()});
        ids.push_back(account->connectionID);
    }
    // Order counts too: going from {a, b} to {b, a} remakes the blocks. A changed email or
    // connection state does not, so the existing views stay in place.
    if (ids != shownChatGPT_) {
        while (auto* child = chatGPTBlocks_.get_first_child()) chatGPTBlocks_.remove(*child);
        // The vector owns the views, not the boxes, so they are destroyed here, after their blocks
        // have been taken out. The buttons belong to those blocks, and their raw pointers must be
        // dropped as well.
        chatGPTViews_.clear();
        removeButtons_.clear();
        for (ChatGPTAccount* account : accounts) {
            auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
            chatGPTViews_.push_back(
                std::make_unique<ChatGPTConnectionView>(*account, [](const std::string& uri) {
                    try {
                        Gio::AppInfo::launch_default_for_uri(uri);
                    } catch (const Glib::Error&) {
                    }
                }));
            ChatGPTConnectionView& view = *chatGPTViews_.back();
            // Models are loaded when the view comes on screen, not when the pane is built.
            view.signal_map().connect([account] { account->loadModelsIfNeeded(); });
            block->append(view);
            auto* remove = Gtk::make_managed<Gtk::Button>("remove connection");
            remove->set_halign(Gtk::Align::START);
            remove->signal_clicked().connect([this, account] {
                // Copied before the removal, because the account must not be read once it has been
                // removed, yet the preferences still need its id.
                const std::string id = account->connectionID;
                // A refused removal leaves the preferences alone, so choices that point to this
                // connection survive.
                if (!application_.chatGPTAccounts().remove(*account)) return;
                writePreference(window(), [&](BrowserPreferences& p) { forgetChatGPTConnection(p, id); });
                refresh();
            });
            block->append(*remove);
            removeButtons_.push_back(remove);
            chatGPTBlocks_.append(*block);
        }
        shownChatGPT_ = ids;
    }
    // Buttons and entries share one index, as both follow the order of the accounts. This runs
    // even without a rebuild, since the answer depends on the state of the entries.
    for (std::size_t i = 0; i < removeButtons_.size(); ++i)
        removeButtons_[i]->set_visible(chatGPTConnectionRemovable(entries, i));
    addChatGPT_->set_sensitive(chatGPTAddEnabled(entries));
    return entries;
}

AISettingsView::~AISettingsView() {
    for (auto& change : changes_) change.disconnect();
}

}  // namespace mirl
