// Draws the program's icon at the fixed sizes the desktop asks for, one PNG each in the icon
// theme's layout (OUTPUT/NxN/apps/NAME.png). Run by the build: a window whose icon has a picture
// of its size starts without the vector image decoder.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::cerr << "usage: app-icon-pictures SVG OUTPUT SIZE...\n";
        return 2;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(argv[1], &error);
    if (!handle) {
        std::cerr << "app-icon-pictures: can’t read " << argv[1] << ": " << (error ? error->message : "") << "\n";
        return 1;
    }
    const std::filesystem::path output = argv[2];
    const std::string name = std::filesystem::path(argv[1]).stem().string();
    for (int i = 3; i < argc; ++i) {
        const int size = std::stoi(argv[i]);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, double(size), double(size)};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
        cairo_destroy(cr);
        const auto folder = output / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        const auto file = folder / (name + ".png");
        const bool written = drawn && cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (!written) {
            std::cerr << "app-icon-pictures: can’t draw " << file << (error ? std::string(": ") + error->message : "")
                      << "\n";
            return 1;
        }
    }
    g_object_unref(handle);
    return 0;
}
