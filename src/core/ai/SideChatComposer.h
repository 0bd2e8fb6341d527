#pragma once

// What the side chat's composer shows and what its menus change: the attachment rows, the
// add-context menu, the tabs it offers, the model menu's choices and the question's length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatModelChoice.h"
#include "core/ai/ChatRecords.h"
#include "core/base/Uuid.h"
#include "core/icons/MirlIcon.h"

namespace mirl {

class ChatSession;
class SideChatState;

// "attached tab" or "selected text", then " · " and the page's host without a leading "www.".
std::string sideChatAttachmentDetail(const std::optional<std::string>& host, bool selection);
// "file · " and the size as the desktop writes file sizes.
std::string sideChatFileDetail(std::int64_t fileBytes);

// A tab as an attachment row shows it.
struct SideChatAttachedTab {
    Uuid id;
    std::string title;
    std::optional<std::string> host;
};

struct SideChatAttachmentFacts {
    bool includePage = false;
    bool selection = false;
    SideChatAttachedTab page;
    std::vector<SideChatAttachedTab> tabs;
    std::vector<ChatDocumentAttachment> documents;
    std::vector<ChatImageAttachment> images;
};

// One row of the composer's attachment list; what removing or previewing it does goes by kind.
struct SideChatAttachmentItem {
    enum class Kind { page, selection, tab, document, image };
    Kind kind = Kind::page;
    // The tab's, file's or image's id; the chat's own tab for the page rows.
    Uuid id;
    std::string title;
    std::string detail;
    MirlIcon icon = MirlIcon::document;
    std::string removeLabel;
    std::optional<std::string> removeHelp;
    // The page rows review what would be shared; a file shows its text.
    bool previews = false;
};
// The page (or its selection), the attached tabs, the files and the images, in that order.
std::vector<SideChatAttachmentItem> sideChatAttachmentItems(const SideChatAttachmentFacts& facts);

struct SideChatContextMenuFacts {
    bool webPage = false;
    bool hasAddress = false;
    bool selection = false;
    std::size_t attachedTabs = 0;
    std::size_t files = 0;
    bool importingFiles = false;
    bool allowsAllPageReads = false;
    bool allowsAllCaptures = false;
};
struct SideChatContextMenu {
    std::string pageToggleTitle;
    bool pageToggleEnabled = false;
    bool attachTabEnabled = false;
    bool attachFilesEnabled = false;
    bool pageReadReset = false;
    bool captureReset = false;
};
inline constexpr const char* sideChatContextHelp =
    "attach tabs or up to 4 files \u00b7 images, PDFs and text \u00b7 10 MB each, 20 MB total";
// What a composer that takes only files says of them.
inline constexpr const char* chatFilesHelp =
    "attach up to 4 files \u00b7 images, PDFs and text \u00b7 10 MB each, 20 MB total";
SideChatContextMenu sideChatContextMenu(const SideChatContextMenuFacts& facts);

// A tab of the window as "attach another tab" weighs it.
struct SideChatTabCandidate {
    Uuid id;
    bool webPage = false;
    bool hasAddress = false;
    bool chatTab = false;
};
// The web tabs with an address other than the chat's own and those already attached, in order.
std::vector<Uuid> sideChatAttachableTabs(const std::vector<SideChatTabCandidate>& tabs,
                                         const std::vector<Uuid>& attached);
// Appends the tab unless five are attached already; false when it refused.
bool attachSideChatTab(SideChatState& state, const Uuid& tabID);

// The resets of the chat's "allow for this chat" answers; refusals stay.
void resetSideChatWebPermissions(ChatSession& session);
void resetSideChatPageReadPermission(ChatSession& session);
void resetSideChatScreenshotPermission(ChatSession& session);

// The model menu of a side chat: its choices are the side chat's preferences.
void selectSideChatAutomaticModel(const ChatChoiceStore& store, SideChatState& state);
void changeSideChatModel(const ChatChoiceStore& store, SideChatState& state, AIProvider provider,
                         const std::string& modelID);
void changeSideChatReasoningEffort(const ChatChoiceStore& store, const std::optional<std::string>& effort);

// More than a question may hold (counted in UTF-8 bytes).
bool sideChatDraftTooLong(std::string_view draft);
const char* sideChatDraftPlaceholder(bool hasTurns);

}  // namespace mirl
