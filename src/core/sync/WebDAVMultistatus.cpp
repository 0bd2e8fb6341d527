/*
 * Turns the XML answer to a PROPFIND into a map from file names to tags, and converts between
 * record names and file names. parseMultistatus reads the entries, then folderListing checks their
 * addresses against the folder and keeps the plain files directly in it. Both throw
 * MultistatusError at the first entry they can't accept, so a caller gets a whole listing or none
 * and doesn't mistake a damaged answer for deleted files.
 */
#include "core/sync/WebDAVMultistatus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "core/base/Url.h"
#include "core/sync/SyncDocument.h"

namespace mirl {

namespace {

constexpr const char* davNamespace = "DAV:";

struct XmlDocFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Compares the namespace address and not the prefix, since servers are free to write D:response,
// d:response or a default namespace.
bool isDav(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           xmlStrEqual(node->ns->href, BAD_CAST davNamespace) && xmlStrEqual(node->name, BAD_CAST name);
}

// Looks at direct children only and returns the first match, or null.
const xmlNode* davChild(const xmlNode* parent, const char* name) {
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (isDav(child, name)) return child;
    return nullptr;
}

// xmlNodeGetContent returns a copy the caller must release with xmlFree, hence the owning pointer.
// Servers may indent their XML, so the white space around the value is cut off; text of nothing
// else becomes empty.
std::string textOf(const xmlNode* node) {
    std::unique_ptr<xmlChar, XmlCharFree> text(xmlNodeGetContent(node));
    std::string out = text ? reinterpret_cast<const char*>(text.get()) : "";
    auto first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

// "HTTP/1.1 200 OK" → 200.
int statusCode(const std::string& line) {
    // In "HTTP/1.1 200 OK" the space is at 8 and the digits at 9 to 11, so at least 12 characters
    // are needed. Zero stands for an unreadable line, which parseMultistatus refuses.
    auto space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// Letters, digits and the few marks document names use.
bool safeNameCharacters(std::string_view name) {
    // These characters stand for themselves in a URL path, so the database can append a file name
    // to the zone's address without escaping it.
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return !name.empty() && name.front() != '.';
}

}  // namespace

std::vector<DavEntry> parseMultistatus(std::string_view body) {
    if (body.size() > multistatusByteLimit) throw MultistatusError("The server’s listing is too large.");
    // No entity substitution, no DTD loading, nothing fetched from the network.
    std::unique_ptr<xmlDoc, XmlDocFree> document(
        xmlReadMemory(body.data(), static_cast<int>(body.size()), "multistatus.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    if (!document) throw MultistatusError("The server’s listing isn’t XML.");
    // Entities beyond XML's few built-in ones have to be declared in a DTD, and a listing has no
    // use for one.
    if (document->intSubset || document->extSubset)
        throw MultistatusError("The server’s listing declares a DTD.");
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !isDav(root, "multistatus")) throw MultistatusError("The server’s reply isn’t a listing.");

    std::vector<DavEntry> entries;
    for (const xmlNode* response = root->children; response; response = response->next) {
        if (response->type == XML_ENTITY_REF_NODE)
            throw MultistatusError("The server’s listing uses entities.");
        if (!isDav(response, "response")) continue;
        if (entries.size() == multistatusEntryLimit)
            throw MultistatusError("The server’s listing has too many entries.");
        const xmlNode* href = davChild(response, "href");
        if (!href) throw MultistatusError("A listing entry has no address.");
        DavEntry entry;
        entry.href = textOf(href);
        // A server groups properties by outcome. One without ETags may send resourcetype under 200
        // and getetag under 404; skipping the second group leaves the tag unset instead of failing
        // the entry.
        for (const xmlNode* propstat = response->children; propstat; propstat = propstat->next) {
            if (!isDav(propstat, "propstat")) continue;
            const xmlNode* status = davChild(propstat, "status");
            const xmlNode* prop = davChild(propstat, "prop");
            if (!status || !prop) throw MultistatusError("A listing entry is incomplete.");
            int code = statusCode(textOf(status));
            if (code == 0) throw MultistatusError("A listing entry has no status.");
            if (code < 200 || code > 299) continue;
            if (const xmlNode* etag = davChild(prop, "getetag")) {
                auto text = textOf(etag);
                if (!text.empty()) entry.etag = text;
            }
            if (const xmlNode* type = davChild(prop, "resourcetype"); type && davChild(type, "collection"))
                entry.collection = true;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::map<std::string, std::string> folderListing(const std::vector<DavEntry>& entries,
                                                 std::string_view folderPath) {
    std::map<std::string, std::string> files;
    for (const auto& entry : entries) {
        std::string path = entry.href;
        // An href may be a full URL or just a path; from here on only the path counts.
        if (path.find("://") != std::string::npos) {
            auto url = Url::parse(path);
            if (!url) throw MultistatusError("A listing entry’s address doesn’t parse.");
            path = url->path();
        }
        if (path.find_first_of("?#") != std::string::npos)
            throw MultistatusError("A listing entry’s address has a query.");
        // Both sides are decoded before comparing, because a server may write %7E where the
        // account's address has ~. An escaped slash also counts as a slash in the checks below.
        auto decoded = percentDecoded(path);
        auto folder = percentDecoded(folderPath);
        if (!decoded || !folder) throw MultistatusError("A listing entry’s address is malformed.");
        std::string base = *folder;
        if (base.empty() || base.back() != '/') base += '/';
        std::string plain = *decoded;
        // The folder lists itself too, with or without its final slash.
        if (plain == base || plain + "/" == base) continue;
        if (!plain.starts_with(base)) throw MultistatusError("A listing entry lies outside the sync folder.");
        // With the base "/dav/zone/", "/dav/zone/a.json" leaves "a.json", while
        // "/dav/zone/b/a.json" leaves a slash in the name and is refused. Subfolders pass the same
        // check before they are skipped.
        auto name = plain.substr(base.size());
        if (entry.collection && name.ends_with('/')) name.pop_back();
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            throw MultistatusError("A listing entry lies outside the sync folder.");
        if (entry.collection) continue;
        // An empty string marks a file without a tag, which fetchChanges reads every time.
        files[name] = entry.etag.value_or("");
    }
    return files;
}

std::optional<std::string> recordFileName(std::string_view recordName) {
    if (!isSyncDocumentName(recordName) || recordName.size() > 200 || !safeNameCharacters(recordName))
        return std::nullopt;
    return std::string(recordName) + ".json";
}

// The inverse of recordFileName, and it asks that function whether the name is allowed, so the two
// can't drift apart. A bare ".json" leaves an empty name and gives none.
std::optional<std::string> recordNameOfFile(std::string_view fileName) {
    if (!fileName.ends_with(".json")) return std::nullopt;
    auto name = fileName.substr(0, fileName.size() - 5);
    if (!recordFileName(name)) return std::nullopt;
    return std::string(name);
}

}  // namespace mirl
