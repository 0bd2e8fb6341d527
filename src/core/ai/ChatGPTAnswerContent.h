#pragma once

// An answer's text as the answer views show it: cut into display blocks (headings, one-line list
// items, fenced code and paragraphs, each with the citations inside it), its half-written markup
// kept off screen while it streams, its blocks turned into styled runs, and its Markdown copy.
// Positions count Unicode scalars from the start of the answer. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ChatRecords.h"
#include "core/ai/ChatTurn.h"

namespace mirl::ChatGPTAnswerContent {

struct Line {
    std::string text;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t next = 0;
    bool operator==(const Line&) const = default;
};

struct Block {
    enum class Kind { heading, list, paragraph, code };
    struct Style {
        Kind kind = Kind::paragraph;
        // Headings: 1 to 6.
        int level = 0;
        // List items: "•" or the item's own number with its delimiter ("3.", "3)").
        std::string marker;
        bool operator==(const Style&) const = default;
    };
    Style style;
    // The block's source without its block markers, inline markup kept.
    std::string raw;
    std::int64_t start = 0;
    // Code blocks only: the opening fence's info text, possibly empty.
    std::optional<std::string> language;
    std::vector<ChatGPTCitation> citations;
    // The turn was still arriving when it was parsed.
    bool streaming = false;
    bool operator==(const Block&) const = default;
};

struct Fence {
    char marker = '`';
    std::size_t run = 0;
    std::string info;
    bool operator==(const Fence&) const = default;
};

// The lines of a text: n line feeds give n + 1 lines; a CR before a LF belongs to no line.
std::vector<Line> lines(std::string_view text);
// The opening code fence a line holds.
std::optional<Fence> codeFence(std::string_view line);
std::vector<Block> blocks(const ChatTurn& turn);

// Where a reading of the blocks can go on from: a line start outside any fence or paragraph, in
// bytes and scalars, with the number of blocks before it.
struct BlockScanPoint {
    std::size_t byte = 0;
    std::int64_t scalar = 0;
    std::size_t blocks = 0;
};
// The blocks of a turn whose text grows at its end, as `blocks` gives them, read at each step
// from the last line start outside any fence or paragraph rather than from the start.
class BlockReader {
public:
    const std::vector<Block>& blocks(const ChatTurn& turn);

private:
    // The text up to `resume_`, and the citations and state it was read with.
    std::string read_;
    std::vector<ChatGPTCitation> citations_;
    bool complete_ = false;
    bool streaming_ = false;
    BlockScanPoint resume_;
    std::vector<Block> blocks_;
};
// The answer as Markdown for the clipboard: usable citations become links ("[page]" for the
// chat's own page), code and everything else stays as written.
std::string copyText(const ChatTurn& turn);
// A citation link's short label: "page" for the chat's page, else the registrable domain of the
// host in lower case, "source" without host.
std::string citationLabel(std::string_view url);

// The longest prefix of a streaming text that ends before the first construct still open
// (emphasis, code span, link, an unfinished fence line).
std::string stablePrefix(std::string_view text);

// Where a reading of the stable prefix can go on from: a line start with nothing open before it,
// inside a code fence or not.
struct StableScanPoint {
    std::size_t at = 0;
    char fenceMarker = 0;
    std::size_t fenceRun = 0;
};
// The stable prefix of a text that grows at its end, as `stablePrefix` gives it, read at each
// step from the last line start that had nothing open before it rather than from the start.
class StablePrefixReader {
public:
    std::string prefix(std::string_view text);

private:
    // The text up to `resume_`, as it was read.
    std::string read_;
    StableScanPoint resume_;
};
// One piece of a streaming block repaired for display: a dangling delimiter run at the end and a
// half-written link address go, open emphasis and code spans are closed.
std::string balancedMarkup(std::string_view text);

// A run of a block's rich text.
struct InlineRun {
    std::string text;
    bool code = false;
    bool strong = false;
    bool emphasis = false;
    bool strikethrough = false;
    // A Markdown link of the answer, or a citation's URL (a citation run carries nothing else).
    std::optional<std::string> link;
    bool operator==(const InlineRun&) const = default;
};
// A text block's raw text with its inline Markdown (emphasis, code spans, links) read, line
// breaks and spaces kept, each usable citation replaced by a run of its label linking to it.
std::vector<InlineRun> inlineText(std::string_view text, std::int64_t start,
                                  const std::vector<ChatGPTCitation>& citations, bool streaming);
// Whether a block's text reads the same with `streaming` set as without: no piece of it needs a
// repair. A finished answer's blocks that read the same need not be built again.
bool streamingReadsTheSame(std::string_view text, std::int64_t start,
                           const std::vector<ChatGPTCitation>& citations);

}  // namespace mirl::ChatGPTAnswerContent
