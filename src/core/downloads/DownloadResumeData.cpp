/*
 * Serializes what is needed to resume a download and decides which validator can vouch for the
 * kept bytes. Encoding writes the fields as they are. Decoding distrusts its input: the parsed
 * document passes version, address and length checks before a caller sees it, and failures come
 * back as an empty optional rather than an exception.
 */
#include "core/downloads/DownloadResumeData.h"

#include "core/base/Json.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

bool isWebAddress(const std::string& address) {
    auto url = Url::parse(address);
    return url && (url->scheme() == "http" || url->scheme() == "https") && url->host();
}

}  // namespace

// The opening quote check is what turns away a weak tag, since W/"a" starts with W. A lone quote
// would match both ends at once, so two characters are the minimum.
bool isStrongEntityTag(std::string_view tag) {
    return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
           tag.find_first_of("\r\n", 0) == std::string_view::npos;
}

std::optional<std::string> DownloadResumeData::rangeValidator() const {
    // The entity tag wins when it is strong; a weak or malformed one falls through to the
    // modification date.
    if (entityTag && isStrongEntityTag(*entityTag)) return entityTag;
    if (lastModified && !lastModified->empty() && lastModified->find_first_of("\r\n") == std::string::npos)
        return lastModified;
    return std::nullopt;
}

bool canResumeDroppedTransfer(const DownloadResponse& response) {
    DownloadResumeData version;
    version.entityTag = response.entityTag;
    version.lastModified = response.lastModified;
    // Ranges are requested with identity encoding, so offsets counted in an encoded answer would
    // not line up.
    return response.acceptsRanges && !response.contentEncoding && version.rangeValidator().has_value();
}

void toJson(JsonWriter& out, const DownloadResumeData& value) {
    out.beginObject();
    putMember(out, "version", value.version);
    putMember(out, "address", value.address);
    putOptional(out, "finalAddress", value.finalAddress);
    putOptional(out, "entityTag", value.entityTag);
    putOptional(out, "lastModified", value.lastModified);
    putOptional(out, "total", value.total);
    putOptional(out, "name", value.name);
    putOptional(out, "userAgent", value.userAgent);
    out.endObject();
}

// Only reads the fields; the limits on their values are enforced in decodeResumeData.
void fromJson(const JsonIn& in, DownloadResumeData& out) {
    in.requireObject();
    out.version = in.get<int>("version");
    out.address = in.get<std::string>("address");
    out.finalAddress = in.getOptional<std::string>("finalAddress");
    out.entityTag = in.getOptional<std::string>("entityTag");
    out.lastModified = in.getOptional<std::string>("lastModified");
    out.total = in.getOptional<std::int64_t>("total");
    out.name = in.getOptional<std::string>("name");
    out.userAgent = in.getOptional<std::string>("userAgent");
}

Bytes encodeResumeData(const DownloadResumeData& data) { return Bytes{encodeDocument(data)}; }

std::optional<DownloadResumeData> decodeResumeData(const Bytes& bytes) {
    DownloadResumeData data;
    try {
        data = decodeDocument<DownloadResumeData>(bytes.value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // These checks must precede the scheme comparison below, which dereferences Url::parse without
    // testing it.
    if (data.version != DownloadResumeData::currentVersion || !isWebAddress(data.address)) return std::nullopt;
    if (data.finalAddress && !isWebAddress(*data.finalAddress)) return std::nullopt;
    // Never from a secure address to a plain one.
    if (data.finalAddress && Url::parse(data.address)->scheme() == "https" &&
        Url::parse(*data.finalAddress)->scheme() != "https")
        return std::nullopt;
    if (data.total && *data.total < 0) return std::nullopt;
    // Sent as a header line: a line break would add headers of its own.
    if (data.userAgent && data.userAgent->find_first_of("\r\n") != std::string::npos) data.userAgent.reset();
    return data;
}

// Decodes and encodes again, so a user agent dropped by decoding is gone from the result too.
Bytes namedResumeData(Bytes bytes, const std::string& name) {
    auto data = decodeResumeData(bytes);
    if (!data) return bytes;
    data->name = name;
    return encodeResumeData(*data);
}

}  // namespace mirl
