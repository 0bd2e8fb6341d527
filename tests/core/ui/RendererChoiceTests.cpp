/*
 * Puts two rules on renderer names through tables of strings, so no display or GL is needed.
 * preferredWindowRenderer names cairo only when the driver draws on the processor and the user
 * chose nothing; windowRedraws takes the class read by toolkitRendererNamed and tells how much of
 * a window is redrawn, and where.
 */
#include <gtest/gtest.h>

#include "core/ui/RendererChoice.h"

using namespace mirl;

TEST(RendererChoice, CairoOnlyForAProcessorDrawnGLThatTheUserLeftAlone) {
    struct Case {
        const char* userChoice;
        const char* glRenderer;
        std::optional<std::string> expected;
    };
    // A null and an empty choice both mean the user chose nothing. The driver is matched in any
    // letter case, but "LLVM" alone must not count: the radeonsi row holds it and is hardware.
    const Case cases[] = {
        {nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", "cairo"},
        {"", "LLVMPIPE (LLVM 15.0.6, 128 bits)", "cairo"},
        {nullptr, "softpipe", "cairo"},
        {nullptr, "Software Rasterizer", "cairo"},
        {nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", std::nullopt},
        {nullptr, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", std::nullopt},
        // No GL at all: the toolkit falls back by itself.
        {nullptr, "", std::nullopt},
        // The user's own choice stands, whatever the driver.
        {"gl", "llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt},
        {"cairo", "Mesa Intel(R) UHD Graphics 620", std::nullopt},
    };
    // A null char pointer must not be streamed, so the label puts "(unset)" in its place.
    for (const auto& c : cases)
        EXPECT_EQ(preferredWindowRenderer(c.userChoice, c.glRenderer), c.expected)
            << (c.userChoice ? c.userChoice : "(unset)") << " / " << c.glRenderer;
}

TEST(RendererChoice, OnlyTheGLRendererOnASoftwareDriverRedrawsTheWholeWindowOnTheProcessor) {
    using enum WindowRedraws;
    struct Case {
        const char* rendererClass;
        const char* glRenderer;
        WindowRedraws expected;
    };
    // The renderer class decides first: cairo redraws the changed part under any driver here, and
    // the driver matters only for the two GL classes.
    const Case cases[] = {
        {"GskCairoRenderer", "llvmpipe (LLVM 15.0.6, 256 bits)", changedPart},
        {"GskCairoRenderer", "", changedPart},
        {"GskGLRenderer", "llvmpipe (LLVM 15.0.6, 256 bits)", wholeWindowOnProcessor},
        {"GskNglRenderer", "softpipe", wholeWindowOnProcessor},
        {"GskGLRenderer", "Software Rasterizer", wholeWindowOnProcessor},
        {"GskGLRenderer", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", wholeWindow},
        {"GskNglRenderer", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", wholeWindow},
        // A renderer not known here: as a hardware GL, whatever the GL driver is.
        {"GskVulkanRenderer", "llvmpipe (LLVM 15.0.6, 256 bits)", wholeWindow},
        {"GskBroadwayRenderer", "", wholeWindow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowRedraws(toolkitRendererNamed(c.rendererClass), c.glRenderer), c.expected)
            << c.rendererClass << " / " << c.glRenderer;
}
