/*
 * Tests the browser chrome's icon widgets against live GTK and Fontconfig, both by asking them for
 * their state and by counting pixels they draw. An icon picture comes from the icon font, from
 * drawing code for certain icons the font lacks, or from the desktop's symbolic icons, and the
 * tests pin down which source answers when. That choice and the motion setting come from a
 * defaults store and a Desktop object, given to a view directly or shared through
 * ChromeSettings::Scope. Tests that need mapped widgets present a window and run the main loop
 * until a condition holds, since mapping and layout are not finished when present() returns. The
 * two checks on loaded libraries run in child processes, because a library once mapped by an
 * earlier test would spoil the answer.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdkmm/display.h>
#include <giomm/file.h>
#include <gtkmm/box.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/Desktop.h"
#include "gui/app/AppIcon.h"
#include "core/sites/IconGlyphs.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/DrawnIcons.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/IconFont.h"
#include "gui/sites/TarnveldIcon.h"
#include "support/MainLoop.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

namespace mirl {
namespace {

// Shared base of the tests: it brings GTK up once for the suite and keeps no state between tests,
// so each test makes its own settings and windows.
class IconControlsTest : public ::testing::Test {
protected:
    // gtk_init_check() reports a missing display by returning false, where gtk_init() would end
    // the process. The assertion then leaves this function before the gtkmm step. gtkmm's wrapper
    // types are registered by hand because no Gtk::Application is created here to do it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    // Returns the natural width and height a widget asks for, without needing it in a window. The
    // -1 means that the other dimension is unconstrained, so the height is not the one for the
    // width just found.
    static std::pair<int, int> measured(Gtk::Widget& widget) {
        int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
        widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, naturalBaseline);
        // Both calls write to the same variables, so the width has to be saved before the vertical
        // measurement overwrites it.
        int width = natural;
        widget.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, naturalBaseline);
        return {width, natural};
    }
};

TEST_F(IconControlsTest, TheIconFontIsRegisteredAndDrawsTheSetsGlyphs) {
    IconFont* font = IconFont::shared();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), "Inter");
    // The query asks Fontconfig itself, independently of IconFont, so it shows that registration
    // reached the process's current configuration. The pattern and the returned set both belong to
    // the caller and are freed below.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Inter"));
    FcFontSet* fonts = FcFontList(FcConfigGetCurrent(), pattern, nullptr);
    EXPECT_GT(fonts->nfont, 0);  // fontconfig knows it, for this process
    FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);

    auto back = font->image(rawValue(MirlIcon::back), 16, std::nullopt, false, true);
    ASSERT_TRUE(back);
    // The last argument asks for trimming. The same glyph untrimmed is at least 20 pixels wide, so
    // a width under 20 can only come from cutting away the empty margin.
    EXPECT_LT(back->width, 20);  // trimmed to the ink
    auto untrimmed = font->image(rawValue(MirlIcon::back), 16, std::nullopt, false, false);
    ASSERT_TRUE(untrimmed);
    EXPECT_GE(untrimmed->width, 20);
    EXPECT_GE(untrimmed->height, 20);
    // The automatic weight at 16 points is 100: the same image.
    EXPECT_EQ(font->image(rawValue(MirlIcon::back), 16, 100, false, true), back);
    // An untrimmed image leaves room around the glyph: at size 16 this one is exactly 20 by 20, 4
    // more than the size in each direction.
    auto info = font->image(rawValue(MirlIcon::info), 16, std::nullopt, false, false);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 20);
    EXPECT_EQ(info->height, 20);
    EXPECT_TRUE(font->image(rawValue(MirlIcon::expand), 16, std::nullopt, false, false));
    // Private-use glyphs mean other things in this font: the symbolic icons stand in.
    EXPECT_FALSE(font->image(rawValue(MirlIcon::share), 16, std::nullopt, false, false));
    EXPECT_FALSE(font->image(rawValue(MirlIcon::globe), 16, std::nullopt, false, false));  // not in the font
    // Sizes out of range give an empty result instead of an image: 0 at the low end, 513 at the
    // high end.
    EXPECT_FALSE(font->image("\u2190", 0, std::nullopt, false, false));
    EXPECT_FALSE(font->image("\u2190", 513, std::nullopt, false, false));
    // A hollow star filled is darker than its outline.
    auto count = [](const GlyphImageRef& image) {
        // Adds up the mask's bytes, one per pixel, as a measure of how much ink the glyph has.
        // Rows are stepped by the stride, which may be larger than the width because Cairo pads
        // rows for alignment.
        auto& surface = image->mask;
        long sum = 0;
        for (int y = 0; y < surface->get_height(); ++y)
            for (int x = 0; x < surface->get_width(); ++x)
                sum += surface->get_data()[y * surface->get_stride() + x];
        return sum;
    };
    auto hollow = font->image(rawValue(MirlIcon::favorite), 20, std::nullopt, false, false);
    auto filled = font->image(rawValue(MirlIcon::favorite), 20, std::nullopt, true, false);
    ASSERT_TRUE(hollow && filled);
    // Filling must add clearly more than rounding or antialiasing could: if the outline sums to
    // 1000, the filled star has to exceed 1500.
    EXPECT_GT(count(filled), count(hollow) * 3 / 2);
}

TEST_F(IconControlsTest, IconsFollowTheIconStyle) {
    test::MemoryUserDefaults defaults;
    // The icon gets its own store by pointer, so the store is declared first and outlives it. The
    // checks below change the store after the icon exists, and no main loop runs in between, so
    // the new style must already count at the next question.
    TarnveldIcon back(MirlIcon::back, 16, std::nullopt, false, &defaults);
    EXPECT_TRUE(back.showsGlyph());
    defaults.setString("mirl.iconStyle", "system");
    EXPECT_FALSE(back.showsGlyph());
    // Only "system" switches to the desktop's icons. An unknown value behaves like the default and
    // brings the glyph back.
    defaults.setString("mirl.iconStyle", "anything else");
    EXPECT_TRUE(back.showsGlyph());
    TarnveldIcon share(MirlIcon::share, 16);
    EXPECT_FALSE(share.showsGlyph());
    // The symbolic icon keeps a frame of its size plus 2, so 16 asks for 18 by 18.
    EXPECT_EQ(measured(share), std::make_pair(18, 18));
}

TEST_F(IconControlsTest, IconButtonsTakeTheSameHitAreaWhateverTheirSize) {
    int pressed = 0;
    IconButton small(MirlIcon::reload, "reload this page", 12, [&] { ++pressed; });
    IconButton large(MirlIcon::reload, "reload this page", 20, [&] { ++pressed; });
    // The glyph size does not reach the layout: 12 and 20 both ask for 26 by 26, so buttons with
    // different icons line up and are equally easy to hit.
    EXPECT_EQ(measured(small), std::make_pair(26, 26));
    EXPECT_EQ(measured(large), std::make_pair(26, 26));
    EXPECT_EQ(small.get_tooltip_text(), "reload this page");
    EXPECT_TRUE(small.has_css_class("mirl-icon-button"));
    EXPECT_TRUE(small.has_css_class("mirl-button"));

    // Pressed in a real window: the action runs.
    Gtk::Window window;
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 0);
    int opened = 0;
    AddressSecurityButton site(MirlIcon::lock, [&] { ++opened; });
    row.append(small);
    row.append(site);
    window.set_child(row);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.get_mapped(); }));
    // activate() may return before the action has run, so the count is awaited in the main loop
    // instead of being read at once.
    small.activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return pressed == 1; }, 5));
    site.activate();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return opened == 1; }, 5));
    // Still 1 after the second button was activated: each button ran its own action, and the first
    // ran only once.
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(small.has_css_class("reduce-motion"));

    EXPECT_EQ(measured(site), std::make_pair(24, 22));
    EXPECT_EQ(site.get_tooltip_text(), "website settings");

    ChromeLoadingIndicator spinner;
    EXPECT_EQ(measured(spinner), std::make_pair(11, 11));
    // The row is a local that is destroyed before the window, so it is taken out while both still
    // exist.
    window.unset_child();
    window.destroy();
}

// Views made without defaults of their own, as most of the chrome makes them, follow the
// application's icon style and motion setting through the shared chrome settings.
TEST_F(IconControlsTest, ViewsWithoutTheirOwnDefaultsFollowTheSharedSettings) {
    test::MemoryUserDefaults defaults;
    Desktop desktop;
    TarnveldIcon back(MirlIcon::back, 16);
    IconButton reload(MirlIcon::reload, "reload this page", 16, nullptr);
    ChromeLoadingIndicator spinner;
    EXPECT_TRUE(back.showsGlyph());  // nothing attached: glyphs and motion
    EXPECT_TRUE(spinner.animating());
    {
        // Attaches the store and the desktop for this block only. The three views above were made
        // before it, so they have to notice the attachment as well as later changes.
        ChromeSettings::Scope settings(&defaults, &desktop);
        struct Case {
            const char* style;
            bool reduceMotion;
            bool glyphs;
        };
        // The four steps cover each pairing of glyphs on or off with motion on or off. The first
        // differs from the unattached state in style alone, the second then flips both settings at
        // once, so neither can hide behind the other.
        for (Case step : {Case{"system", false, false}, Case{"mirl", true, true}, Case{"system", true, false},
                          Case{"something else", false, true}}) {
            SCOPED_TRACE(step.style);
            defaults.setString("mirl.iconStyle", step.style);
            desktop.reduceMotion = step.reduceMotion;
            // The new value is assigned first and the signal emitted by hand afterwards, so that a
            // listener reading the setting during the signal finds the new value.
            desktop.reduceMotionChanged.emit();
            EXPECT_EQ(back.showsGlyph(), step.glyphs);
            EXPECT_EQ(reload.iconView().showsGlyph(), step.glyphs);
            EXPECT_EQ(reload.has_css_class("reduce-motion"), step.reduceMotion);
            EXPECT_EQ(spinner.animating(), !step.reduceMotion);
            // Made now, they start in the current state.
            TarnveldIcon fresh(MirlIcon::forward, 16);
            // Built after the change was announced, these views get no signal for it and must read
            // the current state when constructed.
            IconButton freshButton(MirlIcon::close, "close", 16, nullptr);
            ChromeLoadingIndicator freshSpinner;
            EXPECT_EQ(fresh.showsGlyph(), step.glyphs);
            EXPECT_EQ(freshButton.has_css_class("reduce-motion"), step.reduceMotion);
            EXPECT_EQ(freshSpinner.animating(), !step.reduceMotion);
        }
        // A view given defaults of its own follows those.
        test::MemoryUserDefaults own;
        TarnveldIcon mine(MirlIcon::back, 16, std::nullopt, false, &own);
        // The last step left a style that shows glyphs, so this write is a real change: the shared
        // view must switch while the one with its own store must not.
        defaults.setString("mirl.iconStyle", "system");
        EXPECT_TRUE(mine.showsGlyph());
        EXPECT_FALSE(back.showsGlyph());
    }
    // Detached again: the settings before.
    EXPECT_TRUE(back.showsGlyph());
    // The shared store still says "system" here, so the glyph seen just above is back only because
    // the scope ended. Motion was already on in the last step, so these two lines check that
    // detaching leaves it on.
    EXPECT_FALSE(reload.has_css_class("reduce-motion"));
    EXPECT_TRUE(spinner.animating());
}

// A picked glyph the icon font lacks is drawn as text in the foreground colour, readable on a
// dark theme, rather than in black.
TEST_F(IconControlsTest, AGlyphTheFontLacksIsDrawnInTheForegroundColour) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".mirl-test-dark { background: #202020; color: #ffffff; }");
    // User priority outranks the theme's and the application's style sheets, so the white on dark
    // grey holds whatever theme the desktop uses.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_USER);
    Gtk::Window window;
    Gtk::Box box(Gtk::Orientation::HORIZONTAL, 0);
    box.add_css_class("mirl-test-dark");
    EmojiIcon glyph("\u6F22", 20);  // a Han character: not in the icon font
    box.append(glyph);
    window.set_child(box);
    window.present();
    // Being mapped is not enough: the glyph also needs a width from layout before there are pixels
    // to read.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.get_mapped() && glyph.get_width() > 0; }));
    auto pixels = test::widgetPixels(GTK_WIDGET(glyph.gobj()));
    ASSERT_GT(pixels.width, 0);
    int light = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            auto [red, green, blue, alpha] = pixels.at(x, y);
            // Counts mostly opaque, light pixels. Black text fails the 160 threshold, and so does
            // the #202020 background, whose channels are 32, so only ink in the light foreground
            // colour is counted.
            if (alpha > 128 && red > 160 && green > 160 && blue > 160) ++light;
        }
    EXPECT_GT(light, 5);
    window.unset_child();
    window.destroy();
}

// An icon paired with a size in points, since the drawing has to hold up at each size it is used
// at.
struct DrawnCase {
    MirlIcon icon;
    double size;
};
// The drawn icons at the sizes the window shows them, and a large one.
constexpr DrawnCase drawnCases[] = {{MirlIcon::insecure, 10},       {MirlIcon::globe, 12}, {MirlIcon::tray, 14},
                                    {MirlIcon::extensionPuzzle, 18}, {MirlIcon::globe, 11}, {MirlIcon::globe, 40},
                                    {MirlIcon::insecure, 16},        {MirlIcon::search, 12}};

TEST_F(IconControlsTest, IconsTheFontLacksAreDrawnInTheForegroundColourAtTheirSizes) {
    for (const auto& drawn : drawnCases)
        for (int scale : {1, 2}) {
            SCOPED_TRACE(std::string(systemSymbolName(drawn.icon)) + " at " + std::to_string(drawn.size) + " × " +
                         std::to_string(scale));
            EXPECT_TRUE(hasDrawnIcon(drawn.icon));
            // Together with the check before it, this shows that the drawing code really is needed
            // for the icon: the font returns no image for it.
            EXPECT_FALSE(IconFont::shared()->image(rawValue(drawn.icon), drawn.size, std::nullopt, false, false));
            // The frame is 2 larger than the icon, and the surface is counted in device pixels:
            // size 10 gives a frame of 12, so 12 pixels a side at scale 1 and 24 at scale 2.
            const double frame = drawn.size + 2;
            const int side = static_cast<int>(std::ceil(frame)) * scale;
            auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, scale, scale);
            // Three different channel values, none of them 0 or 1, so a swapped channel or a fixed
            // black or white would show up as a wrong colour.
            cairo_set_source_rgb(cr, 0.8, 0.2, 0.4);
            drawIcon(cr, drawn.icon, drawn.size, frame,
                     iconStrokeWidth(drawn.size, automaticGlyphWeight(drawn.size)));
            cairo_destroy(cr);
            // Cairo may hold back drawing, so the surface is flushed before its memory is read
            // directly.
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            int inked = 0, solid = 0, offColour = 0, onTheEdge = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // ARGB32 pixels are native-endian 32-bit words, so this byte order is that of
                    // a little-endian machine.
                    const unsigned char* p = data + y * stride + x * 4;  // premultiplied b, g, r, a
                    const int alpha = p[3];
                    if (alpha == 0) continue;
                    ++inked;
                    if (x == 0 || y == 0 || x == side - 1 || y == side - 1) ++onTheEdge;
                    // Faint edge pixels are left out of the colour check, because undoing the
                    // premultiplication magnifies rounding. At alpha 96 one step of a byte is
                    // about 0.01, well within the 0.06 tolerance; at alpha 8 it would be about
                    // 0.13.
                    if (alpha < 96) continue;
                    ++solid;
                    // Undoes the premultiplication: red 0.8 at alpha 128 is stored as about 102,
                    // and 0.4 divided by 0.502 gives back roughly 0.8.
                    const double red = p[2] / 255.0 / (alpha / 255.0), green = p[1] / 255.0 / (alpha / 255.0),
                                 blue = p[0] / 255.0 / (alpha / 255.0);
                    if (std::abs(red - 0.8) > 0.06 || std::abs(green - 0.2) > 0.06 || std::abs(blue - 0.4) > 0.06)
                        ++offColour;
                }
            cairo_surface_destroy(surface);
            // The limits grow with the side, not the area, as suits line drawings: a 12-pixel side
            // needs more than 24 inked pixels and more than 6 solid ones.
            EXPECT_GT(inked, side * 2);  // more than a dot: outlines across the picture
            EXPECT_GT(solid, side / 2);
            EXPECT_EQ(offColour, 0);
            EXPECT_EQ(onTheEdge, 0);  // inside its frame, with the glyphs' margin
        }
}

TEST_F(IconControlsTest, DrawnIconsStrokeAsThickAsTheFontsStems) {
    // Heavier weights draw thicker lines, and larger sizes too, as the font's glyphs do.
    EXPECT_GT(iconStrokeWidth(14, 700), iconStrokeWidth(14, 100) * 2);
    // Width grows nearly in step with size: four times the size must give more than three times
    // the stroke.
    EXPECT_GT(iconStrokeWidth(40, 100), iconStrokeWidth(10, 100) * 3);
    EXPECT_GT(iconStrokeWidth(10, 100), 0.1);
    EXPECT_LT(iconStrokeWidth(18, automaticGlyphWeight(18)), 1.5);
    EXPECT_FALSE(hasDrawnIcon(MirlIcon::back));  // the font has it
    EXPECT_FALSE(hasDrawnIcon(MirlIcon::share));
}

TEST_F(IconControlsTest, DrawnIconsGiveWayToTheDesktopsIconsInTheSystemStyle) {
    test::MemoryUserDefaults defaults;
    for (const auto& drawn : drawnCases) {
        TarnveldIcon icon(drawn.icon, drawn.size, std::nullopt, false, &defaults);
        EXPECT_TRUE(icon.showsGlyph()) << systemSymbolName(drawn.icon);
        defaults.setString("mirl.iconStyle", "system");
        EXPECT_FALSE(icon.showsGlyph()) << systemSymbolName(drawn.icon);
        // The store is shared by all passes of the loop, so the style is put back for the next
        // icon, which is expected to start out with its drawing.
        defaults.setString("mirl.iconStyle", "mirl");
    }
}

// Tells whether a library is loaded in this process by searching the kernel's list of its memory
// mappings, which exists on Linux. It is a plain substring search, so "/librsvg-2.so" also finds a
// file with a version number after that name. If the list cannot be opened, the text stays empty
// and the answer is false.
bool sharedObjectMapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(name) != std::string::npos;
}

TEST_F(IconControlsTest, AWindowShowingTheDrawnIconsLoadsNoVectorImageDecoder) {
    // In a process of its own, started afresh: nothing else in it has drawn an icon yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the window was shown, the first icon left ink and no SVG
    // decoder was loaded. The ink check keeps a blank window from passing. Whether the SVG library
    // was mapped is noted before any widget exists; if it was, its presence later proves nothing,
    // and only the loader module counts. std::exit() ends the child without unwinding, so the
    // local widgets need no teardown.
    EXPECT_EXIT(
        {
            // The program may link the SVG library itself; what must not load is the image
            // loader's SVG module and, through it, the library.
            const bool linked = sharedObjectMapped("/librsvg-2.so");
            Gtk::Window window;
            Gtk::Box row(Gtk::Orientation::HORIZONTAL, 6);
            std::vector<std::unique_ptr<TarnveldIcon>> icons;
            for (const auto& drawn : drawnCases) {
                // Held by pointer, so each icon stays at its address while the vector grows and
                // the row keeps showing it.
                icons.push_back(std::make_unique<TarnveldIcon>(drawn.icon, drawn.size));
                row.append(*icons.back());
            }
            window.set_child(row);
            window.present();
            const bool shown = test::runMainLoopUntil([&] { return window.get_mapped() && row.get_width() > 0; }) &&
                               test::waitForFrames(GTK_WIDGET(window.gobj()));
            auto pixels = test::widgetPixels(GTK_WIDGET(icons.front()->gobj()));
            int inked = 0;
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x) inked += pixels.at(x, y)[3] > 0;
            const bool loader = sharedObjectMapped("libpixbufloader-svg.so");
            const bool library = !linked && sharedObjectMapped("/librsvg-2.so");
            std::exit(shown && inked > 0 && !loader && !library ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The window's icon is looked up at each size the icon theme has for it; the program carries a
// picture of each, so a window shows its icon without the vector image decoder.
TEST_F(IconControlsTest, AWindowWithTheProgramsIconLoadsNoVectorImageDecoder) {
    // googletest restores its flags after each test, so the style set in the test before no longer
    // applies and is chosen again here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Looks up the program's icon at six sizes and two scales before showing it, so a size without
    // a bitmap is caught even if this window would not ask for it. The exit code then joins that
    // result with the checks on the window and on the mapped libraries.
    EXPECT_EXIT(
        {
            const bool linked = sharedObjectMapped("/librsvg-2.so");
            useAppIcon();
            auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
            bool pictures = true;
            for (int scale : {1, 2})
                for (int size : {16, 24, 32, 48, 64, 128}) {
                    auto icon = theme->lookup_icon(appIconName, size, scale);
                    const std::string file = icon && icon->get_file() ? icon->get_file()->get_uri() : "";
                    // Judged by the file the theme picked: an address that does not end in ".png",
                    // an SVG for instance, fails the run. The loop carries on, so one run reports
                    // each size concerned.
                    if (!file.ends_with(".png")) {
                        // The child's error output is what googletest prints when the exit code is
                        // wrong, so the size and scale at fault reach the test log.
                        std::cerr << size << "@" << scale << ": " << file << "\n";
                        pictures = false;
                    }
                }
            Gtk::Window window;
            Gtk::Image image;
            showAppIcon(image, 64);
            window.set_child(image);
            window.present();
            const bool shown = test::runMainLoopUntil([&] { return window.get_mapped() && image.get_width() > 0; }) &&
                               test::waitForFrames(GTK_WIDGET(window.gobj()));
            const bool loader = sharedObjectMapped("libpixbufloader-svg.so");
            const bool library = !linked && sharedObjectMapped("/librsvg-2.so");
            std::exit(shown && pictures && !loader && !library ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Renders the controls in a real window to a PNG, to look at: MIRL_SCREENSHOT_DIR names the
// folder (a temporary one otherwise).
TEST_F(IconControlsTest, RendersTheControlsForALook) {
    test::MemoryUserDefaults defaults;
    Desktop desktop;
    desktop.reduceMotion = true;  // a still arc
    // Declared after the store and the desktop it points to and before the widgets. Destruction
    // runs in reverse, so the widgets go first, then the scope, then the two objects.
    ChromeSettings::Scope settings(&defaults, &desktop);
    Gtk::Window window;
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 6);
    row.set_margin(12);
    std::vector<std::unique_ptr<Gtk::Widget>> controls;
    for (MirlIcon icon :
         {MirlIcon::back, MirlIcon::forward, MirlIcon::reload, MirlIcon::plus, MirlIcon::close,
          MirlIcon::favorite, MirlIcon::check, MirlIcon::external, MirlIcon::expand, MirlIcon::collapse,
          MirlIcon::info, MirlIcon::disclosureDown, MirlIcon::share, MirlIcon::settings, MirlIcon::globe, MirlIcon::insecure,
          MirlIcon::tray, MirlIcon::extensionPuzzle, MirlIcon::search})
        controls.push_back(
            std::make_unique<IconButton>(icon, std::string(systemSymbolName(icon)), 16, nullptr));
    // One button is made insensitive, so the picture also shows the disabled look.
    auto disabled = std::make_unique<IconButton>(MirlIcon::trash, "delete", 16, nullptr);
    disabled->set_sensitive(false);
    controls.push_back(std::move(disabled));
    controls.push_back(std::make_unique<AddressSecurityButton>(MirlIcon::lock, nullptr));
    controls.push_back(std::make_unique<ChromeMoreIcon>(Gdk::RGBA("#3465a4")));
    controls.push_back(std::make_unique<ChromeLoadingIndicator>());
    controls.push_back(std::make_unique<EmojiIcon>("\u2605", 16));
    controls.push_back(std::make_unique<EmojiIcon>("\U0001F642", 16));
    for (auto& control : controls) row.append(*control);
    window.set_child(row);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.get_mapped() && row.get_width() > 0; }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window.gobj()), 3));

    // Draws the row a second time, off screen: a paintable of the widget is recorded into a
    // snapshot, which becomes a render node and then a texture. This captures the row alone,
    // without the window around it or anything that covers it on the desktop.
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(row.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), row.get_width(), row.get_height());
    // This call consumes the snapshot, so it is not released below. It returns null if nothing was
    // drawn, hence the assertion before the node is used.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node);
    // The renderer belongs to the window, which must still be realized at this point. It is
    // borrowed and so not released with the other objects.
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(row.get_width()), static_cast<float>(row.get_height()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    test::TempDir temp;
    // A folder named here is used as it is and has to exist already, as nothing in this test
    // creates it; a failed save fails the test.
    const char* folder = std::getenv("MIRL_SCREENSHOT_DIR");
    std::string file = std::string(folder ? folder : temp.path().c_str()) + "/icon-controls.png";
    EXPECT_TRUE(gdk_texture_save_to_png(texture, file.c_str()));
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    window.unset_child();
    window.destroy();
}

// Every tab row holds a loading arc, hidden while its page is not loading: only an arc on screen
// runs the frame clock, so that a window where nothing loads is not woken 60 times a second.
TEST_F(IconControlsTest, TheLoadingArcRunsTheFrameClockOnlyWhileItIsOnScreen) {
    Gtk::Window window;
    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 0);
    ChromeLoadingIndicator arc;
    row.append(arc);
    window.set_child(row);
    // In a window but not yet presented, the arc is unmapped and must not have asked for frames.
    EXPECT_FALSE(arc.ticking());
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return arc.get_mapped(); }));
    EXPECT_TRUE(arc.ticking());
    EXPECT_TRUE(arc.animating());
    // No main loop turn separates this from the checks, so the tick has to stop as part of hiding
    // the arc. animating() stays true because it answers for the motion setting, while ticking()
    // tells whether frames are being requested now.
    arc.set_visible(false);
    EXPECT_FALSE(arc.ticking());
    EXPECT_TRUE(arc.animating());
    // Showing it again must restart the clock by itself, as happens when a page in an open window
    // begins to load.
    arc.set_visible(true);
    EXPECT_TRUE(arc.ticking());
    window.unset_child();
    window.destroy();
}

}  // namespace
}  // namespace mirl
