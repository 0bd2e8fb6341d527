#include "core/import/ImportedPinnedTabs.h"

#include <lz4.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "core/base/JsonValue.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/profiles/ProfileImportFailure.h"

namespace mirl {

namespace {

constexpr std::size_t sessionTextLimit = 50'000'000;
constexpr std::size_t pinnedTabLimit = 500;
constexpr std::size_t sessionWindowLimit = 100;
constexpr std::size_t sessionWindowTabLimit = 10000;
constexpr std::size_t sessionRecordLimit = 10000;
constexpr std::size_t pickleStringLimit = 32768;

bool isPublicWebAddress(std::string_view address) {
    auto url = Url::parse(address);
    if (!url || !url->scheme()) return false;
    auto scheme = asciiLowercased(*url->scheme());
    return (scheme == "http" || scheme == "https") && url->host() && !url->host()->empty() &&
           !url->hasUserInfo();
}

SavedTab pinnedTab(std::string title, std::string address) {
    SavedTab tab;
    tab.title = std::move(title);
    tab.address = address;
    tab.pinned = true;
    tab.page = BrowserPage::web;
    tab.pinnedAddress = std::move(address);
    return tab;
}

std::int64_t int32At(std::string_view bytes, std::size_t at) {
    auto b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                     std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

bool isArrayOfObjects(const JsonValue* value) {
    if (!value || !value->isArray()) return false;
    return std::all_of(value->asArray().begin(), value->asArray().end(),
                       [](const JsonValue& element) { return element.isObject(); });
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes) {
    std::string out;
    std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= units) return std::nullopt;
            char32_t low = unit(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::vector<SavedTab> readFirefoxSession(std::string_view bytes) {
    std::string decompressed;
    std::string_view text = bytes;
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("mozLz40\0", 8)) {
        if (bytes.size() < 13) throw ProfileImport::Failure(incompleteSessionText);
        std::int64_t size = static_cast<std::uint32_t>(int32At(bytes, 8));
        if (size < 1 || size > static_cast<std::int64_t>(sessionTextLimit))
            throw ProfileImport::Failure(incompleteSessionText);
        decompressed.resize(static_cast<std::size_t>(size));
        auto block = bytes.substr(12);
        int written =
            LZ4_decompress_safe_partial(block.data(), decompressed.data(), static_cast<int>(block.size()),
                                        static_cast<int>(size), static_cast<int>(size));
        if (written < size) throw ProfileImport::Failure(incompleteSessionText);
        text = decompressed;
    }
    if (text.size() > sessionTextLimit) throw ProfileImport::Failure(incompleteSessionText);
    auto root = parseJson(text);
    if (!root.isObject() && !root.isArray()) throw JsonError("The data isn’t a JSON object or array.");
    const JsonValue* windows = root.isObject() ? root.find("windows") : nullptr;
    if (!isArrayOfObjects(windows)) throw ProfileImport::Failure(incompleteSessionText);
    std::vector<SavedTab> tabs;
    const auto& windowList = windows->asArray();
    for (std::size_t w = 0; w < std::min(windowList.size(), sessionWindowLimit); ++w) {
        const JsonValue* windowTabs = windowList[w].find("tabs");
        if (!isArrayOfObjects(windowTabs)) continue;
        const auto& tabList = windowTabs->asArray();
        for (std::size_t t = 0; t < std::min(tabList.size(), sessionWindowTabLimit); ++t) {
            const auto& tab = tabList[t];
            if (boolMember(tab, "pinned") != true) continue;
            const JsonValue* entries = tab.find("entries");
            if (!isArrayOfObjects(entries) || entries->asArray().empty()) continue;
            auto count = static_cast<std::int64_t>(entries->size());
            const JsonValue* indexValue = tab.find("index");
            std::int64_t index = indexValue && indexValue->isInteger() ? indexValue->asInteger() : count;
            if (index < 1 || index > count) continue;
            const auto& entry = entries->asArray()[static_cast<std::size_t>(index - 1)];
            const std::string* address = stringMember(entry, "url");
            if (!address || !isPublicWebAddress(*address)) continue;
            const std::string* title = stringMember(entry, "title");
            tabs.push_back(pinnedTab(title ? *title : *address, *address));
            if (tabs.size() == pinnedTabLimit) return tabs;
        }
    }
    return tabs;
}

std::optional<std::string> pickleString(std::string_view payload, std::size_t& offset, bool wide) {
    if (offset > payload.size() || payload.size() - offset < 4) return std::nullopt;
    std::int64_t count = int32At(payload, offset);
    if (count < 0) return std::nullopt;
    std::size_t length = static_cast<std::size_t>(count) * (wide ? 2 : 1);
    if (length > pickleStringLimit || payload.size() - offset - 4 < length) return std::nullopt;
    auto text = payload.substr(offset + 4, length);
    offset = (offset + 4 + length + 3) / 4 * 4;
    if (wide) return utf16ToUtf8(text);
    if (!isValidUtf8(text)) return std::nullopt;
    return std::string(text);
}

std::vector<SavedTab> readChromiumSession(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.size() > sessionTextLimit || bytes.substr(0, 4) != "SNSS")
        throw ProfileImport::Failure(incompleteSessionText);
    auto version = int32At(bytes, 4);
    if (version != 1 && version != 3) throw ProfileImport::Failure(encryptedSessionText);
    struct Tab {
        bool pinned = false;
        std::int64_t window = 0;
        std::int64_t position = 0;
        std::optional<std::int64_t> selected;
        std::map<std::int64_t, std::pair<std::string, std::string>> navigations;
    };
    std::map<std::int64_t, Tab> records;
    std::size_t at = 8;
    while (at < bytes.size()) {
        if (bytes.size() - at < 2) throw ProfileImport::Failure(incompleteSessionText);
        std::size_t size = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                       << 8;
        if (size == 0 || bytes.size() - at - 2 < size) throw ProfileImport::Failure(incompleteSessionText);
        int id = static_cast<unsigned char>(bytes[at + 2]);
        auto payload = bytes.substr(at + 3, size - 1);
        at += 2 + size;
        if (payload.size() < 4) continue;
        switch (id) {
            case 0:
                if (payload.size() >= 8) records[int32At(payload, 4)].window = int32At(payload, 0);
                break;
            case 2:
                if (payload.size() >= 8) records[int32At(payload, 0)].position = int32At(payload, 4);
                break;
            case 3:
            case 16:
                records.erase(int32At(payload, 0));
                break;
            case 4:
            case 17: {
                auto window = int32At(payload, 0);
                std::erase_if(records, [&](const auto& record) { return record.second.window == window; });
                break;
            }
            case 6: {
                if (payload.size() < 16) break;
                std::size_t offset = 12;
                auto address = pickleString(payload, offset, false);
                if (!address) break;
                auto title = pickleString(payload, offset, true);
                if (!title || !isPublicWebAddress(*address)) break;
                records[int32At(payload, 4)].navigations[int32At(payload, 8)] = {std::move(*address),
                                                                                 std::move(*title)};
                break;
            }
            case 7:
                if (payload.size() >= 8) records[int32At(payload, 0)].selected = int32At(payload, 4);
                break;
            case 12:
                if (payload.size() >= 5) records[int32At(payload, 0)].pinned = payload[4] != 0;
                break;
            default:
                break;
        }
        if (records.size() > sessionRecordLimit) throw ProfileImport::Failure(incompleteSessionText);
    }
    std::vector<std::pair<std::int64_t, const Tab*>> order;
    for (const auto& [tabID, tab] : records) order.emplace_back(tabID, &tab);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->window, a.second->position, a.first) <
               std::tie(b.second->window, b.second->position, b.first);
    });
    std::vector<SavedTab> tabs;
    for (const auto& entry : order) {
        const Tab& tab = *entry.second;
        if (!tab.pinned || tab.navigations.empty()) continue;
        auto index = tab.selected ? *tab.selected : tab.navigations.rbegin()->first;
        auto navigation = tab.navigations.find(index);
        if (navigation == tab.navigations.end()) continue;
        const auto& [address, title] = navigation->second;
        tabs.push_back(pinnedTab(title.empty() ? address : title, address));
        if (tabs.size() == pinnedTabLimit) break;
    }
    return tabs;
}

}  // namespace mirl
