// The text page: reading "Pelmora.dat", the glyph mapping and where each cell and glyph lies;
// and the text window's scroller and rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <cstring>

#include "scene/scene.h"

namespace fs = std::filesystem;

namespace {

// Follows the text from file to screen: bytes read into the cells of TextPage, a byte's glyph, the
// place of cell and glyph on the canvas, and last the scroller that moves a window over the
// finished pages. readCells() serves the reader's tests by writing the bytes to a temporary file,
// clearing the page and returning all cells, zeros included. TextPage and TextScroller are globals
// that outlive a test, so the tests that depend on them set them first.
std::string readCells(const std::string& bytes, int* result = nullptr) {
    fs::path p = fs::temp_directory_path() / ("quill-text-page-" + std::to_string(getpid()) + ".dat");
    std::ofstream(p, std::ios::binary) << bytes;
    std::memset(TextPage, 0, sizeof TextPage);
    int r = ReadTextPage(p.c_str());
    if (result) *result = r;
    fs::remove(p);
    return std::string(reinterpret_cast<const char*>(TextPage), TextCells);
}

}  // namespace

TEST(TextPage, ReaderFileCases) {
    std::string full(704, 'A');
    // `filled` counts a last line feed that stays, hence 5 for "AB\nCD\n". The Ctrl-Z string is
    // joined from two parts because C and D would otherwise be read as more digits of the hex
    // escape, and the binary one gives its length because it contains a zero byte.
    const struct {
        const char* name;
        std::string bytes;
        std::string expectedStart;  // the first cells
        int filled;                 // cells written before the rest stayed zero
    } cases[] = {
        {"crlf takes no cell", "AB\r\nCD", "ABCD", 4},
        {"lf takes no cell; a last one stays in the next cell", "AB\nCD\n", "ABCD\n", 5},
        {"lone cr takes a cell", "AB\rCD", "AB\rCD", 5},
        {"ctrl-z ends the text", std::string("AB\x1A") + "CD", "AB", 2},
        {"empty file", "", "", 0},
        {"short line runs on in the same row", "HELLO\r\nWORLD", "HELLOWORLD", 10},
        {"binary bytes take cells", std::string("\x01\xFF\0Z", 4), std::string("\x01\xFF\0Z", 4), 4},
        {"longer than 704", full + "BBBB", full, 704},
    };
    for (auto& c : cases) {
        int result = 0;
        std::string cells = readCells(c.bytes, &result);
        EXPECT_EQ(result, 1) << c.name;
        EXPECT_EQ(cells.substr(0, c.expectedStart.size()), c.expectedStart) << c.name;
        // For the full page the search starts at the end of the string and finds nothing, so that
        // case passes by its contents alone.
        EXPECT_EQ(cells.find_first_not_of('\0', c.filled), std::string::npos) << c.name << ": nothing past the text";
    }
}

TEST(TextPage, MissingOrReadOnlyFileIsNotReadAndKeepsTheOldText) {
    // A fill that a reader clearing the page before opening the file would destroy.
    std::memset(TextPage, 'Q', sizeof TextPage);
    EXPECT_EQ(ReadTextPage("/nonexistent/Pelmora.dat"), 0);
    EXPECT_EQ(TextPage[0], 'Q');
    fs::path p = fs::temp_directory_path() / ("quill-readonly-" + std::to_string(getpid()) + ".dat");
    std::ofstream(p) << "HELLO";
    fs::permissions(p, fs::perms::owner_read);
    if (getuid() != 0) {  // root may open anything for update
        EXPECT_EQ(ReadTextPage(p.c_str()), 0);
        EXPECT_EQ(TextPage[0], 'Q');
    }
    fs::remove(p);
}

TEST(TextPage, GlyphMapping) {
    // Zero shares glyph 14 with the letter O, so the digits 1 to 9 take 26 to 34. Lower case,
    // control bytes and bytes from 0x80 up fall to 47, the same as a space.
    const struct {
        unsigned char c;
        int glyph;
    } cases[] = {{'A', 0},  {'N', 13}, {'O', 14}, {'Z', 25}, {'0', 14}, {'1', 26}, {'9', 34}, {'(', 35},
                 {')', 36}, {'-', 37}, {'.', 38}, {',', 39}, {':', 40}, {'?', 41}, {'!', 42}, {'\'', 43},
                 {'"', 44}, {'+', 45}, {'/', 46}, {' ', 47}, {'a', 47}, {'z', 47}, {0, 47},  {'\r', 47},
                 {0x1A, 47}, {0x80, 47}, {0xFF, 47}, {'@', 47}, {'[', 47}, {'*', 47}};
    for (auto& c : cases) EXPECT_EQ(GlyphForByte(c.c), c.glyph) << "byte " << int(c.c);
}

TEST(TextPage, CellAndGlyphPlacement) {
    // Cells run in four blocks of 8 rows by 22, 176 cells each, with steps of 11 across and 20
    // down. Cell 703 is the last of the fourth block: x = 300 + 21 * 11 = 531, y = 660 + 7 * 20 =
    // 800.
    const struct {
        int cell, x, y;
    } cells[] = {{0, 0, 500},   {21, 231, 500}, {22, 0, 520},   {175, 231, 640},
                 {176, 300, 500}, {352, 0, 660}, {528, 300, 660}, {703, 531, 800}};
    for (auto& c : cells) {
        POINT p = CellPosition(c.cell);
        EXPECT_EQ(p.x, c.x) << c.cell;
        EXPECT_EQ(p.y, c.y) << c.cell;
    }
    // Glyphs lie side by side, 10 wide and 16 high, from y = 480: glyph 35 starts at 35 * 10 =
    // 350.
    RECT g = GlyphRect(35);
    EXPECT_EQ(g.left, 350);
    EXPECT_EQ(g.top, 480);
    EXPECT_EQ(g.right, 360);
    EXPECT_EQ(g.bottom, 496);
}

TEST(TextWindow, FirstFrameShowsPageOneAtRest) {
    TextScroller = {0.0, 0.0, 0, 2, 1, 0, 0};
    UpdateTextScroller();
    RECT d, s;
    // The source is one block of cells, 22 * 11 = 242 wide and 8 * 20 = 160 high, drawn at its own
    // size.
    TextWindowRects(640, &d, &s);
    EXPECT_EQ(d.left, 340);
    EXPECT_EQ(d.top, 41);
    EXPECT_EQ(d.right, 582);
    EXPECT_EQ(d.bottom, 201);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 500);
    EXPECT_EQ(s.right, 242);
    EXPECT_EQ(s.bottom, 660);
}

TEST(TextWindow, RectanglesWhileSliding) {
    // The position is set directly, with no update in between. At 2 the target runs from 38 to
    // 200, which is 162 rows against 160 at rest.
    const struct {
        int position;
        LONG dTop, dBottom, sTop;
    } cases[] = {
        {2, 38, 200, 500},    // slightly stretched
        {100, 0, 160, 560},   // cut at the top of the screen
        {200, 0, 80, 660},    // nothing left: an empty source
        {300, 0, 0, 760},     // inverted source
    };
    for (auto& c : cases) {
        TextScroller = {0.0, 0.0, c.position, 2, 0, 0, 0};
        RECT d, s;
        TextWindowRects(640, &d, &s);
        EXPECT_EQ(d.top, c.dTop) << c.position;
        EXPECT_EQ(d.bottom, c.dBottom) << c.position;
        EXPECT_EQ(s.top, c.sTop) << c.position;
        EXPECT_EQ(d.left, 340);
    }
}

TEST(TextWindow, PageSchedule) {
    TextScroller = {0.0, 0.0, 0, 2, 1, 0, 0};
    std::vector<int> changes;
    std::vector<std::pair<int, int>> pages;
    int lastX = 0, lastY = 0;
    // Long enough for the sixth change, due in frame 951 + 5510, which is the last frame of the
    // loop.
    for (int frame = 1; frame <= 5510 + 951; ++frame) {
        UpdateTextScroller();
        if (TextScroller.pageX != lastX || TextScroller.pageY != lastY) {
            changes.push_back(frame);
            pages.push_back({TextScroller.pageX, TextScroller.pageY});
            lastX = TextScroller.pageX;
            lastY = TextScroller.pageY;
        }
        if (frame == 800) {
            EXPECT_EQ(TextScroller.hold, 0) << "holding ends in frame 800";
        }
        if (frame == 1103) {
            EXPECT_EQ(TextScroller.position, 0);
            EXPECT_EQ(TextScroller.hold, 2);
        }
    }
    // Guards the indexing below, which reads up to changes[5] and pages[4].
    ASSERT_GE(changes.size(), 6u);
    EXPECT_EQ(changes[0], 951);
    EXPECT_EQ(changes[1], 2053);
    EXPECT_EQ(changes[2], 3155);
    const std::pair<int, int> order[] = {{300, 0}, {0, 160}, {300, 160}, {600, 160}, {0, 0}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pages[i], order[i]) << i;
    // Five pages of 1102 frames each, the same distance as from 951 to 2053.
    EXPECT_EQ(changes[5] - changes[0], 5510) << "the five positions repeat";
    // The fifth position's source reaches past the canvas's right edge: no window at all.
    TextScroller = {0.0, 0.0, 0, 2, 5, 600, 160};
    RECT d, s;
    TextWindowRects(640, &d, &s);
    EXPECT_EQ(s.right, 842);
}
