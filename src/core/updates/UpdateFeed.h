#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The archive an item offers.
struct UpdateEnclosure {
    std::string url;
    // The archive's exact size in bytes; none when the attribute is missing or not a number.
    std::optional<std::int64_t> length;
    // The Ed25519 signature of the whole archive, in Base64.
    std::optional<std::string> edSignature;
};

// One "item" of an update feed, as read; eligibility is decided apart.
struct UpdateItem {
    // Present in an eligible item; empty when the item has no version child.
    std::optional<std::string> version;
    // The version text shown to people: the item's short version, else its version.
    std::string displayVersion;
    std::optional<std::string> channel;
    std::optional<UpdateEnclosure> enclosure;
    std::optional<std::string> minimumSystemVersion;
    std::optional<std::string> maximumSystemVersion;
};

struct UpdateFeed {
    std::vector<UpdateItem> items;
};

// A feed that is not a well-formed XML document; the message is the parser's.
class UpdateFeedXMLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an RSS-style update feed. No document type or entity is ever loaded. Throws
// UpdateFeedXMLError for a document that doesn't parse, and URLError cannotParseResponse when
// it has no root element or the root has no "channel".
UpdateFeed parseUpdateFeed(std::string_view body);

// Whether an item may be offered to a program at `currentVersion` on a system at
// `systemVersion`: newer, on the stable channel (or none), with an https archive, and with the
// system inside its bounds (both inclusive).
bool isEligibleUpdate(const UpdateItem& item, std::string_view currentVersion,
                      std::string_view systemVersion);

// Whether any item of the feed is eligible.
bool feedOffersNewerVersion(const UpdateFeed& feed, std::string_view currentVersion,
                            std::string_view systemVersion);

// The newest eligible item that can also be installed (its archive's length and signature
// given); none when there is none.
std::optional<UpdateItem> newestInstallableUpdate(const UpdateFeed& feed, std::string_view currentVersion,
                                                  std::string_view systemVersion);

}  // namespace mirl
