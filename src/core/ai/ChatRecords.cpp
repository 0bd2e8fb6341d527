/*
 * Turns the chat records into JSON objects and back. Each record type has one field list, a
 * generic lambda that writeFields and readFields both run, so the two directions share the same
 * keys and order. Records with a url of their own get a further check after reading: an address
 * that is not absolute fails the read.
 */
#include "core/ai/ChatRecords.h"

#include "core/base/EnumText.h"
#include "core/base/Json.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// toString, and through it toJson, and fromJson take their texts from this one table, so a new
// phase needs a row here. These strings are stored, so changing one alters what earlier records
// are matched against.
const EnumText<AnswerPhase> phaseTexts[] = {
    {AnswerPhase::connecting, "connecting"},
    {AnswerPhase::searching, "searching"},
    {AnswerPhase::awaitingPermission, "awaitingPermission"},
    {AnswerPhase::reading, "reading"},
    {AnswerPhase::writing, "writing"},
    {AnswerPhase::complete, "complete"},
};

// Addresses are kept as their text; one that is no absolute address makes the record unreadable.
void requireAddress(const JsonIn& in, const std::string& address) {
    // An address that parses but carries no scheme is refused too, so the second test is not
    // covered by the first.
    auto url = Url::parse(address);
    // The failure is raised on the "url" member rather than on the whole object, so the error
    // points at the field at fault.
    if (!url || !url->scheme()) in.member("url").failCorrupt("is not an absolute address");
}

// Both parameters are auto&, so the same list takes a const record when writing and a mutable one
// when reading. The quoted names are the stored keys: renaming one changes the format, while
// renaming the C++ member does not.
constexpr auto citationFields = [](auto& field, auto& value) {
    field("url", value.url);
    field("title", value.title);
    field("start", value.start);
    field("end", value.end);
    field("pageContextID", value.pageContextID);
};

constexpr auto sourceFields = [](auto& field, auto& value) {
    field("url", value.url);
    field("title", value.title);
};

constexpr auto contextFields = [](auto& field, auto& value) {
    field("id", value.id);
    field("tabID", value.tabID);
    field("profileID", value.profileID);
    field("navigationID", value.navigationID);
    field("url", value.url);
    field("title", value.title);
    field("capturedAt", value.capturedAt);
    field("text", value.text);
    field("selection", value.selection);
    field("truncated", value.truncated);
    field("hash", value.hash);
    field("coverage", value.coverage);
    field("contentKind", value.contentKind);
};

constexpr auto targetFields = [](auto& field, auto& value) {
    field("tabID", value.tabID);
    field("profileID", value.profileID);
    field("navigationID", value.navigationID);
    field("url", value.url);
};

// A capture has no url of its own. Its address sits inside target, which is why its fromJson makes
// no requireAddress call.
constexpr auto captureFields = [](auto& field, auto& value) {
    field("id", value.id);
    field("target", value.target);
    field("title", value.title);
    field("capturedAt", value.capturedAt);
    field("jpeg", value.jpeg);
    field("width", value.width);
    field("height", value.height);
};

constexpr auto imageFields = [](auto& field, auto& value) {
    field("id", value.id);
    field("name", value.name);
    field("jpeg", value.jpeg);
    field("sourceByteCount", value.sourceByteCount);
};

constexpr auto documentFields = [](auto& field, auto& value) {
    field("id", value.id);
    field("name", value.name);
    field("text", value.text);
    field("fileBytes", value.fileBytes);
};

}  // namespace

const char* toString(AnswerPhase phase) { return enumToText(phaseTexts, phase); }
void toJson(JsonWriter& out, AnswerPhase value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, AnswerPhase& out) { fromJsonEnum(in, phaseTexts, out); }

void toJson(JsonWriter& out, const ChatGPTCitation& value) { writeFields(out, value, citationFields); }
void fromJson(const JsonIn& in, ChatGPTCitation& out) {
    // The fields must be read first, as requireAddress tests the text that has just landed in
    // out.url. When the check fails, out already holds the values read.
    readFields(in, out, citationFields);
    requireAddress(in, out.url);
}
void toJson(JsonWriter& out, const LiveSearchSource& value) { writeFields(out, value, sourceFields); }
void fromJson(const JsonIn& in, LiveSearchSource& out) {
    readFields(in, out, sourceFields);
    requireAddress(in, out.url);
}
void toJson(JsonWriter& out, const TabChatContext& value) { writeFields(out, value, contextFields); }
void fromJson(const JsonIn& in, TabChatContext& out) {
    readFields(in, out, contextFields);
    requireAddress(in, out.url);
}
void toJson(JsonWriter& out, const TabChatTarget& value) { writeFields(out, value, targetFields); }
void fromJson(const JsonIn& in, TabChatTarget& out) {
    readFields(in, out, targetFields);
    requireAddress(in, out.url);
}
void toJson(JsonWriter& out, const TabChatCapture& value) { writeFields(out, value, captureFields); }
void fromJson(const JsonIn& in, TabChatCapture& out) { readFields(in, out, captureFields); }
void toJson(JsonWriter& out, const ChatImageAttachment& value) { writeFields(out, value, imageFields); }
void fromJson(const JsonIn& in, ChatImageAttachment& out) { readFields(in, out, imageFields); }
void toJson(JsonWriter& out, const ChatDocumentAttachment& value) { writeFields(out, value, documentFields); }
void fromJson(const JsonIn& in, ChatDocumentAttachment& out) { readFields(in, out, documentFields); }

}  // namespace mirl
