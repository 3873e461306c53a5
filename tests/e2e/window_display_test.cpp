// The window display's layout: its title, the size it opens at on a desktop,
// and where the canvas lies in a window of any size. The window itself is
// tested end to end by window_test.py.

#include <gtest/gtest.h>

#include "driver/ModuleLoader.h"
#include "driver/WindowLayout.h"
#include "driver/WindowModule.h"

namespace hysgraf {
namespace {

TEST(WindowDisplay, TitleIsUtf8WhateverTheNameIs)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"AMOSTRAS.VSM", "HYSGRAF - AMOSTRAS.VSM"},
        {"", "HYSGRAF - "},
        {"S\xc3\x83O PAULO.VSM", "HYSGRAF - S\xc3\x83O PAULO.VSM"},          // UTF-8 stays as it is
        {"D\xe9P\xf4T.VSM", "HYSGRAF - D\xc3\xa9P\xc3\xb4T.VSM"},            // Latin-1 is converted
        {"\xe2\x82", "HYSGRAF - \xc3\xa2\xc2\x82"},                          // a cut sequence is not UTF-8
        {"\xc0\xaf.VSM", "HYSGRAF - \xc3\x80\xc2\xaf.VSM"},                  // nor an overlong one
        {"\xf0\x9f\x8c\x8b.VSM", "HYSGRAF - \xf0\x9f\x8c\x8b.VSM"},          // four bytes
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(windowTitle(name), title) << name;
}

// The desktop areas are usable bounds, what panels leave of the screen.
TEST(WindowDisplay, OpensAtTheLargestWholeFactorThatFitsWithItsFrame)
{
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {1920, 1080, 2}, {1920, 1048, 2}, {1366, 768, 1}, {2560, 1440, 2}, {2560, 1504, 3},
        {3840, 2160, 4}, {640, 480, 1}, {320, 200, 1}, {0, 0, 1},
        {1280, 1024, 1}, // twice the width leaves no room for the borders
        {1296, 4000, 2}, {1295, 4000, 1}, {4000, 1024, 2}, {4000, 1023, 1}, // the allowances' edges
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(WindowDisplay, CanvasIsEnlargedByAWholeFactorAndCentred)
{
    struct Case {
        int width, height;
        CanvasPlacement place;
    };
    const Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {640, 480, {0, 0, 640, 480}},
        {1500, 1000, {110, 20, 1280, 960}},
        {1279, 960, {319, 240, 640, 480}}, // one pixel short of 2 across
        {1920, 959, {640, 239, 640, 480}}, // one pixel short of 2 down
        {3000, 1440, {540, 0, 1920, 1440}},
        {701, 481, {30, 0, 640, 480}},     // odd margins round to the left and top
        {600, 400, {-20, -40, 640, 480}},  // smaller than the canvas: centred, the edges cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeCanvas(c.width, c.height), c.place) << c.width << "x" << c.height;
}

// The FORC figure's picture (670 x 788 at 100 dots per inch) by the same
// rules as the canvas, on its own size.
TEST(WindowDisplay, APictureOfAnySizeIsScaledAndPlacedByItsOwnSize)
{
    struct Case {
        int width, height, scale;
        CanvasPlacement place; // in a window of width by height
    };
    const Case cases[] = {
        {1920, 1080, 1, {625, 146, 670, 788}},
        {1366, 768, 1, {348, -10, 670, 788}}, // shorter than the picture: centred, the edges cut
        {3840, 2160, 2, {1250, 292, 1340, 1576}},
        {1356, 1640, 2, {8, 32, 1340, 1576}}, // the allowances' edges
        {1355, 1640, 1, {7, 32, 1340, 1576}}, // no room for the frame, room for twice the picture
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowScale(c.width, c.height, 670, 788), c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(placeCanvas(c.width, c.height, 670, 788), c.place) << c.width << "x" << c.height;
    }
}

// A print page for the window is drawn at the largest whole resolution
// whose raster, each side rounded up, fits the desktop with the frame's
// room; desktops shorter than the page at its own resolution get a smaller
// one, never one below the least.
TEST(WindowDisplay, APageIsDrawnAtTheResolutionThatFitsTheDesktop)
{
    struct Case {
        int width, height, dotsPerInch;
    };
    const Case cases[] = {
        {1920, 1080, 100}, // room for more: never above the largest
        {1024, 852, 100},  // 788 + 64 exactly
        {1024, 851, 99},
        {1366, 768, 89},   // 701 rows + 64 <= 768; 90 dots would give 709
        {1366, 741, 85},   // the same with a 27-pixel panel
        {1024, 600, 68},
        {800, 480, 52},
        {640, 400, 50},    // not even the least fits: the least
        {686, 1080, 100},  // 670 + 16 across exactly
        {685, 1080, 99},   // the width decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageDotsPerInch(c.width, c.height, 170, 200, 50, 100), c.dotsPerInch) << c.width << "x" << c.height;
}

// The module speaks one version with one table size, and says no to any
// other before the caller uses the table.
TEST(WindowModule, TheEntryPointChecksTheVersionAndTheTableSizeFirst)
{
    struct Case {
        std::uint32_t version;
        std::size_t tableSize;
        bool accepted;
    };
    const Case cases[] = {
        {windowModuleVersion, sizeof(HysgrafWindowTable), true},
        {windowModuleVersion + 1, sizeof(HysgrafWindowTable), false},
        {windowModuleVersion, sizeof(HysgrafWindowTable) - sizeof(void*), false},
        {windowModuleVersion, sizeof(HysgrafWindowTable) + sizeof(void*), false},
        // A program of the table before the desktop's usable area.
        {windowModuleVersion - 1, sizeof(HysgrafWindowTable) - sizeof(void*), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.tableSize << " bytes");
        // Room for a table larger than the module's, to see that none of it is touched.
        void* table[8] = {};
        const std::string problem = loadModule(windowModuleName, c.version, table, c.tableSize);
        if (c.accepted) {
            EXPECT_EQ(problem, "");
            auto* functions = reinterpret_cast<HysgrafWindowTable*>(table);
            EXPECT_TRUE(functions->open && functions->present && functions->poll && functions->discardKeys
                && functions->close && functions->presentRgb && functions->usableArea);
        } else {
            EXPECT_TRUE(problem.ends_with("hysgraf-window.so é de outra versão do programa")) << problem;
            for (void* entry : table)
                EXPECT_EQ(entry, nullptr);
        }
    }
    EXPECT_EQ(loadModule("nenhum.so", 1, nullptr, 0), "nenhum.so não encontrado");
}

} // namespace
} // namespace hysgraf
