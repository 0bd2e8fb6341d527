#include "core/app/ScriptValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/app/Scripting.h"

namespace mirl {

namespace {

// Page text can hold lone surrogates, which come out of JSON as bytes that are not UTF-8; the
// bus takes only UTF-8.
GVariant* text(const std::string& value) {
    if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
        return g_variant_new_string(value.c_str());
    GCharHandle valid(g_utf8_make_valid(value.data(), static_cast<gssize>(value.size())));
    return g_variant_new_string(valid.get());
}

// The bus has no null (nor maybe types); the interface's "none" is the root object path.
GVariant* nothing() { return g_variant_new_object_path("/"); }

GVariant* number(const JsonValue& value) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (value.isUnsigned()) {
        const auto whole = value.asUnsigned();
        return whole <= static_cast<std::uint64_t>(high) ? g_variant_new_int32(static_cast<std::int32_t>(whole))
                                                         : g_variant_new_double(static_cast<double>(whole));
    }
    if (value.isInteger()) {
        const auto whole = value.asInteger();
        return whole >= low && whole <= high ? g_variant_new_int32(static_cast<std::int32_t>(whole))
                                             : g_variant_new_double(static_cast<double>(whole));
    }
    const double real = value.asDouble();
    if (std::isfinite(real) && std::round(real) == real && real >= low && real <= high)
        return g_variant_new_int32(static_cast<std::int32_t>(real));
    return g_variant_new_double(real);
}

// The bus refuses (and drops the sender's connection for) a message nesting more than 64
// containers (arrays, dict entries, variants and structs together); the reply's own "(v)"
// takes two.
constexpr int busNestingLimit = 64;
constexpr int replyNesting = 2;

// A floating value. `depth` is that of `value` below the top, `nesting` the number of
// containers around it in the reply.
GVariant* convert(const JsonValue& value, int depth, int nesting) {
    if (depth > scriptResultDepthLimit || value.isNull()) return nothing();
    if (value.isBool()) return g_variant_new_boolean(value.asBool());
    if (value.isNumber()) return number(value);
    if (value.isString()) return text(value.asString());
    // A list's items sit in an array and a variant each, an object's values in an array, a dict
    // entry and a variant; what would nest past the bus's limit comes back as nothing.
    if (nesting + 3 > busNestingLimit) return nothing();
    if (value.isArray()) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
        for (const auto& element : value.asArray())
            g_variant_builder_add_value(&builder, g_variant_new_variant(convert(element, depth + 1, nesting + 2)));
        return g_variant_builder_end(&builder);
    }
    if (value.isObject()) {
        std::vector<const JsonValue::Member*> members;
        for (const auto& member : value.asObject()) members.push_back(&member);
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        for (const auto* member : members)
            g_variant_builder_add_value(
                &builder, g_variant_new_dict_entry(text(member->first),
                                                   g_variant_new_variant(convert(member->second, depth + 1, nesting + 3))));
        return g_variant_builder_end(&builder);
    }
    return nothing();
}

}  // namespace

GVariantHandle scriptResultVariant(const JsonValue& value) {
    return GVariantHandle(g_variant_ref_sink(convert(value, 0, replyNesting)));
}

}  // namespace mirl
