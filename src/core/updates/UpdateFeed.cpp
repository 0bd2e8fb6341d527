/*
 * Turns the bytes of an update feed into plain items and chooses among them. parseUpdateFeed
 * copies what each item says without judging it, so a missing or odd field matters later, when
 * isEligibleUpdate holds the item against the running version and the system. Both feed-wide
 * functions go through that one test, and newestInstallableUpdate asks for a length and a
 * signature on top. No state is kept between calls.
 */
#include "core/updates/UpdateFeed.h"

#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/AssetTransfer.h"
#include "core/updates/UpdateVersion.h"

namespace mirl {

namespace {

// The name after a namespace prefix ("sparkle:version" gives "version").
std::string_view localName(const char* name) {
    std::string_view text(name);
    // A name without a colon comes back whole. The view points into the node's own name, so it
    // must not outlive the document.
    auto colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// Looks at direct children and takes the first match in document order, whatever its prefix:
// "sparkle:version" and a bare "version" both answer to "version".
pugi::xml_node firstChildWithLocalName(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && localName(child.name()) == name) return child;
    // A null handle, which tests false, so callers can check the result like a pointer.
    return {};
}

pugi::xml_attribute attributeWithLocalName(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        if (localName(attribute.name()) == name) return attribute;
    return {};
}

// All the text inside a node, in document order.
void appendText(pugi::xml_node node, std::string& text) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Text and CDATA pieces are joined with nothing between them, and nested elements add
        // theirs at the place where they stand.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            appendText(child, text);
    }
}

// The element's text without the white space and line breaks a feed's layout puts around it.
std::optional<std::string> childText(pugi::xml_node item, std::string_view name) {
    pugi::xml_node child = firstChildWithLocalName(item, name);
    // No element and a blank element differ: the first gives none, the second an empty string. A
    // blank channel therefore counts as a channel other than "stable".
    if (!child) return std::nullopt;
    std::string text;
    appendText(child, text);
    return std::string(trimmedWhitespaceAndNewlines(text));
}

std::optional<std::int64_t> lengthValue(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be one number that fits 64 bits: "123" passes, while "123 ", "12kB",
    // "-1" and a value too large all give none. from_chars stops at the first character that is no
    // digit, hence the check of the end.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

UpdateItem readItem(pugi::xml_node node) {
    UpdateItem item;
    item.version = childText(node, "version");
    // The fallback applies when the short version is missing, not when it is blank; with neither
    // element the text is empty.
    item.displayVersion = childText(node, "shortVersionString").value_or(item.version.value_or(""));
    item.channel = childText(node, "channel");
    item.minimumSystemVersion = childText(node, "minimumSystemVersion");
    item.maximumSystemVersion = childText(node, "maximumSystemVersion");
    // The first enclosure is the one read. Its name, "url" and "length" must stand without a
    // prefix, while the signature is found under any prefix.
    if (pugi::xml_node enclosure = node.child("enclosure")) {
        UpdateEnclosure archive;
        archive.url = enclosure.attribute("url").value();
        if (!enclosure.attribute("url")) archive.url.clear();
        if (pugi::xml_attribute length = enclosure.attribute("length"))
            archive.length = lengthValue(length.value());
        if (pugi::xml_attribute signature = attributeWithLocalName(enclosure, "edSignature"))
            archive.edSignature = signature.value();
        item.enclosure = std::move(archive);
    }
    return item;
}

bool hasHttpsURL(const UpdateItem& item) {
    // The parsed scheme and host are checked rather than the text's beginning, so an address that
    // merely starts like https but names no host is turned down.
    if (!item.enclosure || item.enclosure->url.empty()) return false;
    auto url = Url::parse(item.enclosure->url);
    return url && url->scheme() == "https" && url->host();
}

}  // namespace

UpdateFeed parseUpdateFeed(std::string_view body) {
    pugi::xml_document document;
    // The default flags read no document type and expand only the predefined entities.
    pugi::xml_parse_result result =
        document.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    // Must come before the tree is used, since pugixml can keep the part it read before the error.
    if (!result) throw UpdateFeedXMLError(result.description());
    pugi::xml_node root = document.document_element();
    pugi::xml_node channel = root ? root.child("channel") : pugi::xml_node();
    if (!channel) throw URLError(URLError::Code::cannotParseResponse, "cannot parse response");
    UpdateFeed feed;
    // Items keep the feed's order. A channel without items gives an empty feed, not an error.
    for (pugi::xml_node node = channel.child("item"); node; node = node.next_sibling("item"))
        feed.items.push_back(readItem(node));
    return feed;
}

bool isEligibleUpdate(const UpdateItem& item, std::string_view currentVersion,
                      std::string_view systemVersion) {
    // An equal version is no update: with "1.2" running, "1.2.0" is turned down and "1.2.1" goes
    // on.
    if (!item.version || compareVersions(*item.version, currentVersion) <= 0) return false;
    if (item.channel && *item.channel != "stable") return false;
    if (!hasHttpsURL(item)) return false;
    if (item.minimumSystemVersion && compareVersions(systemVersion, *item.minimumSystemVersion) < 0)
        return false;
    if (item.maximumSystemVersion && compareVersions(systemVersion, *item.maximumSystemVersion) > 0)
        return false;
    return true;
}

// Length and signature are not asked for here, so this can be true while newestInstallableUpdate
// finds nothing.
bool feedOffersNewerVersion(const UpdateFeed& feed, std::string_view currentVersion,
                            std::string_view systemVersion) {
    for (const auto& item : feed.items)
        if (isEligibleUpdate(item, currentVersion, systemVersion)) return true;
    return false;
}

std::optional<UpdateItem> newestInstallableUpdate(const UpdateFeed& feed, std::string_view currentVersion,
                                                  std::string_view systemVersion) {
    const UpdateItem* newest = nullptr;
    for (const auto& item : feed.items) {
        if (!isEligibleUpdate(item, currentVersion, systemVersion)) continue;
        // Reading the enclosure without a check relies on isEligibleUpdate, which has already
        // turned down items without one; the same holds for the version below.
        if (!item.enclosure->length || !item.enclosure->edSignature) continue;
        // Strictly greater, so the first of equal versions stays: "1.3", "1.10", "1.10.0" in that
        // order yield the "1.10" item.
        if (!newest || compareVersions(*item.version, *newest->version) > 0) newest = &item;
    }
    if (!newest) return std::nullopt;
    return *newest;
}

}  // namespace mirl
