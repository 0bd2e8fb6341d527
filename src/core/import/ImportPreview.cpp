#include "core/import/ImportPreview.h"

#include "core/base/Json.h"

namespace mirl {

constexpr auto cookieTransferFields = [](auto& field, auto& cookie) {
    field("name", cookie.name);
    field("value", cookie.value);
    field("domain", cookie.domain);
    field("path", cookie.path);
    field("secure", cookie.secure);
    field("httpOnly", cookie.httpOnly);
    field("expires", cookie.expires);
};

void toJson(JsonWriter& out, const CookieTransfer& value) { writeFields(out, value, cookieTransferFields); }
void fromJson(const JsonIn& in, CookieTransfer& out) { readFields(in, out, cookieTransferFields); }

}  // namespace mirl
