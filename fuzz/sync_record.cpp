// A record file from the sync server: the envelope, the seal, the document and its limits. A
// file that is accepted holds a document within the limits that merges into an empty one.
#include <string>

#include "FuzzSupport.h"
#include "core/base/Base64.h"
#include "core/base/Json.h"
#include "core/sync/SyncSealing.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string key(32, 'k');
    auto bytes = fuzz::text(data, size);
    // Half the inputs are sealed first, so the decoder past the seal is reached too.
    std::string file(bytes);
    if (!bytes.empty() && bytes.front() == '{' && size % 2 == 0) {
        auto payload = sealSyncData(key, bytes, "MirlSyncDocumentV1/preferences");
        SyncDocument placeholder;
        file = encodeSyncRecord("preferences", placeholder, key);
        auto envelope = parseJson(file);
        envelope["payloadV1"] = base64Encode(payload);
        file = writeJson(envelope);
    }
    try {
        auto record = decodeSyncRecord("preferences", file, key);
        if (!record.isDocument) return 0;
        fuzz::require(record.document.version == 1);
        fuzz::require(record.document.fields.size() <= syncDocumentFieldLimit);
        SyncDocument local;
        local.merge(record.document);
        fuzz::require(decodeDocument<SyncDocument>(encodeDocument(record.document)) == record.document);
    } catch (const ICloudSyncFailure&) {
    }
    return 0;
}
