#include "platform/FileUserDefaults.h"

#include <cerrno>

#include "core/base/AtomicFile.h"

namespace mirl {

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::string text;
    try {
        text = readFile(file_);
    } catch (const FileError& e) {
        if (e.code() != ENOENT) loadError_ = std::string("The settings couldn’t be read: ") + e.what();
        return;
    }
    try {
        Json parsed = parseJson(text);
        if (!parsed.is_object()) throw JsonError("The data couldn’t be read because it isn’t in the correct format.");
        values_ = std::move(parsed);
    } catch (const JsonError& e) {
        // Keep the damaged file for the user; the next change writes a fresh one.
        std::string kept;
        try {
            kept = setAside(file_, "defaults-unreadable-", ".json").filename().string();
        } catch (const FileError& copyError) {
            kept = std::string("(the copy failed: ") + copyError.what() + ")";
        }
        loadError_ = std::string("The settings couldn’t be read. A backup was retained: ") + kept + ". " + e.what();
    }
}

std::optional<Json> FileUserDefaults::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void FileUserDefaults::set(const std::string& key, Json value) {
    writeJson(value);  // refuses a value that could never be written, before it is kept
    values_[key] = std::move(value);
    changed_.emit(key);
    save();
}

void FileUserDefaults::remove(const std::string& key) {
    if (values_.erase(key) == 0) return;
    changed_.emit(key);
    save();
}

void FileUserDefaults::save() {
    makeDirectory(file_.parent_path(), 0700);
    writeFileAtomically(file_, writeJson(values_), 0600);
}

}  // namespace mirl
