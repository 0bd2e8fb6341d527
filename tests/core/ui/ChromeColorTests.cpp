/*
 * Checks the colour and geometry rules behind the window's look, with tables of inputs placed on
 * both sides of each limit. The palette tests decide whether a sampled page colour is usable,
 * whether it is dark, and which surface colour follows from it. The surface tests cover opacity,
 * the transparency slider, the window controls and the blend on a profile switch. Inputs that are
 * not finite run through many of the tables, because each function must still return something
 * that can be drawn or an explicit absence.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/model/Profile.h"
#include "core/ui/ChromePalette.h"
#include "core/ui/WindowSurface.h"

using namespace mirl;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
}  // namespace

TEST(ChromePalette, UsableSamples) {
    struct Case {
        RgbaColor color;
        bool usable;
    };
    // Alpha counts from 0.85. A middle grey is refused while near-black and near-white greys pass,
    // and a spread of 0.05 between channels is enough to make a middle tone usable. A channel or
    // alpha that is not a number is refused.
    const Case cases[] = {
        {{0.2, 0.4, 0.8, 0.84}, false}, {{0.2, 0.4, 0.8, 0.85}, true}, {greyColor(0.5), false},
        {greyColor(0.1), true},         {greyColor(0.9), true},        {greyColor(0.12), true},
        {{0.5, 0.55, 0.5, 1}, true},    {{notANumber, 0.5, 0.5, 1}, false},   {{0.5, 0.5, 0.5, notANumber}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChromePalette::usableSample(c.color).has_value(), c.usable)
            << c.color.red << "," << c.color.green << "," << c.color.blue << " a" << c.color.alpha;
    EXPECT_FALSE(ChromePalette::usableSample(std::nullopt));
}

TEST(ChromePalette, DarknessBoundaryFollowsRelativeLuminance) {
    struct Case {
        std::optional<RgbaColor> color;
        std::optional<bool> dark;
    };
    // For grey the boundary lies between 0.4601 and 0.4603, which the sRGB formula turns into a
    // luminance of about 0.179. A colour that is too transparent, not finite or absent gives no
    // answer, which is different from light.
    const Case cases[] = {
        {greyColor(0), true},       {greyColor(1), false},           {greyColor(0.45), true},
        {greyColor(0.47), false},   {greyColor(0.4601), true},       {greyColor(0.4603), false},
        {greyColor(0.3, 0.84), {}}, {RgbaColor{infinity, 0, 0, 1}, {}},   {std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChromePalette::isDark(c.color), c.dark) << (c.color ? c.color->red : -1);
}

TEST(ChromePalette, SurfaceColour) {
    ChromePalette privatePalette{false, RgbaColor{1, 0, 0, 1}, true};
    // A private window ignores the red sample and uses a fixed grey.
    EXPECT_EQ(privatePalette.surfaceColor(), greyColor(0.115));
    ChromePalette light{false, std::nullopt, false};
    // Without a sample the light surface starts from 0.88 and goes 60 percent of the way to white:
    // 0.88 + 0.072 = 0.952.
    EXPECT_NEAR(light.surfaceColor().red, 0.88 + 0.12 * 0.6, 1e-12);
    ChromePalette dark{true, RgbaColor{0.05, 0.05, 0.2, 1}, false};
    // A dark surface goes only 12 percent of the way: 0.05 + 0.114 = 0.164.
    EXPECT_NEAR(dark.surfaceColor().red, 0.05 + 0.95 * 0.12, 1e-12);
    // A sample just under the threshold is lightened by less so that it stays dark.
    ChromePalette edge{true, RgbaColor{0.40, 0.45, 0.40, 1}, false};
    auto surface = edge.surfaceColor();
    EXPECT_EQ(ChromePalette::isDark(surface), true);
    // The full step would give 0.472, 0.516 and 0.472, each above the grey boundary near 0.46 and
    // therefore light.
    EXPECT_LT(surface.green, 0.45 + 0.55 * 0.12);
    // Nothing keeps it dark: the smallest step is used anyway.
    ChromePalette near{true, RgbaColor{0.40, 0.4762, 0.40, 1}, false};
    EXPECT_NEAR(near.surfaceColor().green, 0.4762 + 0.5238 * 0.0075, 1e-12);
}

TEST(WindowSurface, OpacityAndTranslucency) {
    struct Case {
        double transparency;
        bool reduce;
        double opacity;
        bool translucent;
    };
    // Opacity falls in a line from 1 to 0.28, so 0.5 gives 1 - 0.36 = 0.64. Finite values are
    // clamped to 0 to 1, but infinity is treated like a value that is not a number and gives an
    // opaque surface. Reduced transparency overrides the slider.
    const Case cases[] = {
        {0, false, 1, false},    {0.5, false, 0.64, true}, {1, false, 0.28, true}, {1.7, false, 0.28, true},
        {-0.3, false, 1, false}, {notANumber, false, 1, false},   {infinity, false, 1, false}, {0.5, true, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(WindowSurface::surfaceOpacity(c.transparency, c.reduce), c.opacity, 1e-12) << c.transparency;
        EXPECT_EQ(WindowSurface::translucent(c.transparency, c.reduce), c.translucent) << c.transparency;
    }
}

TEST(WindowSurface, SliderValues) {
    EXPECT_EQ(WindowSurface::percent(0.42), 42);
    // 12.5 percent rounds up; 0.125 is exact in binary, so the half is a real one.
    EXPECT_EQ(WindowSurface::percent(0.125), 13);
    EXPECT_EQ(WindowSurface::percent(1.7), 100);
    EXPECT_EQ(WindowSurface::percent(-0.3), 0);
    EXPECT_EQ(WindowSurface::accessibilityValue(0.42), "42 percent");
    // The thumb's centre travels from 22 to width minus 22, which for 300 is 22 to 278, a range of
    // 256. Pointers beyond the ends are clamped.
    EXPECT_EQ(WindowSurface::valueForPointer(22, 300), 0);
    EXPECT_EQ(WindowSurface::valueForPointer(278, 300), 1);
    EXPECT_EQ(WindowSurface::valueForPointer(900, 300), 1);
    EXPECT_EQ(WindowSurface::valueForPointer(notANumber, 300), 0);
    EXPECT_EQ(WindowSurface::valueForPointer(30, 40), 1);  // narrower than 45: divisor 1
    // The inverse of valueForPointer: 22 + 1 * 256 = 278.
    EXPECT_EQ(WindowSurface::thumbCenterX(1, 300), 278);
    EXPECT_EQ(WindowSurface::thumbCenterX(notANumber, 300), 22);
    struct Key {
        double value;
        WindowSurface::SliderKey key;
        double expected;
    };
    // An arrow key steps by 0.025 and the result is clamped, so 0.99 goes to 1 and not to 1.015. A
    // value that is not a number becomes 0 without a step added.
    const Key keys[] = {
        {0.99, WindowSurface::SliderKey::right, 1},   {0.01, WindowSurface::SliderKey::left, 0},
        {0.5, WindowSurface::SliderKey::right, 0.525}, {0.5, WindowSurface::SliderKey::left, 0.475},
        {0.5, WindowSurface::SliderKey::home, 0},     {0.5, WindowSurface::SliderKey::end, 1},
        {notANumber, WindowSurface::SliderKey::right, 0},
    };
    for (const auto& k : keys)
        EXPECT_NEAR(WindowSurface::valueForKey(k.value, k.key), k.expected, 1e-12) << k.value;
}

TEST(WindowSurface, ControlsCentreAndStates) {
    EXPECT_EQ(WindowSurface::publishedControlsCenter(7.9, 16), std::nullopt);
    EXPECT_EQ(WindowSurface::publishedControlsCenter(32.1, 16), std::nullopt);
    // With 16 as the second argument both ends, 8 and 32, are still accepted. A difference of 0.2
    // from 16 is dropped and one of 0.3 is passed on, which keeps tiny layout shifts from being
    // published.
    EXPECT_EQ(WindowSurface::publishedControlsCenter(8, 16), 8);
    EXPECT_EQ(WindowSurface::publishedControlsCenter(32, 16), 32);
    EXPECT_EQ(WindowSurface::publishedControlsCenter(16.2, 16), std::nullopt);
    EXPECT_EQ(WindowSurface::publishedControlsCenter(16.3, 16), 16.3);
    EXPECT_EQ(WindowSurface::publishedControlsCenter(notANumber, 16), std::nullopt);

    using S = WindowSurface::ControlState;
    EXPECT_TRUE(WindowSurface::controlEnabled(0, S{true}));
    EXPECT_FALSE(WindowSurface::controlEnabled(1, S{true}));
    EXPECT_TRUE(WindowSurface::controlEnabled(1, S{false}));
    // For control 2 these cases show that the fourth flag is needed, that the third blocks it, and
    // that the fifth blocks it unless the first is set.
    EXPECT_TRUE(WindowSurface::controlEnabled(2, S{false, true, false, true, false}));
    EXPECT_FALSE(WindowSurface::controlEnabled(2, S{false, true, true, true, false}));
    EXPECT_FALSE(WindowSurface::controlEnabled(2, S{false, true, false, true, true}));
    EXPECT_TRUE(WindowSurface::controlEnabled(2, S{true, true, false, true, true}));
    EXPECT_FALSE(WindowSurface::controlEnabled(2, S{false, true, false, false, false}));
}

TEST(WindowSurface, TheWindowButtonsFollowTheDesktopsLayoutAtTheLeadingSide) {
    struct Case {
        const char* desktop;
        const char* layout;
    };
    // Names from both sides of the colon are joined in order and put before it. Spaces are
    // trimmed, unknown names dropped and repeats kept once. If no button remains, close is used,
    // so the window can still be closed.
    const Case cases[] = {
        {"menu:minimize,maximize,close", "minimize,maximize,close:"},
        {"close,minimize,maximize:", "close,minimize,maximize:"},
        {"appmenu:close", "close:"},
        {"icon:close", "close:"},
        {"close:maximize", "close,maximize:"},
        {" minimize , close : ", "minimize,close:"},
        {"close,close:close", "close:"},
        {"menu:", "close:"},
        {"", "close:"},
        {"spacer,unknown:minimize", "minimize:"},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowSurface::leadingWindowButtons(c.desktop), c.layout) << c.desktop;
}

TEST(WindowSurface, AProfileSwitchBlendsColourAndOpacityAlongASpringWithoutBounce) {
    using WindowSurface::SurfacePaint;
    const SurfacePaint from{{1, 0, 0, 1}, 1}, to{{0, 0, 1, 1}, 0.28};
    struct Case {
        double progress;
        SurfacePaint expected;
    };
    // Halfway, the opacity is (1 + 0.28) / 2 = 0.64.
    const Case cases[] = {
        {0, from},
        {1, to},
        {0.5, {{0.5, 0, 0.5, 1}, 0.64}},
        // Not a number: the target, never a colour drawing cannot take.
        {notANumber, to},
    };
    for (const auto& c : cases) {
        auto paint = WindowSurface::surfacePaintBetween(from, to, c.progress);
        EXPECT_EQ(paint.color, c.expected.color) << c.progress;
        EXPECT_DOUBLE_EQ(paint.opacity, c.expected.opacity) << c.progress;
    }
    auto curve = WindowSurface::profileSwitchCurve();
    EXPECT_EQ(curve.kind, AnimationCurve::Kind::spring);
    EXPECT_DOUBLE_EQ(curve.response, 0.22);
    EXPECT_DOUBLE_EQ(curve.damping, 1);
    // Progress above 1 would carry the blend past the target colour and opacity. Damping of 1 is
    // what rules that out for the spring, and the loop samples its first second.
    for (double t = 0; t < 1; t += 0.01) EXPECT_LE(curve.progress(t), 1.0) << t;
}
