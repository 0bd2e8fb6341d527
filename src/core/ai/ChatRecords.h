#pragma once

// The records a chat turn carries: citations and sources of an answer, the page context and
// screenshot sent with a question, and attached files. Each is stored as a JSON object whose
// keys are its field names, optional fields left out when absent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// How far an answer has come.
enum class AnswerPhase { connecting, searching, awaitingPermission, reading, writing, complete };

const char* toString(AnswerPhase phase);
void toJson(JsonWriter& out, AnswerPhase value);
void fromJson(const JsonIn& in, AnswerPhase& out);

// A cited range of an answer's text.
struct ChatGPTCitation {
    std::string url;
    std::string title;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<Uuid> pageContextID;

    bool operator==(const ChatGPTCitation&) const = default;
};

// A source chip shown while and after answering.
struct LiveSearchSource {
    std::string url;
    std::string title;

    bool operator==(const LiveSearchSource&) const = default;
};

// A page's text captured for the chat.
struct TabChatContext {
    Uuid id;
    Uuid tabID;
    Uuid profileID;
    Uuid navigationID;
    std::string url;
    std::string title;
    Date capturedAt;
    std::string text;
    // The user's selected text; `text` then holds the excerpt around it.
    std::optional<std::string> selection;
    bool truncated = false;
    std::string hash;
    std::optional<std::string> coverage;
    std::optional<std::string> contentKind;

    bool operator==(const TabChatContext&) const = default;
};

// The page a screenshot is taken of.
struct TabChatTarget {
    Uuid tabID;
    Uuid profileID;
    Uuid navigationID;
    std::string url;

    bool operator==(const TabChatTarget&) const = default;
};

// One screenshot of a tab's visible viewport.
struct TabChatCapture {
    Uuid id;
    TabChatTarget target;
    std::string title;
    Date capturedAt;
    Bytes jpeg;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const TabChatCapture&) const = default;
};

struct ChatImageAttachment {
    Uuid id;
    std::string name;
    Bytes jpeg;
    // The size of the file the image came from, when known.
    std::optional<std::int64_t> sourceByteCount;

    bool operator==(const ChatImageAttachment&) const = default;
};

struct ChatDocumentAttachment {
    Uuid id;
    std::string name;
    // The text extracted from the file.
    std::string text;
    std::int64_t fileBytes = 0;

    bool operator==(const ChatDocumentAttachment&) const = default;
};

// A web source found for an answer.
struct WebSearchResult {
    std::string url;
    std::string title;
    std::string excerpt;
    // Whether `excerpt` is the page's own text rather than the search engine's snippet.
    bool contentFetched = false;

    bool operator==(const WebSearchResult&) const = default;
};

// Approvals a chat asks of the user, and the one answer that serves them all.
struct ChatToolRequest {
    Uuid id;
    // "search_web" or "fetch_page".
    std::string kind;
    // The query or the address, as the user is shown it.
    std::string value;

    bool operator==(const ChatToolRequest&) const = default;
};

struct PageReadRequest {
    Uuid id;
    std::vector<WebSearchResult> sources;

    bool operator==(const PageReadRequest&) const = default;
};

struct PageCaptureRequest {
    Uuid id;
    TabChatCapture capture;
    // The model's explanation of what it needs to see.
    std::string reason;

    bool operator==(const PageCaptureRequest&) const = default;
};

enum class PageReadDecision { allow, allowAll, deny };

void toJson(JsonWriter& out, const ChatGPTCitation& value);
void fromJson(const JsonIn& in, ChatGPTCitation& out);
void toJson(JsonWriter& out, const LiveSearchSource& value);
void fromJson(const JsonIn& in, LiveSearchSource& out);
void toJson(JsonWriter& out, const TabChatContext& value);
void fromJson(const JsonIn& in, TabChatContext& out);
void toJson(JsonWriter& out, const TabChatTarget& value);
void fromJson(const JsonIn& in, TabChatTarget& out);
void toJson(JsonWriter& out, const TabChatCapture& value);
void fromJson(const JsonIn& in, TabChatCapture& out);
void toJson(JsonWriter& out, const ChatImageAttachment& value);
void fromJson(const JsonIn& in, ChatImageAttachment& out);
void toJson(JsonWriter& out, const ChatDocumentAttachment& value);
void fromJson(const JsonIn& in, ChatDocumentAttachment& out);

}  // namespace mirl
