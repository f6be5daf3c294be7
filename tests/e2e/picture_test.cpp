// The picture and the text window end to end: the first frame, the slide, and lost surfaces.
#include "tests/e2e/harness.h"
#include "tests/e2e/image.h"

using Trace = e2e::Run;

namespace {

// The background as a 5-6-5 display shows it.
e2e::Image background565() {
    e2e::Image img = e2e::loadPng(QUILL_BINARY_DIR "/generated/IDB_BITMAP1.bmp");
    for (std::size_t i = 0; i < img.rgb.size(); i += 3) {
        const int bits[3] = {5, 6, 5};
        for (int c = 0; c < 3; ++c) {
            int v = img.rgb[i + c] >> (8 - bits[c]);
            img.rgb[i + c] = static_cast<std::uint8_t>((v << (8 - bits[c])) | (v >> (2 * bits[c] - 8)));
        }
    }
    return img;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom exclusive
    long count = 0;
};

// Where a frame differs from the background, within its top 480 rows.
Box differences(const e2e::Image& frame, const e2e::Image& bg, int x0 = 0, int x1 = 640) {
    Box b;
    for (int y = 0; y < 480; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t *p = frame.at(x, y), *q = bg.at(x, y);
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
            ++b.count;
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x + 1);
            b.bottom = std::max(b.bottom, y + 1);
        }
    return b;
}

Trace runScenario(const std::string& scenario) {
    e2e::Options o;
    o.scenario = scenario;
    return e2e::run(o);
}

}  // namespace

TEST(Picture, FirstFrameShowsPageOneAtRestOverTheBackground) {
    Trace r = runScenario("at 1 capture f1.png\nat 1 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto f = e2e::loadPng((r.dir / "f1.png").string());
    auto bg = background565();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    ASSERT_TRUE(bg.ok());
    // No particle covers a pixel yet; only the text differs from the picture, inside (340, 41)-(582, 201).
    Box b = differences(f, bg);
    EXPECT_GT(b.count, 500) << "the page's glyphs show";
    EXPECT_GE(b.left, 340);
    EXPECT_LE(b.right, 582);
    EXPECT_GE(b.top, 41);
    EXPECT_LE(b.bottom, 201);
    // Every changed pixel is one of the font's three colours.
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const std::uint8_t *p = f.at(x, y), *q = bg.at(x, y);
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
            bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            bool grey = p[0] == 132 && p[1] == 142 && p[2] == 165;
            bool outline = p[0] == 0 && p[1] == 0 && p[2] == 8;
            ASSERT_TRUE(white || grey || outline) << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
}

TEST(Picture, WhileSlidingTheWindowIsStretchedAndCutAtTheTop) {
    // Counted frame 870: position 140, the window reaching above the screen. The firework is
    // stopped before it ever steps, so no particle covers a pixel.
    Trace r = runScenario("at 0 key return\nat 1 capture rest.png\nat 870 capture slide.png\nat 870 key escape\n");
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto rest = e2e::loadPng((r.dir / "rest.png").string());
    auto slide = e2e::loadPng((r.dir / "slide.png").string());
    auto bg = background565();
    Box a = differences(rest, bg, 340, 640), b = differences(slide, bg, 340, 640);
    EXPECT_GT(a.top, 0);
    EXPECT_EQ(b.top, 0) << "cut at the top of the screen";
    EXPECT_LT(b.bottom, 160) << "the bottom edge rose with the cut";
    EXPECT_GT(b.count, 200);
}

TEST(Picture, AfterLosingSurfacesTheFramesAreAsBefore) {
    // The lost frame is counted by the text window but not presented: a run with the loss shows at
    // presented frame n what a run without it shows at n + 1 (no particle is visible before t = 0).
    Trace plain = runScenario("at 11 capture a.png\nat 12 capture b.png\nat 13 key escape\n");
    Trace lost = runScenario("at 9 lose-surfaces\nat 10 capture a.png\nat 11 capture b.png\nat 12 key escape\n");
    ASSERT_EQ(plain.exitCode, 0) << plain.dump();
    ASSERT_EQ(lost.exitCode, 0) << lost.dump();
    EXPECT_EQ(lost.frames(), plain.frames() - 1);
    for (const char* n : {"a.png", "b.png"}) {
        auto x = e2e::loadPng((plain.dir / n).string()), y = e2e::loadPng((lost.dir / n).string());
        ASSERT_TRUE(x.ok() && y.ok());
        EXPECT_EQ(e2e::differingPixels(x, y, 0, 0, 640, 480), 0) << n;
    }
}

TEST(Picture, MissingTextFileShowsItsNoticeAndAnEmptyWindow) {
    e2e::Options o;
    o.withText = false;
    o.scenario = "at 1 capture f1.png\nat 2 key alt+return\nat 4 key escape\n";
    Trace r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    auto notices = r.lines("msgbox");
    ASSERT_EQ(notices.size(), 2u) << "once per scene start\n" << r.dump();
    EXPECT_NE(notices[0].find("text=\"The file Pelmora.dat not found !\\nSo you can't have Text !\""), std::string::npos);
    EXPECT_EQ(notices[0].rfind("msgbox flags=0x10 ", 0), 0u);
    auto f = e2e::loadPng((r.dir / "f1.png").string());
    EXPECT_EQ(differences(f, background565()).count, 0) << "the text window is transparent";
}

TEST(Picture, TextFileIsReadAgainAtARebuild) {
    e2e::Options o;
    o.withText = false;
    o.files["other.dat"] = std::string(704, 'X');
    o.scenario = "at 2 rename other.dat Pelmora.dat\nat 2 key alt+return\nat 4 key alt+return\n"
                 "at 6 capture f.png\nat 6 key escape\n";
    Trace r = e2e::run(o);
    ASSERT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.count("msgbox"), 1) << "the notice only while the file was missing";
    auto f = e2e::loadPng((r.dir / "f.png").string());
    EXPECT_GT(differences(f, background565(), 340, 640).count, 1000) << "a page of X's";
}

TEST(Picture, WithoutTheResourceAPictureFileStandsInOrTheProgramEnds) {
    std::ifstream in(QUILL_BINARY_DIR "/generated/IDB_BITMAP1.bmp", std::ios::binary);
    std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* name;
        std::string file;  // bytes of a file "IDB_BITMAP1" beside the program, or none
        bool runs;
    } cases[] = {
        {"file stands in", picture, true},
        {"no file", "", false},
        {"truncated file", picture.substr(0, 5000), false},
        {"not a picture", "hello", false},
    };
    for (auto& c : cases) {
        e2e::Options o;
        o.scenario = "fail no-resource:IDB_BITMAP1 0 0\nat 1 capture f1.png\nat 2 key escape\n";
        if (!c.file.empty()) o.files["IDB_BITMAP1"] = c.file;
        Trace r = e2e::run(o);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        if (c.runs) {
            EXPECT_EQ(r.count("msgbox"), 0) << c.name << "\n" << r.dump();
            EXPECT_EQ(r.frames(), 2) << c.name;
        } else {
            auto boxes = r.lines("msgbox");
            ASSERT_EQ(boxes.size(), 1u) << c.name << "\n" << r.dump();
            EXPECT_NE(boxes[0].find("text=\"Generic application error.\\n\\nEnable debug output for detailed "
                                    "information.\\n\\nThis sample will now exit.\""),
                      std::string::npos)
                << boxes[0];
            EXPECT_EQ(r.frames(), 0) << c.name;
            EXPECT_EQ(r.count("live "), 0) << c.name << "\n" << r.dump();
        }
    }
}
