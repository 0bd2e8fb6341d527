/*
 * Turns the bytes of a server-sent event stream into a growing answer. Bytes gather into lines,
 * "data:" lines into an event, and a blank line hands the event's JSON to the code that changes
 * the text, phase, sources and citations. A finished response replaces the streamed text with the
 * text of its own output and closes the stream to further events. Feeding returns whether there is
 * something new to show, and the caller then takes a snapshot. Broken or oversized input throws.
 */
#include "core/ai/ChatGPTStream.h"

#include <algorithm>

#include "core/ai/ChatLinks.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

[[noreturn]] void streamInterrupted() { throw ChatGPTFailure::message(ChatGPTStream::interruptedMessage); }

// Counts Unicode scalars by skipping UTF-8 continuation bytes: "é" is the two bytes C3 A9 and
// counts as 1. Citation positions are in this unit, not in bytes.
std::int64_t streamScalars(std::string_view text) {
    std::int64_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// A missing key and a value that isn't an object both give null, so callers can look into
// unexpected JSON without testing its shape first. The pointer leads into `value` and lasts no
// longer than it does.
const JsonValue* streamMember(const JsonValue& value, std::string_view key) {
    return value.isObject() ? value.find(key) : nullptr;
}

const std::string* streamText(const JsonValue& value, std::string_view key) {
    const JsonValue* found = streamMember(value, key);
    return found && found->isString() ? &found->asString() : nullptr;
}

bool streamHasType(const JsonValue& value, std::string_view type) {
    const std::string* found = streamText(value, "type");
    return found && *found == type;
}

std::optional<std::int64_t> streamInteger(const JsonValue& value, std::string_view key) {
    const JsonValue* found = streamMember(value, key);
    if (!found || !found->isInteger()) return std::nullopt;
    // A number above the signed 64-bit range gives none here, before it is read as a signed one.
    if (found->isUnsigned() && found->asUnsigned() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return found->asInteger();
}

bool isSSEBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Trims both ends of the value, so spaces around a payload are lost. The result is a view into the
// line, not a copy.
std::string_view trimmedSSEValue(std::string_view value) {
    while (!value.empty() && isSSEBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && isSSEBlank(value.back())) value.remove_suffix(1);
    return value;
}

// The label of a source: its own title, else its host, else "source".
std::string streamSourceTitle(const JsonValue& object, const Url& url) {
    if (const std::string* title = streamText(object, "title")) return *title;
    if (url.host() && !url.host()->empty()) return *url.host();
    return "source";
}

// The citation of an annotation against a text of `length` scalars, none when it doesn't fit.
std::optional<ChatGPTCitation> streamCitation(const JsonValue& annotation, std::int64_t length,
                                              std::int64_t offset) {
    const std::string* address = streamText(annotation, "url");
    std::optional<Url> url = address ? publicWebURL(*address) : std::nullopt;
    if (!url) return std::nullopt;
    auto start = streamInteger(annotation, "start_index");
    auto end = streamInteger(annotation, "end_index");
    // The range is half-open and measured within the annotation's own text: it must hold at least
    // one scalar, and its end may equal `length`.
    if (!start || !end || *start < 0 || *start >= *end || *end > length) return std::nullopt;
    // The offset moves the range to its place in the whole answer. If the text starts at scalar 7,
    // a range of 0 to 3 becomes 7 to 10.
    return ChatGPTCitation{url->absoluteString(), streamSourceTitle(annotation, *url), *start + offset,
                           *end + offset, std::nullopt};
}

}  // namespace

// Decides both whether a finished response is accepted and whether an update counts as complete.
bool containsFunctionCall(const std::vector<JsonValue>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const JsonValue& item) { return streamHasType(item, "function_call"); });
}

// Takes one byte and does nothing visible until a newline ends the line. True means that the line
// completed an event worth a new update.
bool ChatGPTStream::feed(std::uint8_t byte) {
    if (byte != '\n') {
        pendingLine_.push_back(static_cast<char>(byte));
        // Tested while the line is still growing, so a stream without newlines can't fill memory.
        // A trailing "\r" counts towards the limit.
        if (pendingLine_.size() >= maxLineBytes) streamInterrupted();
        return false;
    }
    if (!pendingLine_.empty() && pendingLine_.back() == '\r') pendingLine_.pop_back();
    // Validated per line and not per byte, because a character's bytes arrive one at a time.
    if (!isValidUtf8(pendingLine_)) streamInterrupted();
    // The line's buffer stays for the next line rather than growing anew at each.
    const bool changed = handleLine(pendingLine_);
    // Emptied only now, since handleLine reads the line through a view into this buffer.
    pendingLine_.clear();
    return changed;
}

bool ChatGPTStream::handleLine(std::string_view line) {
    // Counts lines of every kind, comments and event names included, but not their line endings.
    totalBytes_ += line.size();
    if (totalBytes_ > maxTotalBytes) throw ChatGPTFailure::message(tooLargeMessage);
    if (line.empty()) {
        // A blank line with no data before it, as after a comment, ends no event.
        if (dataLines_.empty()) return false;
        // Several data lines form one payload, joined by newlines: "data: {" and "data: }" give a
        // "{" line and a "}" line.
        std::string joined = std::move(dataLines_.front());
        for (std::size_t i = 1; i < dataLines_.size(); ++i) {
            joined += '\n';
            joined += dataLines_[i];
        }
        // The event's state is reset before the event is handled, so the next one starts with no
        // lines and a zero count.
        dataLines_.clear();
        eventBytes_ = 0;
        // The end marker isn't JSON, so it is dropped before parsing. This also lets it follow a
        // finished answer, where any other event would throw.
        if (joined == "[DONE]") return false;
        return handleEvent(joined);
    }
    // Event names, ids, retry times and comments carry nothing the answer needs.
    if (!line.starts_with("data:")) return false;
    std::string_view value = trimmedSSEValue(line.substr(5));
    // Counts the trimmed values of the current event only. Reaching the limit exactly is still
    // accepted.
    eventBytes_ += value.size();
    if (eventBytes_ > maxEventBytes) streamInterrupted();
    dataLines_.emplace_back(value);
    return false;
}

bool ChatGPTStream::handleEvent(std::string_view json) {
    // Once an answer is stored nothing may change it, so a further event counts as a broken
    // stream.
    if (answer_) streamInterrupted();
    JsonValue event = parseJson(json);
    const std::string* typeText = streamText(event, "type");
    if (!typeText) streamInterrupted();
    const std::string type = *typeText;
    if (type == "response.web_search_call.in_progress" || type == "response.web_search_call.searching") {
        phase_ = AnswerPhase::searching;
        return true;
    }
    if (type == "response.web_search_call.completed") {
        phase_ = AnswerPhase::reading;
        return true;
    }
    // Other kinds of new item change nothing on screen; they are picked up when they are done.
    if (type == "response.output_item.added") {
        const JsonValue* item = streamMember(event, "item");
        if (!item || !streamHasType(*item, "web_search_call")) return false;
        phase_ = AnswerPhase::searching;
        return true;
    }
    if (type == "response.output_text.annotation.added") {
        const JsonValue* annotation = streamMember(event, "annotation");
        if (!annotation || !streamHasType(*annotation, "url_citation")) return false;
        return addCitation(*annotation);
    }
    if (type == "response.output_item.done") return finishItem(event);
    // The scalar count grows together with the text, because live citations are checked against
    // it. The phase turns to writing even when the event carries no delta text.
    if (type == "response.output_text.delta") {
        phase_ = AnswerPhase::writing;
        if (const std::string* delta = streamText(event, "delta")) {
            text_ += *delta;
            textScalars_ += streamScalars(*delta);
        }
        if (text_.size() >= maxTextBytes) streamInterrupted();
        return true;
    }
    if (type == "error" || type == "response.failed") {
        // The error object may sit in the event itself or inside its response, and the event's own
        // is preferred. The code may also stand directly on the event, which is the last place
        // tried.
        const JsonValue* error = streamMember(event, "error");
        if (!error || !error->isObject()) {
            const JsonValue* response = streamMember(event, "response");
            error = response ? streamMember(*response, "error") : nullptr;
            if (error && !error->isObject()) error = nullptr;
        }
        ChatGPTFailure::Remote remote;
        const std::string* code = error ? streamText(*error, "code") : nullptr;
        if (!code) code = streamText(event, "code");
        if (code) remote.code = *code;
        if (const std::string* param = error ? streamText(*error, "param") : nullptr) remote.param = *param;
        throw ChatGPTFailure::remote(remote);
    }
    if (type == "response.incomplete") streamInterrupted();
    if (type == "response.completed") return complete(event);
    // Event types not handled above are ignored rather than refused.
    return false;
}

bool ChatGPTStream::addCitation(const JsonValue& annotation) {
    // The source is listed even when the citation's range doesn't fit the text received so far.
    addLiveSource(annotation);
    // The offset is 0 because the range is checked against the whole streamed text. A citation
    // equal to one already held is skipped.
    if (auto found = streamCitation(annotation, textScalars_, 0))
        if (std::find(citations_.begin(), citations_.end(), *found) == citations_.end())
            citations_.push_back(std::move(*found));
    return true;
}

bool ChatGPTStream::finishItem(const JsonValue& event) {
    auto index = streamInteger(event, "output_index");
    const JsonValue* item = streamMember(event, "item");
    // The index comes from the stream and becomes a key below, so it has to lie between 0 and the
    // maximum.
    if (!index || *index < 0 || *index > maxOutputIndex || !item || !item->isObject()) streamInterrupted();
    // Kept in case the final response lists no output. A second item with the same index replaces
    // the first.
    finishedOutput_[*index] = *item;
    if (!streamHasType(*item, "web_search_call")) return false;
    const JsonValue* action = streamMember(*item, "action");
    if (!action || !action->isObject()) return false;
    // Cleared first, so a search that names no query doesn't go on showing the previous one.
    searchQuery_.reset();
    if (const std::string* query = streamText(*action, "query")) {
        searchQuery_ = *query;
    } else if (const JsonValue* queries = streamMember(*action, "queries");
               queries && queries->isArray() && !queries->asArray().empty()) {
        // Only the first of several queries is shown, and only when all of them are strings; one
        // other value leaves the query unset.
        bool allText = true;
        for (const auto& q : queries->asArray()) allText = allText && q.isString();
        if (allText) searchQuery_ = queries->asArray().front().asString();
    }
    if (const JsonValue* sources = streamMember(*action, "sources"); sources && sources->isArray())
        for (const auto& source : sources->asArray()) addLiveSource(source);
    // For an opened page the address is on the action itself, not in a list of sources.
    if (streamHasType(*action, "open_page")) addLiveSource(*action);
    phase_ = AnswerPhase::reading;
    return true;
}

// Builds the final answer from the response's output. Nothing is stored until every check has
// passed, so a refused response leaves the streamed text and phase as they were.
bool ChatGPTStream::complete(const JsonValue& event) {
    const JsonValue* response = streamMember(event, "response");
    const std::string* status = response ? streamText(*response, "status") : nullptr;
    const JsonValue* output = response ? streamMember(*response, "output") : nullptr;
    if (!status || *status != "completed" || !output || !output->isArray()) streamInterrupted();
    std::vector<JsonValue> items;
    for (const auto& item : output->asArray()) {
        if (!item.isObject()) streamInterrupted();
        items.push_back(item);
    }
    // An empty output list falls back on the items collected while streaming.
    if (items.empty())
        for (const auto& finished : finishedOutput_) items.push_back(finished.second);

    ChatGPTAnswer answer;
    std::int64_t answerScalars = 0;
    for (const auto& item : items) {
        const std::string* role = streamText(item, "role");
        if (!streamHasType(item, "message") || !role || *role != "assistant") continue;
        const JsonValue* content = streamMember(item, "content");
        if (!content || !content->isArray()) continue;
        for (const auto& part : content->asArray()) {
            const std::string* partText = streamText(part, "text");
            if (!streamHasType(part, "output_text") || !partText) continue;
            // Parts are separated by a blank line, which adds 2 scalars. After "Hello" the next
            // part starts at 5 + 2 = 7, and its citations are moved by 7. Empty text before a part
            // adds no separator.
            if (!answer.text.empty()) {
                answer.text += "\n\n";
                answerScalars += 2;
            }
            const std::int64_t length = streamScalars(*partText);
            if (const JsonValue* annotations = streamMember(part, "annotations");
                annotations && annotations->isArray())
                for (const auto& annotation : annotations->asArray()) {
                    if (!streamHasType(annotation, "url_citation")) continue;
                    if (auto found = streamCitation(annotation, length, answerScalars))
                        answer.citations.push_back(std::move(*found));
                }
            // Appended after the citations are read, since until then `answerScalars` is the
            // position where this part begins.
            answer.text += *partText;
            answerScalars += length;
        }
    }
    // Without permission for function calls the response needs text and must hold no call. With
    // it, either text or a call is enough. A response with neither is refused in both cases.
    const bool calls = containsFunctionCall(items);
    const bool accepted =
        (!answer.text.empty() || (allowsFunctionCalls_ && calls)) && (!calls || allowsFunctionCalls_);
    if (!accepted) throw ChatGPTFailure::message(noWebAnswerMessage);
    // The final text takes the place of the joined deltas, so that the text shown and the final
    // citations' positions agree.
    text_ = answer.text;
    textScalars_ = answerScalars;
    answer.output = std::move(items);
    answer_ = std::move(answer);
    phase_ = AnswerPhase::complete;
    return true;
}

void ChatGPTStream::addLiveSource(const JsonValue& object) {
    const std::string* address = streamText(object, "url");
    std::optional<Url> url = address ? publicWebURL(*address) : std::nullopt;
    // Beyond the limit new sources are dropped without an error, and the ones already listed stay.
    if (!url || liveSources_.size() >= maxLiveSources) return;
    // Compared by the address as the parsed URL writes it. The first entry wins, so a later title
    // for the same address is ignored.
    for (const auto& source : liveSources_)
        if (source.url == url->absoluteString()) return;
    liveSources_.push_back(
        {url->absoluteString(), characterPrefix(streamSourceTitle(object, *url), maxSourceTitleCharacters)});
}

// A snapshot that changes no state, so it can be taken after any byte.
ChatGPTStreamUpdate ChatGPTStream::update() const {
    ChatGPTStreamUpdate update;
    update.text = text_;
    // The finished answer's own citations replace the live ones, even when it has none.
    update.citations = answer_ ? answer_->citations : citations_;
    update.sources = liveSources_;
    update.phase = phase_;
    update.query = searchQuery_;
    // An answer whose output holds a function call isn't reported as complete, although its phase
    // is already `complete`.
    update.complete = answer_ && !containsFunctionCall(answer_->output);
    if (answer_) {
        try {
            update.outputJSON = writeJson(JsonValue::array(answer_->output));
        } catch (const JsonError&) {
            // An output that can't be written again gives no JSON; the update still counts.
        }
    }
    return update;
}

}  // namespace mirl
