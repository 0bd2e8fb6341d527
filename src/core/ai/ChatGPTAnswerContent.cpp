/*
 * Turns the Markdown of an answer, often while it is still arriving, into blocks, styled inline
 * runs and copyable text. readBlocks cuts the text line by line; inlineText splits a block's text
 * at its citations and sends the pieces between them through cmark. For growing text, stableEnd
 * finds the part before any open markup, and balancedMarkup repairs what is half there.
 * BlockReader and StablePrefixReader remember the text up to a restart point and go on from it
 * while the text only grows. Block and citation positions count Unicode scalars, not bytes; the
 * streaming scans count grapheme clusters.
 */
#include "core/ai/ChatGPTAnswerContent.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>

#include "core/ai/ChatLinks.h"
#include "core/ai/MarkdownLibrary.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/sites/PublicSuffix.h"

namespace mirl::ChatGPTAnswerContent {

namespace {

// Decodes UTF-8 so that an index into the result is a position as blocks and citations count it.
// nextScalar moves i past what it returns, which drives the loop.
std::u32string scalarsOf(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) out.push_back(nextScalar(text, i));
    return out;
}

std::string utf8Of(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) appendUtf8(out, c);
    return out;
}

// Space, tab and the other space separators; never a line break.
bool isHorizontalSpace(char32_t c) { return c == ' ' || c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// The result is a view into the same characters, so the text passed in must outlive it.
std::u32string_view trimmedHorizontal(std::u32string_view text) {
    while (!text.empty() && isHorizontalSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isHorizontalSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A scalar that joins the character before it (a combining mark, a joiner): a marker followed by
// one is no marker.
bool extendsCharacter(char32_t c) {
    // No combining mark or joiner lies below U+0300, so plain Latin text skips the ICU lookup. A
    // "*" followed by U+0301 forms one cluster with it and is not read as a marker.
    if (c < 0x300) return false;
    const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// The marker scalar `c` at `i` of `text`, standing as a character of its own.
bool markerAt(std::u32string_view text, std::size_t i, char32_t c) {
    return i < text.size() && text[i] == c && !(i + 1 < text.size() && extendsCharacter(text[i + 1]));
}

struct ScalarLine {
    // Scalar offsets: start and end bound the line without its break, next is where the following
    // line begins.
    std::int64_t start, end, next;
};

// For "a\r\nb" this gives {0, 1, 3} and {3, 4, 4}: the CR is cut from end but still counted in
// next. An empty text yields one empty line, {0, 0, 0}.
std::vector<ScalarLine> scalarLines(std::u32string_view scalars) {
    std::vector<ScalarLine> out;
    const auto length = static_cast<std::int64_t>(scalars.size());
    std::int64_t at = 0;
    while (true) {
        std::size_t feed = scalars.find(U'\n', static_cast<std::size_t>(at));
        const std::int64_t count =
            (feed == std::u32string_view::npos ? length : static_cast<std::int64_t>(feed)) - at;
        std::int64_t end = at + count;
        if (count > 0 && scalars[static_cast<std::size_t>(end - 1)] == U'\r') --end;
        // Without a line feed, at + count + 1 lies one past the text, so the last line's next is
        // held to length.
        const std::int64_t next = std::min(at + count + 1, length);
        out.push_back({at, end, next});
        if (feed == std::u32string_view::npos) break;
        at = next;
        // A text ending with a line feed still has its empty last line.
        if (at == length) {
            out.push_back({at, at, at});
            break;
        }
    }
    return out;
}

// Reads a line as the opening of a code fence, or gives none. Three spaces, "```" and "swift" give
// the marker "`", run 3 and info "swift"; with a fourth space in front it is no fence.
std::optional<Fence> fenceOf(std::u32string_view line) {
    std::size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == U' ') ++spaces;
    if (spaces >= 4 || spaces == line.size()) return std::nullopt;
    const char32_t marker = line[spaces];
    if (marker != U'`' && marker != U'~') return std::nullopt;
    std::size_t run = 0;
    while (markerAt(line, spaces + run, marker)) ++run;
    if (run < 3) return std::nullopt;
    std::u32string_view info = trimmedHorizontal(line.substr(spaces + run));
    // Another backtick later in the line means inline code such as ```x```, not a fence. Tilde
    // fences have no such limit.
    if (marker == U'`' && info.find(U'`') != std::u32string_view::npos) return std::nullopt;
    return Fence{static_cast<char>(marker), run, characterPrefix(utf8Of(info), 40)};
}

// The turn's citations by start, to find those of a block without walking them all.
struct CitationIndex {
    // A reference, so the index must not outlive the turn. byStart holds indexes into its
    // citations, not copies.
    const ChatTurn& turn;
    std::vector<std::size_t> byStart;

    explicit CitationIndex(const ChatTurn& turn) : turn(turn), byStart(turn.citations.size()) {
        for (std::size_t i = 0; i < byStart.size(); ++i) byStart[i] = i;
        std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) {
            return turn.citations[a].start < turn.citations[b].start;
        });
    }

    // Those with lo <= start and end <= hi, in the turn's order.
    std::vector<ChatGPTCitation> within(std::int64_t lo, std::int64_t hi) const {
        // Binary search finds the first citation starting at or after lo, and the walk ends at the
        // first start past hi. With citations 0–4, 6–9 and 8–20 and a block from 5 to 12, it
        // begins at the second, keeps it, and leaves out the third because that ends past 12.
        auto first =
            std::lower_bound(byStart.begin(), byStart.end(), lo,
                             [&](std::size_t i, std::int64_t at) { return turn.citations[i].start < at; });
        std::vector<std::size_t> found;
        for (auto it = first; it != byStart.end() && turn.citations[*it].start <= hi; ++it)
            if (turn.citations[*it].end <= hi) found.push_back(*it);
        // Sorting the indexes brings back the turn's order, which the walk by start lost.
        std::sort(found.begin(), found.end());
        std::vector<ChatGPTCitation> out;
        out.reserve(found.size());
        for (std::size_t i : found) out.push_back(turn.citations[i]);
        return out;
    }
};

// The length of a list marker with its one space at the start of a line ("- ", "12. "), or 0.
std::size_t listMarkerLength(std::u32string_view line) {
    if (line.size() >= 2 && (line[0] == U'-' || line[0] == U'*' || line[0] == U'+') && line[1] == U' ')
        return 2;
    // For "12. x" digits is 2 and the result 4. "12." alone gives 0, since the space has to be
    // there; the length test also guards the reads of line[digits] and line[digits + 1].
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= U'0' && line[digits] <= U'9') ++digits;
    if (digits == 0 || digits + 1 >= line.size()) return 0;
    if ((line[digits] == U'.' || line[digits] == U')') && line[digits + 1] == U' ') return digits + 2;
    return 0;
}

// ---- characters, for the streaming repairs ----

struct Characters {
    // A view, so the text given to charactersOf must outlive this value.
    std::string_view text;
    // Byte offsets: character i is [bounds[i], bounds[i + 1]).
    std::vector<std::size_t> bounds;

    // bounds starts with 0 and so holds one entry more than there are characters; an empty text
    // has size 0.
    std::size_t size() const { return bounds.size() - 1; }
    std::string_view at(std::size_t i) const { return text.substr(bounds[i], bounds[i + 1] - bounds[i]); }
    // Matches only a character of exactly one byte, so a "*" carrying a combining mark is not
    // taken for a delimiter.
    bool is(std::size_t i, char c) const { return bounds[i + 1] - bounds[i] == 1 && text[bounds[i]] == c; }
    // A cluster can be long, but its first scalar takes at most four bytes, so no more than those
    // are decoded. A later scalar cut in two by this goes unused.
    char32_t first(std::size_t i) const {
        auto scalars = scalarsOf(at(i).substr(0, std::min<std::size_t>(4, at(i).size())));
        return scalars.empty() ? 0 : scalars.front();
    }
    bool isLetter(std::size_t i) const { return u_hasBinaryProperty(first(i), UCHAR_ALPHABETIC); }
    bool isWhiteSpace(std::size_t i) const { return u_hasBinaryProperty(first(i), UCHAR_WHITE_SPACE); }
    std::string prefix(std::size_t count) const { return std::string(text.substr(0, bounds[count])); }
};

Characters charactersOf(std::string_view text) {
    Characters out{text, {0}};
    if (isAscii(text)) {
        // ASCII clusters are single bytes, except CR LF.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.bounds.push_back(i + 1);
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Opened as UTF-8, the UText makes the iterator report byte offsets, which is what bounds
    // holds.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        utext_close(utext);
        // Without a break iterator each byte counts as a character, so the bounds still cover the
        // whole text.
        for (std::size_t i = 1; i <= text.size(); ++i) out.bounds.push_back(i);
        return out;
    }
    breaks->setText(utext, status);
    for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next())
        out.bounds.push_back(static_cast<std::size_t>(at));
    utext_close(utext);
    if (out.bounds.back() != text.size()) out.bounds.push_back(text.size());
    return out;
}

// stableEnd passes true and so holds back an open "~~" as well; balancedMarkup passes false and
// leaves tildes alone.
bool isDelimiter(const Characters& chars, std::size_t i, bool withTilde) {
    return chars.is(i, '`') || chars.is(i, '*') || chars.is(i, '_') || (withTilde && chars.is(i, '~'));
}

// ---- inline Markdown ----

struct Marked {
    // The styles in force at one place of the parsed tree; link holds the address when inside a
    // link.
    bool code = false, strong = false, emphasis = false, strikethrough = false;
    std::optional<std::string> link;
};

// Empty text adds nothing, and text with the same marks as the last run joins it: "a", a line
// break and "b" from three nodes become one run.
void appendRun(std::vector<InlineRun>& out, std::string text, const Marked& marks) {
    if (text.empty()) return;
    InlineRun run{std::move(text), marks.code, marks.strong, marks.emphasis, marks.strikethrough, marks.link};
    if (!out.empty()) {
        InlineRun& last = out.back();
        if (last.code == run.code && last.strong == run.strong && last.emphasis == run.emphasis &&
            last.strikethrough == run.strikethrough && last.link == run.link) {
            last.text += run.text;
            return;
        }
    }
    out.push_back(std::move(run));
}

// The parser, or none (said once) when its module is missing: answers then show as plain text.
const MarkdownLibrary* markdownLibrary() {
    // The initializer runs once, so a failed lookup is not repeated and null is returned from then
    // on.
    static const MarkdownLibrary* library = []() -> const MarkdownLibrary* {
        try {
            return &featureModule<MarkdownLibrary>("markdown", "the rich text of answers");
        } catch (const FeatureUnavailable& missing) {
            std::cerr << "mirl: " << missing.what() << "\n";
            return nullptr;
        }
    }();
    return library;
}

cmark_syntax_extension* strikethroughExtension(const MarkdownLibrary& md) {
    // The name can be found only after registration, so the order matters. The result is kept for
    // later calls, null included. renderMarkdown calls this while holding its parser lock.
    static cmark_syntax_extension* extension = [&] {
        md.cmark_gfm_core_extensions_ensure_registered();
        return md.cmark_find_syntax_extension("strikethrough");
    }();
    return extension;
}

// Walks the tree depth first and writes its leaves as runs. marks is a copy, so what a strong or
// link node sets reaches its children but not its siblings.
void renderNode(const MarkdownLibrary& md, cmark_node* node, Marked marks, std::vector<InlineRun>& out) {
    const char* type = md.cmark_node_get_type_string(node);
    const std::string_view kind = type ? type : "";
    switch (md.cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            // Inline HTML comes out as the characters it was written with, and a null literal
            // counts as empty.
            appendRun(out, md.cmark_node_get_literal(node) ? md.cmark_node_get_literal(node) : "", marks);
            return;
        case CMARK_NODE_CODE: {
            Marked code = marks;
            code.code = true;
            appendRun(out, md.cmark_node_get_literal(node) ? md.cmark_node_get_literal(node) : "", code);
            return;
        }
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            appendRun(out, "\n", marks);
            return;
        case CMARK_NODE_STRONG:
            marks.strong = true;
            break;
        case CMARK_NODE_EMPH:
            marks.emphasis = true;
            break;
        case CMARK_NODE_LINK:
            marks.link = md.cmark_node_get_url(node) ? md.cmark_node_get_url(node) : "";
            break;
        default:
            // Strikethrough comes from an extension whose node type is assigned at run time, so it
            // is told by name instead of by a case label. Other kinds add no mark and show their
            // children: an image comes out as its alternative text.
            if (kind == "strikethrough") marks.strikethrough = true;
            break;
    }
    for (cmark_node* child = md.cmark_node_first_child(node); child; child = md.cmark_node_next(child))
        renderNode(md, child, marks, out);
}

// Stand-ins that the parser takes as white space, chosen among those the piece doesn't hold, so
// that line breaks come back where they were.
std::optional<std::pair<char32_t, char32_t>> breakStandIns(std::u32string_view piece) {
    std::vector<char32_t> free;
    for (char32_t c :
         {U'\u205F', U'\u2008', U'\u2009', U'\u200A', U'\u2007', U'\u2006', U'\u2005', U'\u3000'})
        if (piece.find(c) == std::u32string_view::npos) free.push_back(c);
    // One is needed for the line feed and one for the carriage return. If the piece holds U+205F,
    // the pair is U+2008 and U+2009; if it holds seven of the eight or more, there is no pair.
    if (free.size() < 2) return std::nullopt;
    return std::make_pair(free[0], free[1]);
}

// Whitespace kept, block syntax never read: the piece is one paragraph whose line breaks the
// stand-ins hold, between two no-break spaces that keep its first and last spaces and keep a
// leading "#", ">" or indent from starting a block.
void renderMarkdown(std::string_view piece, std::vector<InlineRun>& out) {
    if (piece.empty()) return;
    const std::u32string scalars = scalarsOf(piece);
    auto standIns = breakStandIns(scalars);
    const MarkdownLibrary* library = markdownLibrary();
    if (!standIns || !library) {
        appendRun(out, std::string(piece), {});
        return;
    }
    // A no-break space counts as white space in Markdown's delimiter rules, so "**" right at
    // either end of the piece can still open or close.
    std::u32string source = U"\u00A0";
    for (char32_t c : scalars)
        source.push_back(c == U'\n' ? standIns->first : c == U'\r' ? standIns->second : c);
    source.push_back(U'\u00A0');
    const std::string utf8 = utf8Of(source);

    static std::mutex parserMutex;  // the extension registry is global
    // Declared outside the locked scope: renderNode copies literals and addresses into the runs,
    // so they stay valid after the document is freed.
    std::vector<InlineRun> runs;
    {
        std::lock_guard guard(parserMutex);
        const MarkdownLibrary& md = *library;
        cmark_parser* parser = md.cmark_parser_new(CMARK_OPT_DEFAULT);
        if (auto* strike = strikethroughExtension(md))
            md.cmark_parser_attach_syntax_extension(parser, strike);
        md.cmark_parser_feed(parser, utf8.data(), utf8.size());
        cmark_node* document = md.cmark_parser_finish(parser);
        cmark_node* paragraph = document ? md.cmark_node_first_child(document) : nullptr;
        // Anything but one lone paragraph means that block syntax was read after all, and the
        // piece is then taken as plain text.
        if (paragraph && md.cmark_node_get_type(paragraph) == CMARK_NODE_PARAGRAPH &&
            !md.cmark_node_next(paragraph))
            renderNode(md, paragraph, {}, runs);
        else
            runs.push_back({std::string(piece)});
        if (document) md.cmark_node_free(document);
        md.cmark_parser_free(parser);
    }
    // Back to the piece's own characters: the stand-ins become line breaks, the two no-break
    // spaces at the ends go.
    const std::string nbsp = "\u00A0";
    if (!runs.empty() && runs.front().text.rfind(nbsp, 0) == 0) runs.front().text.erase(0, nbsp.size());
    if (!runs.empty() && runs.back().text.size() >= nbsp.size() &&
        runs.back().text.compare(runs.back().text.size() - nbsp.size(), nbsp.size(), nbsp) == 0)
        runs.back().text.erase(runs.back().text.size() - nbsp.size());
    std::string feed, carriage;
    appendUtf8(feed, standIns->first);
    appendUtf8(carriage, standIns->second);
    for (auto& run : runs) {
        for (auto [from, to] : {std::pair{&feed, "\n"}, std::pair{&carriage, "\r"}}) {
            std::size_t at = 0;
            while ((at = run.text.find(*from, at)) != std::string::npos) {
                run.text.replace(at, from->size(), to);
                at += 1;
            }
        }
        // Going through appendRun lets a run join the last one already in out, and drops runs that
        // the trimming left empty.
        Marked marks{run.code, run.strong, run.emphasis, run.strikethrough, run.link};
        appendRun(out, std::move(run.text), marks);
    }
}

}  // namespace

// Each line's text comes without its break, while its positions are scalar offsets: beyond ASCII
// they don't index the UTF-8 bytes.
std::vector<Line> lines(std::string_view text) {
    const std::u32string scalars = scalarsOf(text);
    std::vector<Line> out;
    for (const auto& line : scalarLines(scalars))
        out.push_back(
            {utf8Of(std::u32string_view(scalars).substr(static_cast<std::size_t>(line.start),
                                                        static_cast<std::size_t>(line.end - line.start))),
             line.start, line.end, line.next});
    return out;
}

std::optional<Fence> codeFence(std::string_view line) { return fenceOf(scalarsOf(line)); }

namespace {

// Reads the blocks of the turn's text from `from`, a line start outside any fence or paragraph
// with `from.blocks` blocks before it, onto `out`. `resume`, when given, is set to the last such
// line start read.
void readBlocks(const ChatTurn& turn, BlockScanPoint from, std::vector<Block>& out, BlockScanPoint* resume) {
    // Only the text from the restart point on is decoded. Offsets below count from there, and base
    // is added where a position goes into a block, a citation search or the resume point.
    const std::string_view source = std::string_view(turn.text).substr(from.byte);
    const std::u32string scalars = scalarsOf(source);
    const std::u32string_view all(scalars);
    const auto length = static_cast<std::int64_t>(scalars.size());
    // Positions in the answer are counted from its start.
    const std::int64_t base = from.scalar;
    // An answer that ended in an error no longer grows, so its blocks are not marked as streaming.
    const bool streaming = !turn.complete && !turn.error;
    auto textOf = [&](std::int64_t from, std::int64_t to) {
        return utf8Of(all.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    };
    const CitationIndex citations(turn);
    // Takes offsets into the decoded part. A citation goes with the block only when it lies wholly
    // inside it; one that crosses the edge is left out.
    auto emit = [&](Block::Style style, std::int64_t from, std::int64_t to, std::int64_t hi,
                    std::optional<std::string> language) {
        out.push_back({std::move(style), textOf(from, to), base + from, std::move(language),
                       citations.within(base + from, base + hi), streaming});
    };
    // The last line start outside any fence or paragraph, in scalars from `from`.
    std::optional<std::pair<std::int64_t, std::size_t>> restart;

    // At most one of fence and paragraph is set: opening a fence closes the paragraph first, and
    // no paragraph starts inside a fence.
    std::optional<Fence> fence;
    std::int64_t contentStart = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> paragraph;
    auto closeParagraph = [&] {
        if (!paragraph) return;
        emit({Block::Kind::paragraph, 0, {}}, paragraph->first, paragraph->second, paragraph->second,
             std::nullopt);
        paragraph.reset();
    };

    for (const auto& line : scalarLines(all)) {
        // Nothing read before this line is left open: its blocks stay as they are, however the
        // text goes on.
        if (resume && !fence && !paragraph && line.start < length) restart = {line.start, out.size()};
        const std::u32string_view text =
            all.substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.end - line.start));
        if (fence) {
            std::size_t spaces = 0;
            while (spaces < text.size() && text[spaces] == U' ') ++spaces;
            std::size_t run = 0;
            while (markerAt(text, spaces + run, static_cast<char32_t>(fence->marker))) ++run;
            // A closing line may be longer than the opening one but carries no info: after "```",
            // the line "````" closes the block while "``` js" is still code.
            if (spaces <= 3 && run >= fence->run && trimmedHorizontal(text.substr(spaces + run)).empty()) {
                // The code ends where the closing line starts, so it keeps the line feed after its
                // last line.
                emit({Block::Kind::code, 0, {}}, contentStart, line.start, line.start, fence->info);
                fence.reset();
            }
            continue;
        }
        if (auto opened = fenceOf(text)) {
            closeParagraph();
            fence = std::move(opened);
            contentStart = line.next;
            continue;
        }
        if (trimmedHorizontal(text).empty()) {
            closeParagraph();
            continue;
        }
        std::size_t hashes = 0;
        while (markerAt(text, hashes, U'#')) ++hashes;
        // While the answer is unfinished, a line of hashes alone may still become a heading, so it
        // is passed over for now. In a complete turn the same line is paragraph text.
        if (!turn.complete && hashes >= 1 && hashes <= 6 && hashes == text.size()) continue;
        if (hashes >= 1 && hashes <= 6 && hashes < text.size() && text[hashes] == U' ') {
            closeParagraph();
            // For "## Title" hashes is 2 and the heading's text starts 3 scalars into the line,
            // past the space.
            const std::int64_t from = line.start + static_cast<std::int64_t>(hashes) + 1;
            emit({Block::Kind::heading, static_cast<int>(hashes), {}}, from, line.end, line.end,
                 std::nullopt);
            continue;
        }
        if (std::size_t marker = listMarkerLength(text)) {
            closeParagraph();
            // marker counts the space: "12. " is 4 long and shows as "12.", while "-", "*" and "+"
            // show as a bullet. Each list line becomes a block of its own.
            std::string shown =
                text[0] >= U'0' && text[0] <= U'9' ? utf8Of(text.substr(0, marker - 1)) : std::string("•");
            const std::int64_t from = line.start + static_cast<std::int64_t>(marker);
            emit({Block::Kind::list, 0, std::move(shown)}, from, line.end, line.end, std::nullopt);
            continue;
        }
        // Consecutive lines of text form one paragraph. Only its end moves, so the line breaks
        // between them stay in the block's text.
        if (!paragraph) paragraph = std::make_pair(line.start, line.end);
        paragraph->second = line.end;
    }
    closeParagraph();
    // A fence still open at the end shows the code that has come so far; if its opening line is
    // the last one, the block is empty.
    if (fence) emit({Block::Kind::code, 0, {}}, contentStart, length, length, fence->info);
    // When no restart point was found, resume keeps its former value and the next read begins at
    // the same place.
    if (!resume || !restart) return;
    // The byte it starts at, counted as the scalars were read (a broken byte is one scalar).
    std::size_t byte = 0;
    for (std::int64_t count = 0; count < restart->first; ++count) nextScalar(source, byte);
    *resume = {from.byte + byte, base + restart->first, restart->second};
}

}  // namespace

std::vector<Block> blocks(const ChatTurn& turn) {
    std::vector<Block> out;
    readBlocks(turn, {}, out, nullptr);
    return out;
}

const std::vector<Block>& BlockReader::blocks(const ChatTurn& turn) {
    // Another text before the place to go on from, other citations or another state of the turn
    // reads the text from its start.
    const bool streaming = !turn.complete && !turn.error;
    // Blocks hold their own citations and streaming flag, and a line of hashes alone is read by
    // the complete flag, so a change in these makes the kept blocks stale. A text shorter than
    // read_ fails the comparison too.
    if (turn.text.compare(0, read_.size(), read_) != 0 || turn.citations != citations_ ||
        turn.complete != complete_ || streaming != streaming_) {
        read_.clear();
        resume_ = {};
        citations_ = turn.citations;
        complete_ = turn.complete;
        streaming_ = streaming;
    }
    // Blocks after the restart point may have been cut short by the end of the earlier text, so
    // they are dropped and read again. Callers get a reference to this list, which the next call
    // changes.
    blocks_.resize(resume_.blocks);
    // resume_ goes in both by value and by address: the read works from its own copy, so storing
    // the new point at the end doesn't disturb it.
    readBlocks(turn, resume_, blocks_, &resume_);
    // read_ holds just the text before the restart point, as only that part must be unchanged for
    // the next call to go on from there.
    read_.append(turn.text, read_.size(), resume_.byte - read_.size());
    return blocks_;
}

std::string citationLabel(std::string_view address) {
    auto url = Url::parse(address);
    if (url && chatContextID(*url)) return "page";
    // An address that can't be parsed or has no host gets "source" in place of a host. The host
    // itself is the label when no registrable domain is found.
    std::string host = url && url->host() && !url->host()->empty() ? lowercased(*url->host()) : "source";
    std::string domain = registrableDomain(host, publicSuffixRules());
    return domain.empty() ? host : domain;
}

std::string copyText(const ChatTurn& turn) {
    const std::u32string scalars = scalarsOf(turn.text);
    const auto length = static_cast<std::int64_t>(scalars.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> code;
    // Citations count in scalars, so the raw code is decoded again to get its length in the same
    // unit.
    for (const auto& block : blocks(turn))
        if (block.style.kind == Block::Kind::code)
            code.emplace_back(block.start,
                              block.start + static_cast<std::int64_t>(scalarsOf(block.raw).size()));
    std::vector<ChatGPTCitation> sorted = turn.citations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    std::string out;
    std::int64_t cursor = 0;
    auto copy = [&](std::int64_t from, std::int64_t to) {
        out += utf8Of(std::u32string_view(scalars).substr(static_cast<std::size_t>(from),
                                                          static_cast<std::size_t>(to - from)));
    };
    for (const auto& c : sorted) {
        // Skips a citation that begins inside one already replaced, is empty or runs past the
        // text. cursor stays where it is, so the cited words are still copied as written.
        if (c.start < cursor || c.start >= c.end || c.end > length) continue;
        // Two half-open ranges overlap when each starts before the other ends: code 10–20 and a
        // citation 18–25 do, as 10 < 25 and 18 < 20. A link written inside code would show as raw
        // Markdown, so such citations are not replaced.
        const bool inCode = std::any_of(code.begin(), code.end(), [&](const auto& range) {
            return range.first < range.second && range.first < c.end && c.start < range.second;
        });
        if (inCode || !isLinkable(c)) continue;
        copy(cursor, c.start);
        if (c.pageContextID) {
            out += "[page]";
        } else {
            auto url = Url::parse(c.url);
            out += "[" + citationLabel(c.url) + "](" + (url ? url->absoluteString() : c.url) + ")";
        }
        cursor = c.end;
    }
    copy(cursor, length);
    return out;
}

namespace {

// Reads `text` from `from.at`, a line start with nothing open before it and the fence state
// `from` gives, and returns the byte offset the stable prefix ends at. `resume`, when given, is
// set to the last line start read with nothing open at it.
std::size_t stableEnd(std::string_view text, StableScanPoint from, StableScanPoint* resume) {
    const std::size_t base = from.at;
    const Characters chars = charactersOf(text.substr(base));
    const std::size_t n = chars.size();
    struct Open {
        std::string_view delimiter;
        std::size_t position;
    };
    // Both lists grow in text order, so the front of each is the earliest place still open, and
    // that decides the cut.
    std::vector<Open> emphasis;
    std::vector<std::size_t> brackets;
    constexpr std::size_t none = std::string_view::npos;
    // The "[" of a link whose "]" has been read but whose address may still be arriving.
    std::size_t pendingLink = none;
    // The open fence's marker (0 when none) and run.
    char fenceMarker = from.fenceMarker;
    std::size_t fenceRun = from.fenceRun;
    bool lineStart = true;
    // Returns n when no line feed has come, which means that the line may still grow.
    auto nextFeed = [&](std::size_t from) {
        for (std::size_t i = from; i < n; ++i)
            if (chars.is(i, '\n')) return i;
        return n;
    };
    auto end = [&](std::size_t cut) { return base + chars.bounds[cut]; };
    std::size_t v = 0;
    while (v < n) {
        if (lineStart) {
            // Nothing before this line is open: what was read before it stays as it is, however
            // the text goes on.
            if (resume && emphasis.empty() && brackets.empty() && pendingLink == none)
                *resume = {end(v), fenceMarker, fenceRun};
            // Up to three spaces may stand before a fence; the test below turns down a line with a
            // fourth.
            std::size_t at = v, spaces = 0;
            while (spaces < 3 && at < n && chars.is(at, ' ')) ++at, ++spaces;
            if (!(at < n && chars.is(at, ' ')) && at < n && (chars.is(at, '`') || chars.is(at, '~'))) {
                const char marker = chars.at(at)[0];
                std::size_t runEnd = at;
                while (runEnd < n && chars.is(runEnd, marker)) ++runEnd;
                if (runEnd - at >= 3) {
                    const std::size_t feed = nextFeed(runEnd);
                    if (runEnd == n || feed == n) {
                        // The fence line is unfinished: more marks or an info string may follow,
                        // so all of it is held back, along with anything from an earlier open mark
                        // on. "abc\n```py" gives "abc\n".
                        std::size_t cut = v;
                        if (!emphasis.empty()) cut = std::min(cut, emphasis.front().position);
                        return end(cut);
                    }
                    if (fenceMarker) {
                        // A fence opened with "````" is not closed by "```", as 3 < 4, nor by
                        // tildes; such lines are code.
                        if (fenceMarker == marker && runEnd - at >= fenceRun) fenceMarker = 0;
                    } else {
                        fenceMarker = marker;
                        fenceRun = runEnd - at;
                    }
                    v = feed + 1;
                    lineStart = true;
                    continue;
                }
            }
        }
        lineStart = chars.is(v, '\n');
        // Inside a fence no other character is markup, so everything up to the next fence line
        // counts as stable.
        if (fenceMarker) {
            ++v;
            continue;
        }
        // Steps over the escaped character too, so "\*" opens nothing. min keeps a backslash at
        // the very end from running past n.
        if (chars.is(v, '\\')) {
            v = std::min(v + 2, n);
            lineStart = false;
            continue;
        }
        if (isDelimiter(chars, v, true)) {
            const char c = chars.at(v)[0];
            std::size_t e = v;
            while (e < n && chars.is(e, c)) ++e;
            // Delimiters take one byte each, so the character count e - v is also the length in
            // bytes.
            const std::string_view run = chars.text.substr(chars.bounds[v], e - v);
            // The character before a line start is the line feed, in the text read before it too.
            const bool hasPrev = v > 0, hasNext = e < n;
            const bool topIsCode = !emphasis.empty() && emphasis.back().delimiter[0] == '`';
            const bool atLineStart = v == 0 || chars.is(v - 1, '\n');
            // These runs mark nothing: any but backticks inside a code span, "_" between letters
            // as in snake_case, a lone "*" that is a list bullet, and a single "~".
            bool ignored = (topIsCode && c != '`') ||
                           (c == '_' && hasPrev && hasNext && chars.isLetter(v - 1) && chars.isLetter(e)) ||
                           (c == '*' && run.size() == 1 && atLineStart && hasNext && chars.is(e, ' ')) ||
                           (c == '~' && run.size() == 1);
            if (!ignored) {
                // A run equal to the innermost open one closes it unless white space comes before;
                // otherwise it opens unless white space follows. One at the very end that closes
                // nothing counts as open, since what follows is unknown: "a **" is cut to "a ".
                if (!emphasis.empty() && emphasis.back().delimiter == run &&
                    (!hasPrev || !chars.isWhiteSpace(v - 1)))
                    emphasis.pop_back();
                else if (!hasNext || !chars.isWhiteSpace(e))
                    emphasis.push_back({run, v});
            }
            v = e;
            continue;
        }
        // Brackets inside a code span are plain text and must not hold anything back.
        if (!emphasis.empty() && emphasis.back().delimiter[0] == '`') {
            ++v;
            continue;
        }
        if (chars.is(v, '[')) {
            brackets.push_back(v);
        } else if (chars.is(v, ']') && !brackets.empty()) {
            const std::size_t open = brackets.back();
            brackets.pop_back();
            // A "]" at the end may still be followed by "(", so "see [docs]" and "see [docs](ht"
            // both stop at "see ". In "[1] and" the next character rules a link out, and nothing
            // is held back.
            if (v + 1 == n || chars.is(v + 1, '(')) pendingLink = open;
        } else if (chars.is(v, ')')) {
            pendingLink = none;
        }
        ++v;
    }
    // The earliest open place wins. In "Hello **wor" the "**" at 6 is still open, so the stable
    // part is "Hello ".
    std::size_t cut = n;
    if (!emphasis.empty()) cut = std::min(cut, emphasis.front().position);
    if (!brackets.empty()) cut = std::min(cut, brackets.front());
    if (pendingLink != none) cut = std::min(cut, pendingLink);
    return end(cut);
}

}  // namespace

std::string stablePrefix(std::string_view text) { return std::string(text.substr(0, stableEnd(text, {}, nullptr))); }

std::string StablePrefixReader::prefix(std::string_view text) {
    // A text that no longer begins with what was read (a new version) is read from its start.
    if (text.compare(0, read_.size(), read_) != 0) {
        read_.clear();
        resume_ = {};
    }
    // The prefix can end beyond the restart point: the point is a line start with nothing open,
    // while the cut may fall in the middle of a line.
    const std::size_t cut = stableEnd(text, resume_, &resume_);
    // Keeps read_ exactly as long as resume_.at, which the next call depends on when it compares
    // the text and goes on from that offset.
    read_.append(text.substr(read_.size(), resume_.at - read_.size()));
    return std::string(text.substr(0, cut));
}

// Repairs a piece of growing text so that it shows its style before the closing marks arrive:
// "**bo" becomes "**bo**".
std::string balancedMarkup(std::string_view text) {
    const Characters chars = charactersOf(text);
    const std::size_t n = chars.size();
    std::string result(text);
    std::vector<std::string> open;
    std::size_t i = 0;
    while (i < n) {
        if (chars.is(i, '\\')) {
            i = std::min(i + 2, n);
            continue;
        }
        if (!isDelimiter(chars, i, false)) {
            ++i;
            continue;
        }
        const char c = chars.at(i)[0];
        std::size_t e = i;
        while (e < n && chars.is(e, c)) ++e;
        const std::string run(text.substr(chars.bounds[i], e - i));
        const bool hasPrev = i > 0, hasNext = e < n;
        // This branch and the next leave the run as text: an underscore inside a word, and a run
        // between white space as in "a * b".
        if (c == '_' && hasPrev && hasNext && chars.isLetter(i - 1) && chars.isLetter(e)) {
        } else if (hasPrev && hasNext && chars.isWhiteSpace(i - 1) && chars.isWhiteSpace(e)) {
        } else if (!open.empty() && open.back() == run) {
            open.pop_back();
        } else if (!hasNext) {
            // A run at the very end that closes nothing may be half of a closing mark, or an
            // opening one with no text yet. result still equals the text here, so cutting its end
            // removes just this run: "**bo*" loses the last "*" and then gets "**".
            result.erase(result.size() - run.size());
        } else if (chars.isWhiteSpace(e)) {
        } else {
            open.push_back(run);
        }
        i = e;
    }
    if (std::size_t bracket = result.rfind('['); bracket != std::string::npos) {
        const std::string tail = result.substr(bracket + 1);
        const std::size_t address = tail.find("](");
        if (address != std::string::npos && (tail.empty() || tail.back() != ')')) {
            result = result.substr(0, bracket) + tail.substr(0, address);
        } else if (tail.find(']') == std::string::npos) {
            result.erase(bracket, 1);
        }
    }
    // The innermost run is closed first: "**a *b" has "**" and "*" open and becomes "**a *b***".
    for (auto it = open.rbegin(); it != open.rend(); ++it) result += *it;
    return result;
}

namespace {

// The pieces of a block's text between its usable citations, in order, each with the citation
// after it (none after the last piece).
template <typename Visit>
void forEachPiece(std::string_view text, std::int64_t start, const std::vector<ChatGPTCitation>& citations,
                  Visit visit) {
    const std::u32string scalars = scalarsOf(text);
    const auto n = static_cast<std::int64_t>(scalars.size());
    std::vector<ChatGPTCitation> sorted = citations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    std::int64_t cursor = 0;
    auto piece = [&](std::int64_t from, std::int64_t to) {
        return utf8Of(std::u32string_view(scalars).substr(static_cast<std::size_t>(from),
                                                          static_cast<std::size_t>(to - from)));
    };
    for (const auto& c : sorted) {
        // Citations count from the answer's start, so the block's own start is taken off. With
        // start 100, a citation 110–114 covers 10 to 14 here: the pieces are 0–10 and the rest
        // from 14, and the cited words themselves go into neither.
        const std::int64_t lo = c.start - start, hi = c.end - start;
        // A skipped citation doesn't move cursor, so its words stay in the surrounding piece.
        if (lo < cursor || lo >= hi || hi > n || !isLinkable(c)) continue;
        // The pointer leads into the local sorted list, so visit may use it only during the call.
        visit(piece(cursor, lo), &c);
        cursor = hi;
    }
    // Runs even without a usable citation, so visit gets at least one piece, possibly an empty
    // one.
    visit(piece(cursor, n), nullptr);
}

}  // namespace

std::vector<InlineRun> inlineText(std::string_view text, std::int64_t start,
                                  const std::vector<ChatGPTCitation>& citations, bool streaming) {
    std::vector<InlineRun> out;
    forEachPiece(text, start, citations, [&](const std::string& piece, const ChatGPTCitation* citation) {
        // Pieces are balanced one by one because renderMarkdown parses each alone, so a mark can't
        // reach across a citation.
        renderMarkdown(streaming ? balancedMarkup(piece) : piece, out);
        // A citation is a run of its own, even beside another one.
        if (citation) out.push_back({citationLabel(citation->url), false, false, false, false, citation->url});
    });
    return out;
}

bool streamingReadsTheSame(std::string_view text, std::int64_t start,
                           const std::vector<ChatGPTCitation>& citations) {
    // Tells whether balancedMarkup would leave every piece as it is, in which case inlineText
    // gives the same runs with streaming on or off.
    bool same = true;
    forEachPiece(text, start, citations, [&](const std::string& piece, const ChatGPTCitation*) {
        // Once one piece differs, the short circuit spares the remaining ones the check.
        same = same && balancedMarkup(piece) == piece;
    });
    return same;
}

}  // namespace mirl::ChatGPTAnswerContent
