/*
 * Turns a picked file into the PNG bytes kept as a profile's custom icon. The path passes an
 * extension check, a bounded read and a decode with re-encoding, in that order. Each step reports
 * failure by throwing through `fail`, so a returned value is a finished PNG.
 */
#include "core/profiles/ProfileIconImport.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/sites/FaviconDecoding.h"

namespace mirl::ProfileIconImport {

namespace {

using Kind = ProfileIconImportError::Kind;

[[noreturn]] void fail(Kind kind, const std::string& what) { throw ProfileIconImportError(kind, what); }

struct FileHandle {
    int fd = -1;
    // Runs during unwinding too, so the throws in `readFile` leave no descriptor open.
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool acceptedExtension(const std::filesystem::path& path) {
    const std::string extension = asciiLowercased(path.extension().string());
    return extension == ".png" || extension == ".svg";
}

Bytes readFile(const std::filesystem::path& path) {
    // Non-blocking, so that opening a pipe never waits for a writer; it is refused below.
    FileHandle file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) fail(Kind::readFailed, std::strerror(errno));
    struct stat info {};
    // Asks the open descriptor rather than the path, so the answer concerns the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0) fail(Kind::readFailed, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) fail(Kind::tooLarge, "not a regular file");
    Bytes bytes;
    std::string& data = bytes.value;
    // The extra byte tells a full file from an oversized one: 1,000,000 bytes leave one place free
    // and end at a read of 0, while 1,000,001 bytes fill the buffer and are refused.
    data.resize(largestFileBytes + 1);
    std::size_t filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(file.fd, data.data() + filled, data.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(Kind::readFailed, std::strerror(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled == 0 || filled > largestFileBytes) fail(Kind::tooLarge, "the file is empty or larger than 1 MB");
    data.resize(filled);
    return bytes;
}

Bytes storedPNG(std::string_view bytes) {
    auto image = decodeFavicon(bytes);
    if (!image || image->width <= 0 || image->height <= 0) fail(Kind::corruptFile, "not a usable image");
    // The pixbuf borrows the pixels without copying them, so `image` must outlive it; being
    // declared first, it is destroyed last. A row takes width × 4 bytes, one each for red, green,
    // blue and alpha.
    auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image->width, image->height,
                                 image->width * 4, nullptr, nullptr));
    if (!pixbuf) fail(Kind::corruptFile, "no picture could be made");
    gchar* saving = nullptr;
    gsize size = 0;
    const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf.get(), &saving, &size, "png", nullptr, nullptr);
    GCharHandle buffer(saving);
    if (!saved || !buffer) fail(Kind::corruptFile, "no PNG could be made");
    Bytes png;
    // The length must be passed, since PNG data contains zero bytes.
    png.value.assign(buffer.get(), size);
    return png;
}

Bytes importCustomIcon(const std::filesystem::path& path) {
    if (!acceptedExtension(path)) fail(Kind::corruptFile, "not a PNG or SVG file");
    const Bytes bytes = readFile(path);
    return storedPNG(bytes.value);
}

}  // namespace mirl::ProfileIconImport
