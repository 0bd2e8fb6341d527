#include "platform/DefaultBrowser.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <sstream>

#include "core/base/AtomicFile.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

std::string quotedArgument(const std::string& argument) {
    if (argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos) return argument;
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    // A desktop file reads "\\" as one backslash before the quoting applies.
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string desktopFileFor(const std::string& templateText, const std::string& program) {
    std::istringstream in(templateText);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=mirl", 0) == 0) line = "Exec=" + quotedArgument(program) + line.substr(9);
        out += line + "\n";
    }
    return out;
}

namespace {

// On the main thread only at install as the default browser: the desktop reads the files next.
void installUserFile(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    try {
        if (readFile(file) == text) return;
    } catch (const std::exception&) {
        // Not there yet.
    }
    writeFileAtomically(file, text, 0644);
}

}  // namespace

void installDesktopFile(const std::filesystem::path& dataHome, const std::string& text) {
    installUserFile(dataHome / "applications" / desktopFileName, text);
}

void installAppIcon(const std::filesystem::path& dataHome, const std::string& svg) {
    installUserFile(dataHome / "icons" / "hicolor" / "scalable" / "apps" / "app.quorvel.mirl.svg", svg);
}

void makeDefaultBrowser(const std::string& desktopID) {
    auto info = GObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(desktopID.c_str()));
    if (!info) throw DefaultBrowserError("mirl’s desktop file “" + desktopID + "” is not installed.");
    for (const char* type : {"x-scheme-handler/https", "x-scheme-handler/http"}) {
        GError* error = nullptr;
        if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type, &error)) {
            GErrorHandle failure(error);
            throw DefaultBrowserError(failure ? failure->message : "the desktop did not say why.");
        }
    }
}

}  // namespace mirl
