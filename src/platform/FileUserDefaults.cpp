#include "platform/FileUserDefaults.h"

#include <cerrno>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"

namespace mirl {

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    removeStaleTemporaries(file_.parent_path(), staleTemporaryAge);
    try {
        values_ = readValues(readFile(file_));
    } catch (const FileError& e) {
        if (e.code() != ENOENT) setAsideUnreadable(e.what());
    } catch (const JsonError& e) {
        setAsideUnreadable(e.what());
    }
}

void FileUserDefaults::setAsideUnreadable(const std::string& reason) {
    // Moved, not copied: the next launch finds no damaged file, so it is kept once, and the
    // move works even when the file can't be read.
    try {
        auto kept = moveAside(file_, "defaults-unreadable-", ".json");
        loadError_ = "The settings couldn’t be read. A backup was retained: " + kept.filename().string() + ". " + reason;
    } catch (const FileError& moveError) {
        // Writing would replace the only copy of the user's settings.
        keepsUnreadableFile_ = true;
        loadError_ = "The settings couldn’t be read or set aside, so they were left unchanged and changes won’t be saved: " +
                     reason + " (" + moveError.what() + ")";
    }
}

JsonValue FileUserDefaults::readValues(std::string_view text) {
    JsonValue values = parseJson(text);
    if (!values.isObject()) throw JsonError("The data couldn’t be read because it isn’t in the correct format.");
    return values;
}

std::optional<JsonValue> FileUserDefaults::value(const std::string& key) const {
    const JsonValue* found = values_.find(key);
    if (!found) return std::nullopt;
    return *found;
}

void FileUserDefaults::set(const std::string& key, JsonValue value) {
    // A value that could never be written (a number that isn't finite, nesting too deep as a
    // member of the file) is refused before it is kept.
    JsonWriter probe;
    probe.beginObject();
    putMember(probe, key, value);
    values_[key] = std::move(value);
    changed_.emit(key);
    save();
}

void FileUserDefaults::remove(const std::string& key) {
    if (!values_.erase(key)) return;
    changed_.emit(key);
    save();
}

void FileUserDefaults::save() {
    if (keepsUnreadableFile_) return;
    makeDirectory(file_.parent_path(), 0700);
    writeFileAtomically(file_, writeJson(values_), 0600);
}

}  // namespace mirl
