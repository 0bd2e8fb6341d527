#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Bytes.h"
#include "core/base/JsonFwd.h"
#include "core/web/DownloadTransfer.h"

namespace mirl {

// What resumes a stopped transfer: where it came from and which version of the file the bytes
// kept so far belong to. Never a path: the kept bytes lie beside the transfer file.
struct DownloadResumeData {
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    // The address first asked for, and the one that answered after redirects.
    std::string address;
    std::optional<std::string> finalAddress;
    // The validators of the answer; a ranged request names the version with one of them.
    std::optional<std::string> entityTag;
    std::optional<std::string> lastModified;
    // The whole file's length, when the answer declared it.
    std::optional<std::int64_t> total;
    // The name the file was saved under, proposed again when it resumes.
    std::optional<std::string> name;
    // The user agent of the page that started the download: a server may answer by it.
    std::optional<std::string> userAgent;

    bool operator==(const DownloadResumeData&) const = default;

    // The validator an If-Range header sends: a strong entity tag, else the modification
    // date; none when neither (the transfer then starts again from the beginning).
    std::optional<std::string> rangeValidator() const;
    // The address to ask again: the one that answered, else the first.
    const std::string& requestAddress() const { return finalAddress ? *finalAddress : address; }
};

void toJson(JsonWriter& out, const DownloadResumeData& value);
void fromJson(const JsonIn& in, DownloadResumeData& out);

Bytes encodeResumeData(const DownloadResumeData& data);
// None for bytes that are not resume data of a version this program knows, or that name
// anything but an http or https address.
std::optional<DownloadResumeData> decodeResumeData(const Bytes& bytes);
// The same resume data naming the file it resumes; bytes that are not resume data of ours stay
// as they are.
Bytes namedResumeData(Bytes bytes, const std::string& name);

// Whether the bytes of a transfer that stopped on its own can be asked for again by a range:
// the server named the version (a strong entity tag or a modification date) and takes ranges.
bool canResumeDroppedTransfer(const DownloadResponse& response);

// A strong entity tag ("xyzzy"), not a weak one (W/"xyzzy"), which can't name a byte range.
bool isStrongEntityTag(std::string_view tag);

}  // namespace mirl
