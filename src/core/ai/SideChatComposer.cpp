/*
 * Derives what the side chat's composer shows and applies what its menus change. The first group
 * of functions turns plain facts into rows, menu states and offered tabs without touching any
 * state. The second group acts on the chat: attaching a tab, withdrawing permissions and choosing
 * a model. Model and effort choices are written to the preferences through ChatChoiceStore and
 * followed by scheduleSave(); a model change also reaches the current session unless it is
 * answering.
 */
#include "core/ai/SideChatComposer.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "core/ai/ChatSession.h"
#include "core/ai/SideChatState.h"
#include "core/base/GLibHandle.h"

namespace mirl {

std::string sideChatAttachmentDetail(const std::optional<std::string>& host, bool selection) {
    std::string detail = selection ? "selected text" : "attached tab";
    // A missing and an empty host are treated alike, so the separator is not left dangling.
    if (!host || host->empty()) return detail;
    std::string_view shown = *host;
    if (shown.starts_with("www.")) shown.remove_prefix(4);
    return detail + " \u00b7 " + std::string(shown);
}

std::string sideChatFileDetail(std::int64_t fileBytes) {
    // A negative size would become a huge number in the unsigned cast, so it counts as 0.
    // g_format_size returns a newly allocated string, which the handle holds while it is copied
    // into the result.
    GCharHandle size(g_format_size(static_cast<guint64>(std::max<std::int64_t>(fileBytes, 0))));
    return std::string("file \u00b7 ") + size.get();
}

std::vector<SideChatAttachmentItem> sideChatAttachmentItems(const SideChatAttachmentFacts& facts) {
    std::vector<SideChatAttachmentItem> items;
    if (facts.includePage) {
        SideChatAttachmentItem page;
        page.kind =
            facts.selection ? SideChatAttachmentItem::Kind::selection : SideChatAttachmentItem::Kind::page;
        // The row carries the page's id whether it stands for the whole page or the selection; the
        // kind tells the two apart.
        page.id = facts.page.id;
        page.title = facts.page.title;
        page.detail = sideChatAttachmentDetail(facts.page.host, facts.selection);
        page.icon = facts.selection ? MirlIcon::quote : MirlIcon::document;
        page.removeLabel = facts.selection ? "remove selection" : "remove attached page";
        page.removeHelp = facts.selection ? "use the page instead of the selection" : "remove page";
        page.previews = true;
        items.push_back(std::move(page));
    }
    // Tab rows keep the defaults for the rest: the document icon, no help text and no preview.
    for (const auto& tab : facts.tabs) {
        SideChatAttachmentItem row;
        row.kind = SideChatAttachmentItem::Kind::tab;
        row.id = tab.id;
        row.title = tab.title;
        row.detail = sideChatAttachmentDetail(tab.host, false);
        row.removeLabel = "remove " + tab.title;
        items.push_back(std::move(row));
    }
    for (const auto& document : facts.documents) {
        SideChatAttachmentItem row;
        row.kind = SideChatAttachmentItem::Kind::document;
        row.id = document.id;
        row.title = document.name;
        row.detail = sideChatFileDetail(document.fileBytes);
        row.removeLabel = "remove " + document.name;
        row.previews = true;
        items.push_back(std::move(row));
    }
    for (const auto& image : facts.images) {
        SideChatAttachmentItem row;
        row.kind = SideChatAttachmentItem::Kind::image;
        row.id = image.id;
        row.title = image.name;
        row.detail = "image";
        row.removeLabel = "remove " + image.name;
        items.push_back(std::move(row));
    }
    return items;
}

SideChatContextMenu sideChatContextMenu(const SideChatContextMenuFacts& facts) {
    SideChatContextMenu menu;
    menu.pageToggleTitle = facts.selection ? "include selected text" : "include this page";
    // Both facts are needed: a web page without an address cannot be included.
    menu.pageToggleEnabled = facts.webPage && facts.hasAddress;
    menu.attachTabEnabled = facts.attachedTabs < ChatQuestionLimits::attachedPages;
    // Attaching files is also held back during an import, since files still being imported may not
    // be in the count yet.
    menu.attachFilesEnabled = facts.files < ChatQuestionLimits::attachments && !facts.importingFiles;
    menu.pageReadReset = facts.allowsAllPageReads;
    menu.captureReset = facts.allowsAllCaptures;
    return menu;
}

std::vector<Uuid> sideChatAttachableTabs(const std::vector<SideChatTabCandidate>& tabs,
                                         const std::vector<Uuid>& attached) {
    std::vector<Uuid> offered;
    for (const auto& tab : tabs) {
        // The chat's own tab is left out because it is offered through the page toggle instead.
        if (!tab.webPage || !tab.hasAddress || tab.chatTab) continue;
        if (std::find(attached.begin(), attached.end(), tab.id) != attached.end()) continue;
        offered.push_back(tab.id);
    }
    return offered;
}

// Checks only the limit, not duplicates; sideChatAttachableTabs is what leaves out tabs that are
// already attached. On refusal the state is untouched.
bool attachSideChatTab(SideChatState& state, const Uuid& tabID) {
    std::vector<Uuid> ids = state.attachedTabIDs.get();
    if (ids.size() >= ChatQuestionLimits::attachedPages) return false;
    ids.push_back(tabID);
    // The list is copied, extended and assigned back whole rather than changed in place, so the
    // change passes through the property's assignment.
    state.attachedTabIDs = std::move(ids);
    return true;
}

// Withdraws the allowance of every tool along with the general one for page reads. The screenshot
// permission is separate and stays.
void resetSideChatWebPermissions(ChatSession& session) {
    session.allowedTools.clear();
    session.allowsAllPageReads = false;
}

// Both the single tool's entry and the general flag must go, or page reads would remain allowed
// through the other. Allowances for other tools stay.
void resetSideChatPageReadPermission(ChatSession& session) {
    session.allowedTools.erase("fetch_page");
    session.allowsAllPageReads = false;
}

void resetSideChatScreenshotPermission(ChatSession& session) { session.allowsAllCaptures = false; }

namespace {

// One preference change, written as a whole record so its change handling runs.
template <typename Change>
void writeSideChatChoice(const ChatChoiceStore& store, Change change) {
    // The record is read afresh for each change, so fields that the change does not touch are
    // written back with their current values.
    BrowserPreferences preferences = store.preferences();
    change(preferences);
    store.setPreferences(std::move(preferences));
}

}  // namespace

// Clears provider and model as two separate writes, so change handling runs once for each, then
// schedules a single save and resets the provider in the state.
void selectSideChatAutomaticModel(const ChatChoiceStore& store, SideChatState& state) {
    writeSideChatChoice(store, [](BrowserPreferences& p) { p.aiProvider.reset(); });
    writeSideChatChoice(store, [](BrowserPreferences& p) { p.sideChatModelID.reset(); });
    store.scheduleSave();
    state.resetProvider();
}

void changeSideChatModel(const ChatChoiceStore& store, SideChatState& state, AIProvider provider,
                         const std::string& modelID) {
    // The provider is selected through the state, and only the model id is written here. Both
    // happen before the check for a running answer, so the choice is kept even when the session's
    // overrides are left alone.
    state.selectProvider(provider);
    writeSideChatChoice(store, [&](BrowserPreferences& p) { p.sideChatModelID = modelID; });
    store.scheduleSave();
    ChatSession& session = state.session;
    // A running answer keeps the choices it started with.
    if (session.searching.get()) return;
    // Emitted by hand ahead of the assignments, so listeners are told before the overrides change.
    // The account override is dropped because it may belong to the provider used before.
    session.objectWillChange.emit();
    session.hasAccountOverride = false;
    session.accountOverride.reset();
    session.modelOverride = modelID;
    session.providerOverride = provider;
}

// An empty optional clears the stored effort. Unlike a model change, this does not touch the
// session.
void changeSideChatReasoningEffort(const ChatChoiceStore& store, const std::optional<std::string>& effort) {
    writeSideChatChoice(store, [&](BrowserPreferences& p) { p.sideChatReasoningEffort = effort; });
    store.scheduleSave();
}

// A draft of exactly the limit is still accepted. Bytes are not characters: "é" as a single code
// point counts as two, so accented text reaches the limit sooner than its length suggests.
bool sideChatDraftTooLong(std::string_view draft) { return draft.size() > ChatQuestionLimits::questionBytes; }

const char* sideChatDraftPlaceholder(bool hasTurns) {
    return hasTurns ? "ask a follow-up\u2026" : "ask anything\u2026";
}

}  // namespace mirl
