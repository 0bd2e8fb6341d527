/*
 * Turns dropped or chosen files into chat attachments: pictures become upright, size-limited
 * JPEGs, while PDF, RTF and plain text files become UTF-8 text. ChatAttachmentBatch::load resolves
 * each URI and picks a reader by the file's name; the reader checks size and type before loading
 * the bytes, then hands them to the decoder. The decoders take bytes rather than paths. What the
 * user can't attach ends in a ChatGPTFailure carrying the text to show, and load gives back either
 * the whole batch or an exception.
 */
#include "core/ai/ChatAttachments.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/ai/ChatProviders.h"
#include "core/base/AtomicFile.h"
#include "core/base/CancellationToken.h"
#include "core/base/FeatureModule.h"
#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/Uuid.h"

namespace mirl {

namespace {

constexpr const char* notAnImageText = "this file isn’t a supported image.";
constexpr const char* notTextText = "this file isn’t supported text. use UTF-8 or UTF-16.";
constexpr const char* unreadableRtfText = "this rich text file can’t be read.";
constexpr const char* unreadablePdfText = "this PDF can’t be read or is password protected.";

// Being noreturn, it lets callers use a value right after the check that guards it, as
// chatImageJpeg does with its loader's picture.
[[noreturn]] void fail(const char* text) { throw ChatGPTFailure::message(text); }

// A null token means the work can't be cancelled. Cancelling throws its own type, so a caller can
// tell it from a refused file.
void checkCancelled(const CancellationToken* cancel) {
    if (cancel && cancel->isCancelled()) throw ChatCancelled();
}

// Closes the descriptor on every way out of readWhole, including its throws; -1 stands for a
// failed open and is left alone.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The size a regular file reports, or none for anything else (a folder, a pipe, a device).
std::optional<std::uintmax_t> regularFileSize(const std::filesystem::path& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as that file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    return static_cast<std::uintmax_t>(info.st_size);
}

// The whole file, stopping one byte past the limit: the caller then knows it grew too long.
std::string readWhole(const std::filesystem::path& path) {
    // Non-blocking, so that a file swapped for a pipe never makes us wait for a writer.
    OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        throw FileError(
            "the file “" + path.filename().string() + "” couldn’t be opened: " + std::strerror(errno), errno);
    std::string data;
    char chunk[65536];
    // With <= a file of exactly the limit still gets the read that finds its end, while a longer
    // one leaves the loop with more than the limit in hand. Callers must compare the size
    // afterwards, since nothing is thrown here for length.
    while (data.size() <= chatAttachmentFileLimit) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any byte arrives; that is no error, so the read
        // is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw FileError(
                "the file “" + path.filename().string() + "” couldn’t be read: " + std::strerror(errno),
                errno);
        if (got == 0) break;
        data.append(chunk, static_cast<std::size_t>(got));
    }
    return data;
}

// The extension without its dot, in lower case: "Notes.TXT" gives "txt", while "Makefile" and
// ".profile" give an empty string, which no reader accepts.
std::string lowerExtension(const std::filesystem::path& path) {
    auto extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // bytes from 0x80 up have as a signed char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Judges by the name alone, as no data is passed. A text file called "a.png" therefore takes the
// image path and is refused later, when chatImageJpeg can't decode it.
bool isImageName(const std::filesystem::path& path) {
    gboolean uncertain = FALSE;
    GCharHandle type(g_content_type_guess(path.filename().c_str(), nullptr, 0, &uncertain));
    if (!type) return false;
    return g_content_type_is_mime_type(type.get(), "image/*");
}

// Bytes of a Windows code page as UTF-8; what the code page lacks reads as U+FFFD.
std::string fromCodePage(std::string_view bytes, int codePage) {
    if (bytes.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::string name = "windows-" + std::to_string(codePage);
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !converter) {
        // ICU calls return at once when handed a status that already holds a failure, so it has to
        // be cleared before the second attempt.
        status = U_ZERO_ERROR;
        converter = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status) || !converter) return std::string(bytes.size(), '?');
    }
    std::unique_ptr<UConverter, void (*)(UConverter*)> held(converter, ucnv_close);
    // A character can take two UTF-16 units, hence twice the byte count. Should the output still
    // not fit, ICU reports a failure and the text becomes question marks, one for each byte.
    std::vector<UChar> units(bytes.size() * 2 + 4);
    status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::string(bytes.size(), '?');
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        char32_t c = units[i];
        // Joins a surrogate pair into one character and steps over its second half; a half without
        // its partner has no UTF-8 form and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// Groups whose text is never part of the document's own.
bool skippedDestination(std::string_view word) {
    // Of a field only the instruction, fldinst, is listed; its result isn't, so a link keeps its
    // visible text. The transparent comparator lets a string_view be looked up without building a
    // string.
    static const std::set<std::string, std::less<>> destinations = {"fonttbl",      "colortbl",
                                                                    "stylesheet",   "info",
                                                                    "pict",         "object",
                                                                    "header",       "headerl",
                                                                    "headerr",      "headerf",
                                                                    "footer",       "footerl",
                                                                    "footerr",      "footerf",
                                                                    "themedata",    "datastore",
                                                                    "listtable",    "listoverridetable",
                                                                    "rsidtbl",      "generator",
                                                                    "xmlnstbl",     "fldinst",
                                                                    "nonshppict",   "shpinst",
                                                                    "latentstyles", "colorschememapping",
                                                                    "filetbl",      "revtbl",
                                                                    "pgdsctbl",     "userprops",
                                                                    "bkmkstart",    "bkmkend",
                                                                    "mmathPr",      "field_instructions"};
    return destinations.contains(word);
}

// Paragraph and row ends become line feeds and cell ends become tabs, so "a\cell b\cell\row" reads
// as a, tab, b, tab, line feed. None means that the word shows no text.
std::optional<char32_t> rtfSymbol(std::string_view word) {
    static const std::pair<std::string_view, char32_t> symbols[] = {
        {"par", U'\n'},           {"line", U'\n'},          {"sect", U'\n'},        {"row", U'\n'},
        {"page", U'\n'},          {"tab", U'\t'},           {"cell", U'\t'},        {"emdash", U'\u2014'},
        {"endash", U'\u2013'},    {"bullet", U'\u2022'},    {"lquote", U'\u2018'},  {"rquote", U'\u2019'},
        {"ldblquote", U'\u201C'}, {"rdblquote", U'\u201D'}, {"emspace", U'\u2003'}, {"enspace", U'\u2002'},
        {"qmspace", U'\u2005'}};
    for (const auto& [name, symbol] : symbols)
        if (name == word) return symbol;
    return std::nullopt;
}

}  // namespace

// "rtf" is listed although it has its own parser; "pdf" is not, and readChatDocumentAttachment
// admits it separately. The set is built once and the reference stays valid.
const std::set<std::string, std::less<>>& chatTextFileExtensions() {
    static const std::set<std::string, std::less<>> extensions = {
        "txt", "md",  "markdown", "csv", "tsv", "json", "jsonl", "log", "xml",  "yaml", "yml", "swift",
        "js",  "jsx", "ts",       "tsx", "py",  "rb",   "rs",    "go",  "c",    "h",    "cpp", "hpp",
        "m",   "mm",  "html",     "htm", "css", "sh",   "zsh",   "sql", "toml", "ini",  "rtf"};
    return extensions;
}

// Tries UTF-8 first and falls back to UTF-16, failing on anything that is neither. Empty input
// gives empty text; refusing that is left to readChatDocumentAttachment.
std::string decodeChatText(std::string_view bytes) {
    std::string text;
    // GLib's check also fails on a NUL byte, which is what sends UTF-16 text made of ASCII
    // characters to the other branch.
    if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) {
        text.assign(bytes);
    } else {
        // Without a byte order mark the units are read as big-endian. The bytes FF FE 41 00 set
        // little and start at 2, giving 0x41, "A"; FE FF 00 41 gives the same.
        bool little = false;
        std::size_t start = 0;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE) {
            little = true;
            start = 2;
        } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                   static_cast<unsigned char>(bytes[1]) == 0xFF) {
            start = 2;
        }
        // An odd number of bytes can't be whole 16-bit units, and this check is what keeps unit()
        // from reading past the end.
        if ((bytes.size() - start) % 2 != 0) fail(notTextText);
        auto unit = [&](std::size_t at) -> char32_t {
            auto a = static_cast<unsigned char>(bytes[at]);
            auto b = static_cast<unsigned char>(bytes[at + 1]);
            return little ? static_cast<char32_t>(a | (b << 8)) : static_cast<char32_t>((a << 8) | b);
        };
        for (std::size_t at = start; at < bytes.size(); at += 2) {
            char32_t c = unit(at);
            if (c >= 0xD800 && c <= 0xDBFF) {
                // The second half of the pair takes bytes at + 2 and at + 3, so both must exist
                // before it is read.
                if (at + 3 >= bytes.size()) fail(notTextText);
                char32_t low = unit(at + 2);
                if (low < 0xDC00 || low > 0xDFFF) fail(notTextText);
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                fail(notTextText);
            }
            appendUtf8(text, c);
        }
    }
    // Valid UTF-8 has no NUL by now, so this catches UTF-16 input with a zero unit, a sign of
    // binary data.
    if (text.find('\0') != std::string::npos) fail(notTextText);
    return text;
}

std::string rtfPlainText(std::string_view rtf) {
    if (!rtf.starts_with("{\\rtf")) fail(unreadableRtfText);
    constexpr std::size_t depthLimit = 256;
    struct Group {
        bool skipped = false;
        int unicodeSkip = 1;
    };
    std::vector<Group> groups;
    std::string out;
    std::string pendingBytes;  // \'hh bytes waiting for the code page
    int codePage = 1252;
    int toSkip = 0;  // characters after a \u that stand in for it
    char32_t highSurrogate = 0;
    // Set by \* and used up by the next control word, which then hides its whole group: "{\*\foo
    // text}" yields nothing.
    bool starred = false;
    // Bytes are converted together, not singly, because some code pages spell one character with
    // two bytes, each written as its own \'hh.
    auto flushBytes = [&] {
        if (pendingBytes.empty()) return;
        out += fromCodePage(pendingBytes, codePage);
        pendingBytes.clear();
    };
    auto skipping = [&] { return !groups.empty() && groups.back().skipped; };
    // Flushing comes first so that gathered bytes land in the output ahead of the character that
    // followed them.
    auto emit = [&](char32_t c) {
        flushBytes();
        if (!skipping()) appendUtf8(out, c);
    };
    std::size_t i = 0;
    while (i < rtf.size()) {
        char c = rtf[i];
        if (c == '{') {
            flushBytes();
            if (groups.size() >= depthLimit) fail(unreadableRtfText);
            groups.push_back(groups.empty() ? Group{} : groups.back());
            toSkip = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (groups.empty()) fail(unreadableRtfText);
            groups.pop_back();
            toSkip = 0;
            ++i;
            if (groups.empty()) break;  // the document's end
            continue;
        }
        if (groups.empty()) fail(unreadableRtfText);
        // Bare line breaks only wrap the markup. Breaks in the text come from words such as \par,
        // or from a backslash right before the line end.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (toSkip > 0) {
                --toSkip;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x80) {
                emit(static_cast<char32_t>(static_cast<unsigned char>(c)));
            } else if (!skipping()) {
                pendingBytes += c;
            }
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= rtf.size()) fail(unreadableRtfText);
        char next = rtf[i + 1];
        if (next == '\'') {
            if (i + 3 >= rtf.size() || !std::isxdigit(static_cast<unsigned char>(rtf[i + 2])) ||
                !std::isxdigit(static_cast<unsigned char>(rtf[i + 3])))
                fail(unreadableRtfText);
            // Steps over the whole \'hh, so the two digits now lie just behind i: for \'e9 they
            // are read back as "e9", the byte 0xE9, which is é in code page 1252.
            i += 4;
            if (toSkip > 0) {
                --toSkip;
                continue;
            }
            if (!skipping())
                pendingBytes += static_cast<char>(std::stoi(std::string(rtf.substr(i - 2, 2)), nullptr, 16));
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            i += 2;
            if (toSkip > 0) {
                --toSkip;
                continue;
            }
            switch (next) {
                case '\\':
                case '{':
                case '}':
                    emit(static_cast<char32_t>(next));
                    break;
                case '~':
                    emit(U'\u00A0');
                    break;
                case '_':
                    emit(U'\u2011');
                    break;
                case '*':
                    starred = true;
                    break;
                case '\r':
                case '\n':
                    emit(U'\n');
                    break;
                default:
                    break;  // \- and the rest show nothing
            }
            continue;
        }
        // A control word is up to 32 letters, an optional signed number and one space that belongs
        // to the word. In "\li720 x" the word is "li", the number 720, and reading goes on at "x".
        std::size_t start = i + 1, end = start;
        while (end < rtf.size() && end - start < 32 && std::isalpha(static_cast<unsigned char>(rtf[end])))
            ++end;
        std::string_view word = rtf.substr(start, end - start);
        std::optional<long> number;
        std::size_t digits = end;
        // The minus is taken only when digits follow: "\par-" gives a line feed and then a visible
        // "-". Stopping at ten digits keeps the number within a 64-bit long.
        if (digits < rtf.size() && rtf[digits] == '-') ++digits;
        std::size_t numberStart = digits;
        while (digits < rtf.size() && digits - numberStart < 10 &&
               std::isdigit(static_cast<unsigned char>(rtf[digits])))
            ++digits;
        if (digits > numberStart) {
            number = std::stol(std::string(rtf.substr(end, digits - end)));
            end = digits;
        }
        if (end < rtf.size() && rtf[end] == ' ') ++end;
        i = end;
        if (toSkip > 0 && word != "bin") {
            --toSkip;
            continue;
        }
        if (word == "bin") {
            // Binary data of the given length follows; it is never text.
            std::size_t length = number && *number > 0 ? static_cast<std::size_t>(*number) : 0;
            // A length running past the end stops at the end, and the still open group then fails
            // the document below.
            i = std::min(rtf.size(), i + length);
            continue;
        }
        if (starred || skippedDestination(word)) {
            flushBytes();
            // Hides the rest of this group and the groups inside it; popping it brings back the
            // outer state.
            groups.back().skipped = true;
            starred = false;
            continue;
        }
        if (word == "ansicpg" && number) {
            // Bytes gathered so far belong to the old code page and must be converted before it
            // changes. The code page holds for the document, so a closing brace doesn't restore
            // it.
            flushBytes();
            codePage = static_cast<int>(*number);
        } else if (word == "uc" && number) {
            groups.back().unicodeSkip = static_cast<int>(std::clamp<long>(*number, 0, 16));
        } else if (word == "u" && number) {
            // RTF writes these numbers as signed 16-bit values, so those above 32767 appear
            // negative: -10179 becomes 55357, which is 0xD83D.
            long value = *number < 0 ? *number + 65536 : *number;
            char32_t unit = static_cast<char32_t>(std::clamp<long>(value, 0, 0xFFFF));
            toSkip = groups.back().unicodeSkip;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                highSurrogate = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (highSurrogate)
                    emit(0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
                else
                    emit(U'\uFFFD');
                highSurrogate = 0;
            } else {
                emit(unit);
            }
        } else if (auto symbol = rtfSymbol(word)) {
            emit(*symbol);
        }
    }
    flushBytes();
    // Input that ran out with a group still open was cut short, and is refused rather than
    // attached in part.
    if (!groups.empty() && i >= rtf.size()) fail(unreadableRtfText);
    return out;
}

// Checks the page count before any page's text is extracted, so a very long document is turned
// away early.
std::string pdfDocumentText(std::string_view bytes, const CancellationToken* cancel) {
    auto document = openPdfText(bytes);
    if (!document) fail(unreadablePdfText);
    const int pages = document->pages();
    // Has to come before the casts to an unsigned type, where a negative count would turn into a
    // huge one.
    if (pages < 0) fail(unreadablePdfText);
    if (static_cast<std::size_t>(pages) > chatPdfPageLimit) fail("attach a PDF with no more than 200 pages.");
    return joinedPdfPageText(
        static_cast<std::size_t>(pages),
        [&](std::size_t index) { return document->pageText(static_cast<int>(index)); }, cancel);
}

// Turns a missing PDF feature into the same failure type as other refusals, keeping its message.
// None is passed on for the caller to judge.
std::optional<PdfText> openPdfText(std::string_view bytes) {
    try {
        return PdfText::open(bytes);
    } catch (const FeatureUnavailable& missing) {
        throw ChatGPTFailure::message(missing.what());
    }
}

// Fetches pages one at a time through the callback, so cancelling or passing the character limit
// spares the work on the pages left.
std::string joinedPdfPageText(std::size_t pages, const std::function<std::string(std::size_t)>& pageText,
                              const CancellationToken* cancel) {
    std::string text;
    std::size_t characters = 0;
    for (std::size_t index = 0; index < pages; ++index) {
        checkCancelled(cancel);
        auto page = pageText(index);
        characters += characterCount(page);
        if (characters > chatDocumentCharacterLimit)
            fail("this PDF has too much text. attach an excerpt under 40,000 characters.");
        // An empty page still gets its separator: "a", "" and "b" join with four line feeds
        // between the letters. These aren't in the running count, but readChatDocumentAttachment
        // counts the joined text with them.
        if (index > 0) text += "\n\n";
        text += page;
    }
    return text;
}

// Expects the extension as lowerExtension gives it, in lower case without a dot. Whatever isn't
// "pdf" or "rtf" is decoded as plain text, so deciding which extensions are allowed is up to the
// caller. Only the PDF path looks at the token.
std::string chatDocumentText(std::string_view extension, std::string_view bytes,
                             const CancellationToken* cancel) {
    if (extension == "pdf") return pdfDocumentText(bytes, cancel);
    if (extension == "rtf") return rtfPlainText(bytes);
    return decodeChatText(bytes);
}

namespace {

// Carries the verdict of sizeImage, a signal handler that can't return one, back to chatImageJpeg.
struct ImageSizing {
    bool refused = false;
};

// Runs while the loader is being fed, once the picture's dimensions are known and before its
// pixels are made. The product is taken in 64 bits because two large int sides would overflow an
// int.
void sizeImage(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* sizing = static_cast<ImageSizing*>(data);
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > chatImagePixelLimit) {
        sizing->refused = true;
        // A target of no size stops the decoder before it makes the declared picture.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int longer = std::max(width, height);
    // Smaller pictures keep their size; nothing is enlarged.
    if (longer <= chatImageSideLimit) return;
    const double scale = static_cast<double>(chatImageSideLimit) / longer;
    // Adding 0.5 rounds to the nearest pixel, and the floor of 1 keeps thin pictures alive. If the
    // side limit were 1000, 3000 × 2000 would become 1000 × 667, and 4000 × 1 would become 1000 ×
    // 1 instead of losing its height.
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                               std::max(1, static_cast<int>(height * scale + 0.5)));
}

}  // namespace

// Decodes, turns upright, flattens onto white and encodes again, so the result is a JPEG whatever
// the source format was.
Bytes chatImageJpeg(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > chatAttachmentFileLimit) fail(notAnImageText);
    auto held = GObjectRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GdkPixbufLoader* loader = held.get();
    ImageSizing sizing;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizeImage), &sizing);
    constexpr std::size_t chunk = 64 * 1024;
    bool failed = false;
    // Feeding in pieces lets a refusal by sizeImage end the loop after the piece that revealed the
    // dimensions.
    for (std::size_t offset = 0; offset < bytes.size() && !sizing.refused; offset += chunk) {
        const std::size_t length = std::min(chunk, bytes.size() - offset);
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + offset), length,
                                     nullptr)) {
            failed = true;
            break;
        }
    }
    // Closed on failure too, since a loader must be closed before its last reference goes. The
    // result counts as well: closing is where a truncated picture can come to light.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // The loader owns this picture, so it isn't adopted; the pictures made from it below are new
    // references and are.
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader);
    if (failed || !closed || sizing.refused || !loaded) fail(notAnImageText);
    // Applies the rotation that a camera only notes in the metadata. The JPEG saved below is given
    // no such note, so the pixels themselves must be upright.
    auto upright = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(loaded));
    if (!upright) fail(notAnImageText);
    GObjectRef<GdkPixbuf> opaque = upright;
    // JPEG has no transparency: what shows through comes out white.
    if (gdk_pixbuf_get_has_alpha(upright.get())) {
        // Both checkerboard colours are white, which makes the backdrop plain, and the size is
        // unchanged, so nearest-neighbour scaling alters no pixel.
        opaque = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_composite_color_simple(
            upright.get(), gdk_pixbuf_get_width(upright.get()), gdk_pixbuf_get_height(upright.get()),
            GDK_INTERP_NEAREST, 255, 256, 0xFFFFFFu, 0xFFFFFFu));
        if (!opaque) throw FileError("the image couldn’t be made into a JPEG.", EIO);
    }
    gchar* saving = nullptr;
    gsize size = 0;
    const gboolean saved =
        gdk_pixbuf_save_to_buffer(opaque.get(), &saving, &size, "jpeg", nullptr, "quality", "85", nullptr);
    // Takes ownership before the result is tested, so the buffer is freed on the failing path as
    // well.
    GCharHandle buffer(saving);
    if (!saved || !buffer || size == 0) throw FileError("the image couldn’t be made into a JPEG.", EIO);
    return Bytes{std::string(buffer.get(), size)};
}

// Keeps the size of the file on disk along with the JPEG, because the batch total is reckoned from
// source sizes.
ChatImageAttachment readChatImageAttachment(const std::filesystem::path& path) {
    auto size = regularFileSize(path);
    if (!size || *size > chatAttachmentFileLimit) fail("choose an image smaller than 10 MB.");
    auto bytes = readWhole(path);
    // The file may have grown since its size was asked for, so the bytes in hand are measured
    // again.
    if (bytes.size() > chatAttachmentFileLimit) fail(notAnImageText);
    return ChatImageAttachment{Uuid::make(), path.filename().string(), chatImageJpeg(bytes),
                               static_cast<std::int64_t>(*size)};
}

ChatDocumentAttachment readChatDocumentAttachment(const std::filesystem::path& path,
                                                  const CancellationToken* cancel) {
    auto size = regularFileSize(path);
    if (!size || *size > chatAttachmentFileLimit)
        fail("each attachment must be a regular file no larger than 10 MB.");
    auto extension = lowerExtension(path);
    // Refusing by extension here means a file of the wrong kind is never read.
    if (extension != "pdf" && !chatTextFileExtensions().contains(extension))
        fail("unsupported file. attach an image, PDF, plain text or code file.");
    auto bytes = readWhole(path);
    if (bytes.size() > chatAttachmentFileLimit) fail("each attachment must be no larger than 10 MB.");
    auto text = chatDocumentText(extension, bytes, cancel);
    // A scanned PDF without selectable text yields only the line feeds between its pages, which
    // trimming reduces to nothing.
    if (trimmedWhitespaceAndNewlines(text).empty())
        fail("this file has no readable text. scanned PDFs need selectable text.");
    if (characterCount(text) > chatDocumentCharacterLimit) fail("attach an excerpt under 40,000 characters.");
    return ChatDocumentAttachment{Uuid::make(), path.filename().string(), std::move(text),
                                  static_cast<std::int64_t>(bytes.size())};
}

// Adds the files to those already attached, which arrive by value and count toward each limit. The
// first file that fails ends the whole load.
ChatAttachmentBatch ChatAttachmentBatch::load(const std::vector<std::string>& uris,
                                              std::vector<ChatImageAttachment> images,
                                              std::vector<ChatDocumentAttachment> documents,
                                              bool acceptsImages, const CancellationToken* cancel) {
    if (uris.empty()) fail("this drop doesn’t contain a readable file.");
    // Counted before any file is opened: with one image and one document attached, three more make
    // five and are refused at once.
    if (images.size() + documents.size() + uris.size() > chatAttachmentCountLimit)
        fail("attach up to 4 files.");
    for (const auto& uri : uris) {
        checkCancelled(cancel);
        GCharHandle filename(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
        // GLib gives no filename for a URI that isn't a file one, such as a web address dragged
        // from a browser.
        if (!filename) fail("attach a local file.");
        std::filesystem::path path(filename.get());
        if (isImageName(path)) {
            if (!acceptsImages) fail("choose an image-capable ChatGPT model before attaching images.");
            images.push_back(readChatImageAttachment(path));
        } else {
            documents.push_back(readChatDocumentAttachment(path, cancel));
        }
        // Totals are taken anew after each file, so going over ends the load before the next one
        // is read. Images count with their source size, or with their JPEG's size when none was
        // recorded.
        std::uint64_t bytes = 0;
        for (const auto& image : images)
            bytes += image.sourceByteCount ? static_cast<std::uint64_t>(*image.sourceByteCount)
                                           : image.jpeg.value.size();
        for (const auto& document : documents) bytes += static_cast<std::uint64_t>(document.fileBytes);
        if (bytes > chatAttachmentTotalBytesLimit) fail("attachments must total no more than 20 MB.");
        // A limit on all documents together, on top of the one that readChatDocumentAttachment
        // sets for each.
        std::size_t characters = 0;
        for (const auto& document : documents) characters += characterCount(document.text);
        if (characters > chatDocumentsCharacterLimit)
            fail("attached text must total no more than 80,000 characters.");
    }
    return ChatAttachmentBatch{std::move(images), std::move(documents)};
}

}  // namespace mirl
