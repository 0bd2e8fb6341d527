/*
 * Turns a provider's JSON model list into ChatModel values. An entry has to pass tests of its
 * visibility, identifier and uniqueness before a model is built from it. Name, image support and
 * efforts are then filled in, with a fallback where the entry doesn't give them.
 */
#include "core/ai/ChatModel.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

namespace {

constexpr std::size_t longestIdentifier = 200;
constexpr std::size_t longestName = 120;
constexpr std::array<std::string_view, 6> effortOrder{"none", "minimal", "low", "medium", "high", "xhigh"};

bool isIdentifier(std::string_view id) {
    if (id.empty() || characterCount(id) > longestIdentifier) return false;
    // Steps by whole UTF-8 sequences, so a letter of several bytes is tested once, at its first
    // byte.
    for (std::size_t i = 0; i < id.size(); i += utf8SequenceLength(id, i)) {
        char c = id[i];
        if (c == '-' || c == '.' || c == '_' || c == ':' || c == '/') continue;
        if (!isWordCharacter(id, i)) return false;
    }
    return true;
}

// A list of texts only; anything else counts as absent.
std::optional<std::vector<std::string>> textList(const JsonValue& entry, std::string_view key) {
    const JsonValue* value = entry.find(key);
    if (!value || !value->isArray()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : value->asArray()) {
        // One element that isn't a string discards the whole list. An empty array still gives an
        // empty list, which differs from an absent one.
        if (!element.isString()) return std::nullopt;
        texts.push_back(element.asString());
    }
    return texts;
}

// Efforts of models whose list doesn't name them.
std::vector<std::string> impliedEfforts(std::string_view id) {
    // "gpt-5-mini" gets the three efforts, "gpt-5-codex" and "gpt-4o" get none.
    bool reasoning = id.starts_with("o3") || id.starts_with("o4-mini");
    if (id.starts_with("gpt-5") && id.find("chat") == std::string_view::npos &&
        id.find("pro") == std::string_view::npos && id.find("codex") == std::string_view::npos)
        reasoning = true;
    if (!reasoning) return {};
    return {"low", "medium", "high"};
}

}  // namespace

std::vector<ChatModel> ChatModel::parseCatalog(const std::vector<JsonValue>& entries) {
    std::vector<ChatModel> models;
    std::set<std::string, std::less<>> seen;
    for (const auto& entry : entries) {
        if (const JsonValue* visibility = entry.find("visibility"))
            if (!visibility->isString() || visibility->asString() != "list") continue;
        const std::string* id = stringMember(entry, "slug");
        if (!id) id = stringMember(entry, "id");
        if (!id || !isIdentifier(*id)) continue;
        // Comes after the other tests, so a hidden entry doesn't block a later listed one with the
        // same identifier.
        if (!seen.insert(*id).second) continue;

        ChatModel model;
        model.id = *id;
        std::string_view shown;
        if (const std::string* name = stringMember(entry, "display_name")) shown = trimmedWhitespaceAndNewlines(*name);
        model.name = shown.empty() ? *id : characterPrefix(shown, longestName);
        if (auto modalities = textList(entry, "input_modalities"))
            model.acceptsImages = std::find(modalities->begin(), modalities->end(), "image") != modalities->end();
        if (auto efforts = textList(entry, "supported_reasoning_efforts")) {
            // Walking effortOrder sorts the efforts and drops unknown and repeated ones: "high",
            // "low", "low", "turbo" becomes "low", "high". An empty list leaves the model without
            // efforts; the identifier decides only when textList returns nothing.
            for (auto effort : effortOrder)
                if (std::find(efforts->begin(), efforts->end(), effort) != efforts->end())
                    model.reasoningEfforts.emplace_back(effort);
        } else {
            model.reasoningEfforts = impliedEfforts(*id);
        }
        models.push_back(std::move(model));
    }
    return models;
}

}  // namespace mirl
