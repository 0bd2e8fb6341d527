/*
 * Turns drags into checked values: tab payloads travel as JSON ids, and dropped text, URI lists
 * and UTF-16 data become web addresses. A tab payload is decoded first and then compared with the
 * facts of the window, so well-formed bytes alone never get a drag accepted. The three text
 * formats share one path: the size check, the split into lines, the prefix test, parsing, then the
 * filter in webAddresses. Input that fails a check gives an empty result, not an exception.
 */
#include "core/sidebar/TabDrag.h"

#include <algorithm>
#include <set>

#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

std::string encodeDraggedItem(const DraggedItemIDs& ids, std::string_view itemKey) {
    JsonWriter out;
    out.beginObject();
    putMember(out, "window", ids.window);
    putMember(out, "profile", ids.profile);
    putMember(out, itemKey, ids.item);
    out.endObject();
    return out.take();
}

std::optional<DraggedItemIDs> decodeDraggedItem(std::string_view bytes, std::string_view itemKey) {
    // Checked before parsing, so an oversized payload costs no JSON work.
    if (bytes.size() > dragPayloadLimit) return std::nullopt;
    try {
        JsonDocument document(bytes);
        JsonIn in = document.root();
        in.requireObject();
        // A missing member or a malformed id surfaces as a JsonError, which the handler below
        // turns into no result.
        return DraggedItemIDs{in.get<Uuid>("window"), in.get<Uuid>("profile"), in.get<Uuid>(itemKey)};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::string encodeTabDrag(const TabDrag& drag) {
    return encodeDraggedItem({drag.window, drag.profile, drag.tab}, "tab");
}

std::optional<TabDrag> decodeTabDrag(std::string_view bytes) {
    auto ids = decodeDraggedItem(bytes, "tab");
    if (!ids) return std::nullopt;
    return TabDrag{ids->window, ids->profile, ids->item};
}

// The cheap flags come first and the payload is decoded only once they hold. After that the ids in
// the payload, the facts and the source tab must agree pairwise.
std::optional<TabDrag> acceptedTabDrag(const TabDragFacts& facts) {
    if (!facts.sourceIsTabRowOfWindow || !facts.sourceWindowMatches || !facts.destinationWindowMatches)
        return {};
    if (!facts.moveAllowed || !facts.payload) return {};
    auto drag = decodeTabDrag(*facts.payload);
    if (!drag || drag->window != facts.windowID || drag->profile != facts.selectedProfileID) return {};
    // An empty draggedTabID compares unequal to every id, so a drag the window has not recorded is
    // refused here as well.
    if (facts.draggedTabID != drag->tab) return {};
    const auto& tab = facts.sourceTab;
    if (!tab || tab->id != drag->tab || tab->disposed) return {};
    if (tab->windowID != facts.windowID || tab->profileID != facts.selectedProfileID) return {};
    // A tab flagged pinned but found only among the ordinary tabs does not count as listed.
    const bool listed = tab->amongPins || (!tab->pinned && tab->amongTabs);
    if (!listed) return {};
    return drag;
}

// Keeps the order of the candidates. Duplicates are dropped before the limit is counted, so twenty
// copies of one address followed by another address still give both.
std::vector<Url> webAddresses(const std::vector<Url>& candidates) {
    std::vector<Url> out;
    std::set<std::string> seen;
    for (const auto& url : candidates) {
        auto scheme = asciiLowercased(url.scheme().value_or(""));
        if (scheme != "http" && scheme != "https") continue;
        if (!url.host() || url.host()->empty() || url.hasUserInfo()) continue;
        if (!seen.insert(url.absoluteString()).second) continue;
        out.push_back(url);
        if (out.size() == droppedAddressLimit) break;
    }
    return out;
}

namespace {

// Splits at every line break a text editor knows, Unicode's included.
std::vector<std::string_view> lines(std::string_view text) {
    // The result has at least one element: text without a break comes back whole, and text ending
    // in a break adds an empty last line.
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        // nextScalar moves i past the character, so its first byte is remembered here to end the
        // line before the break.
        std::size_t at = i;
        char32_t c = nextScalar(text, i);
        bool lineBreak = c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' ||
                         c == U'\u2028' || c == U'\u2029';
        if (!lineBreak) continue;
        out.push_back(text.substr(start, at - start));
        // CR LF counts as one break; without this step it would add an empty line between the two.
        if (c == U'\r' && i < text.size() && text[i] == '\n') ++i;
        start = i;
    }
    out.push_back(text.substr(start));
    return out;
}

std::vector<Url> addressLines(std::string_view text, bool skipComments) {
    std::vector<Url> found;
    for (auto line : lines(text)) {
        line = trimmedWhitespaceAndNewlines(line);
        if (skipComments && line.starts_with('#')) continue;
        // The prefix test passes over ordinary prose before the parser sees it; webAddresses still
        // checks the scheme and host of what was parsed.
        if (!startsWithIgnoringAsciiCase(line, "http://") && !startsWithIgnoringAsciiCase(line, "https://"))
            continue;
        if (auto url = Url::parse(line)) found.push_back(*url);
    }
    return webAddresses(found);
}

}  // namespace

std::vector<Url> droppedWebURLs(std::string_view plainText) {
    if (plainText.size() > droppedTextLimit || !isValidUtf8(plainText)) return {};
    return addressLines(plainText, false);
}

std::vector<Url> droppedURIList(std::string_view uriList) {
    if (uriList.size() > droppedTextLimit || !isValidUtf8(uriList)) return {};
    return addressLines(uriList, true);
}

std::vector<Url> droppedMozURL(std::string_view bytes) {
    // An ASCII character takes two bytes in UTF-16, so the limit in bytes is doubled to allow the
    // same number of characters.
    if (bytes.size() > 2 * droppedTextLimit) return {};
    // UTF-16 in the byte order of the machine that wrote it; a byte-order mark says which.
    bool bigEndian = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                     static_cast<unsigned char>(bytes[1]) == 0xFF;
    // The mark itself is skipped. Without one, reading starts at byte 0 and the data is taken as
    // little-endian.
    std::size_t i = (bytes.size() >= 2 && (bigEndian || (static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                                         static_cast<unsigned char>(bytes[1]) == 0xFE)))
                        ? 2
                        : 0;
    std::string text;
    // Stops before a lone last byte, which cannot form a unit.
    for (; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
        // lo is the first byte of the pair in either order: 68 00 gives 0x68 as little-endian, and
        // 00 68 gives the same as big-endian.
        char32_t unit = bigEndian ? (lo << 8 | hi) : (hi << 8 | lo);
        if (unit == 0) break;
        // Addresses are ASCII; anything outside it ends the address line.
        if (unit >= 0x80) unit = U'\n';
        appendUtf8(text, unit);
    }
    auto all = lines(text);
    if (all.empty()) return {};
    // Only the first line is an address; the title after it is ignored even if it looks like one.
    return addressLines(all.front(), false);
}

}  // namespace mirl
