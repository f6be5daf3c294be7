// The headless scenario parser: every command and action, its defaults, and errors that point at
// the offending line.
#include <gtest/gtest.h>

#include "backend/headless/headless.h"

namespace {

using kit::headless::ActionKind;
using kit::headless::DialogAnswerKind;
using kit::headless::Scenario;

// For texts that must parse. An error is reported with EXPECT, as ASSERT cannot be used in a
// function that returns a value; the caller then goes on with whatever was filled in.
Scenario Parse(const std::string& text) {
    Scenario scenario;
    const std::string error = kit::headless::parseScenario(text, "s.txt", &scenario);
    EXPECT_EQ(error, "");
    return scenario;
}

TEST(HeadlessScenario, ReadsEveryCommand) {
    // The text mixes what the parser must tolerate: comments on their own and after a command, a
    // blank line, a carriage return before the line break and a leading tab. The actions are out
    // of frame order.
    const Scenario s = Parse(
        "# a comment line\n"
        "\n"
        "clock 1000 20   # trailing comment\r\n"
        "at 5 key alt+return\n"
        "at 1 rclick 120 -80\n"
        "at 5 resize 320 200\n"
        "at 0 move -10 20\n"
        "at 7 capture out/shot.png\n"
        "\tat 9 close\n"
        "at 9 minimise\n"
        "at 9 restore\n"
        "at 9 lose-surfaces\n"
        "dialog ok\n"
        "dialog choose hardware 640x480x16 windowed\n"
        "dialog cancel\n"
        "menu 40001\n"
        "menu none\n"
        "fail init-ddraw\n"
        "fail sound-startup 0x81000003 2\n"
        "fail no-resource:IDB_BITMAP1 -5 0\n");
    EXPECT_TRUE(s.clockGiven);
    EXPECT_EQ(s.clockStart, 1000u);
    EXPECT_EQ(s.clockStep, 20u);

    // Delivery order: by frame, and as written for the same frame.
    ASSERT_EQ(s.actions.size(), 9u);
    // These arrays have nine entries and the loop runs to the size of s.actions, so the ASSERT on
    // the size has to come first. Key and resize share frame 5 and keep their order although
    // rclick stands between them in the text.
    const ActionKind kinds[] = {ActionKind::Move,  ActionKind::RightClick, ActionKind::Key,
                                ActionKind::Resize, ActionKind::Capture,   ActionKind::Close,
                                ActionKind::Minimise, ActionKind::Restore, ActionKind::LoseSurfaces};
    const int frames[] = {0, 1, 5, 5, 7, 9, 9, 9, 9};
    for (std::size_t i = 0; i < s.actions.size(); ++i) {
        EXPECT_EQ(s.actions[i].kind, kinds[i]) << i;
        EXPECT_EQ(s.actions[i].frame, frames[i]) << i;
    }
    EXPECT_EQ(s.actions[0].x, -10);
    EXPECT_EQ(s.actions[0].y, 20);
    EXPECT_EQ(s.actions[1].x, 120);
    EXPECT_EQ(s.actions[1].y, -80);
    EXPECT_EQ(s.actions[1].text, "rclick 120 -80");
    EXPECT_EQ(s.actions[1].line, 5);
    EXPECT_EQ(s.actions[2].vk, 0x0D);
    EXPECT_TRUE(s.actions[2].alt);
    EXPECT_EQ(s.actions[3].w, 320);
    EXPECT_EQ(s.actions[3].h, 200);
    EXPECT_EQ(s.actions[4].file, "out/shot.png");

    ASSERT_EQ(s.dialogs.size(), 3u);
    EXPECT_EQ(s.dialogs[0].kind, DialogAnswerKind::Ok);
    EXPECT_EQ(s.dialogs[1].kind, DialogAnswerKind::Choose);
    EXPECT_EQ(s.dialogs[1].device, "hardware");
    EXPECT_EQ(s.dialogs[1].mode, "640x480x16");
    EXPECT_TRUE(s.dialogs[1].windowed);
    EXPECT_EQ(s.dialogs[2].kind, DialogAnswerKind::Cancel);

    // "none" is stored as 0, the same value popupMenu returns when nothing is chosen.
    EXPECT_EQ(s.menus, (std::vector<unsigned>{40001, 0}));

    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_EQ(s.faults[0].fault, kit::Fault::InitDDraw);
    // With neither given, the code is 0 and the count 1: the fault strikes once.
    EXPECT_EQ(s.faults[0].code, 0);
    EXPECT_EQ(s.faults[0].count, 1);
    // Codes may be written unsigned or signed: 0x81000003 is above the signed 32-bit range and is
    // stored as the negative number with the same bits, while -5 is stored as it stands.
    EXPECT_EQ(s.faults[1].code, static_cast<std::int32_t>(0x81000003u));
    EXPECT_EQ(s.faults[1].count, 2);
    EXPECT_EQ(s.faults[2].fault, kit::Fault::NoResource);
    // What follows the colon is the argument, kept apart from the name of the fault, and so with
    // its capitals.
    EXPECT_EQ(s.faults[2].argument, "IDB_BITMAP1");
    EXPECT_EQ(s.faults[2].code, -5);
    EXPECT_EQ(s.faults[2].count, 0);
}

TEST(HeadlessScenario, KeyNamesGiveVirtualKeys) {
    const struct {
        const char* name;
        int vk;
        bool alt;
    } keys[] = {{"escape", 0x1B, false}, {"return", 0x0D, false}, {"alt+return", 0x0D, true}, {"space", 0x20, false},
                {"f1", 0x70, false},     {"f2", 0x71, false},     {"alt+x", 0x58, true}};
    // alt+return gives the same code as return, and the flag alone tells them apart. Letters take
    // the code of the capital, so x is 0x58.
    for (const auto& key : keys) {
        const Scenario s = Parse(std::string("at 0 key ") + key.name);
        ASSERT_EQ(s.actions.size(), 1u) << key.name;
        EXPECT_EQ(s.actions[0].vk, key.vk) << key.name;
        EXPECT_EQ(s.actions[0].alt, key.alt) << key.name;
    }
}

TEST(HeadlessScenario, EmptyTextGivesDefaults) {
    const Scenario s = Parse("");
    // The flag tells these defaults from a clock line that happens to give the same numbers.
    EXPECT_FALSE(s.clockGiven);
    EXPECT_EQ(s.clockStart, 60000u);
    EXPECT_EQ(s.clockStep, 16u);
    EXPECT_TRUE(s.actions.empty());
}

TEST(HeadlessScenario, TheWidestValuesAreTaken) {
    // Each number is at the edge of its range; one step further, such as a height of 32768, is
    // refused in ErrorsNameTheFileAndLine. The step limit of 1000 belongs to the scenario text: a
    // step set through HeadlessConfig may be larger.
    const Scenario s = Parse(
        "clock 4294967295 1000\n"
        "at 1 move -32768 32767\n"
        "at 1 resize 32767 32767\n"
        "at 1 rename Pelmora.dat .Pelmora.dat\n");
    EXPECT_EQ(s.clockStart, 4294967295u);
    EXPECT_EQ(s.clockStep, 1000u);
    ASSERT_EQ(s.actions.size(), 3u);
    EXPECT_EQ(s.actions[0].x, -32768);
    EXPECT_EQ(s.actions[1].w, 32767);
    // A leading dot is fine in a plain name; ".." as the whole name is not.
    EXPECT_EQ(s.actions[2].target, ".Pelmora.dat");
}

// A bad word is quoted short and escaped: a megabyte makes a short line, a NUL byte does not cut it.
TEST(HeadlessScenario, ErrorsQuoteAShortEscapedWord) {
    // The text is a std::string because one case holds a NUL: its length of 17 is 9 for "at 0 key
    // ", 6 for "return", the NUL and the x. A C string would end at "return", which is a valid
    // key, and the error would be lost.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"at 0 key " + std::string(1 << 20, 'k'), "scenario s.txt:1: unknown key '" + std::string(40, 'k') + "...'"},
        {std::string("at 0 key return\0x", 17), "scenario s.txt:1: unknown key 'return\\x00x'"},
        {"at 0 key \x1b[2J\"", "scenario s.txt:1: unknown key '\\x1B[2J\\\"'"},
        {"jump" + std::string(100, '\x7f'), "scenario s.txt:1: unknown command 'jump" + [] {
             // The cut at 40 counts bytes of the word before escaping: "jump" takes 4, which
             // leaves 36 of the 100 bytes, and each of those prints as four characters.
             std::string s;
             for (int i = 0; i < 36; ++i) s += "\\x7F";
             return s;
         }() + "...'"},
    };
    for (const auto& c : cases) {
        Scenario s;
        const std::string error = kit::headless::parseScenario(c.text, "s.txt", &s);
        EXPECT_EQ(error, c.error);
        // Escaping can make the quoted part up to four times as long. The last case comes closest:
        // 35 characters before the word, 4 + 36 * 4 = 148 for it and 4 after, 187 in all.
        EXPECT_LT(error.size(), 200u);
    }
}

TEST(HeadlessScenario, ErrorsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"jump 3", "scenario s.txt:1: unknown command 'jump'"},
        {"\n# ok\nat 3 fly", "scenario s.txt:3: unknown action 'fly'"},
        {"at 0 key f3", "scenario s.txt:1: unknown key 'f3'"},
        {"at 0 key", "scenario s.txt:1: missing key name"},
        {"at x close", "scenario s.txt:1: bad frame number 'x'"},
        {"at -1 close", "scenario s.txt:1: frame number -1 out of range (0 to 2147483647)"},
        {"at 1", "scenario s.txt:1: missing action"},
        {"at 1 close now", "scenario s.txt:1: unexpected 'now'"},
        {"at 1 rclick 10", "scenario s.txt:1: missing y"},
        {"at 1 resize 0 200", "scenario s.txt:1: width 0 out of range (1 to 32767)"},
        {"at 1 move 1 0x", "scenario s.txt:1: bad y '0x'"},
        {"at 1 capture", "scenario s.txt:1: missing file name"},
        {"clock 5", "scenario s.txt:1: missing step"},
        {"clock -5 16", "scenario s.txt:1: start -5 out of range (0 to 4294967295)"},
        {"clock 0x1G 16", "scenario s.txt:1: bad start '0x1G'"},
        {"dialog maybe", "scenario s.txt:1: unknown dialog answer 'maybe'"},
        {"dialog choose hw 640x480x16", "scenario s.txt:1: missing windowed or fullscreen"},
        {"dialog choose hw 640x480x16 tiny", "scenario s.txt:1: expected windowed or fullscreen, not 'tiny'"},
        {"menu", "scenario s.txt:1: missing menu id"},
        {"menu none 4", "scenario s.txt:1: unexpected '4'"},
        {"fail", "scenario s.txt:1: missing failure name"},
        {"fail restore 0x1FFFFFFFF", "scenario s.txt:1: code 0x1FFFFFFFF out of range (-2147483648 to 4294967295)"},
        {"fail restore 0x881607CA71607CA7", "scenario s.txt:1: bad code '0x881607CA71607CA7'"},  // beyond 63 bits
        {"fail restore 1 two", "scenario s.txt:1: bad count 'two'"},
        {"fail restore 1 2 3", "scenario s.txt:1: unexpected '3'"},
        {"at 1 close\nfail cooperative_level", "scenario s.txt:2: unknown failure 'cooperative_level'"},
        {"fail no-resource:", "scenario s.txt:1: unknown failure 'no-resource:'"},
        // What no screen can be, and a clock step that would render hours of sound a frame.
        {"at 5 move 2147483647 0", "scenario s.txt:1: x 2147483647 out of range (-32768 to 32767)"},
        {"at 5 move 0 -2147483648", "scenario s.txt:1: y -2147483648 out of range (-32768 to 32767)"},
        {"at 5 rclick 40000 0", "scenario s.txt:1: x 40000 out of range (-32768 to 32767)"},
        {"at 5 resize 640 32768", "scenario s.txt:1: height 32768 out of range (1 to 32767)"},
        {"clock 60000 86400000", "scenario s.txt:1: step 86400000 out of range (0 to 1000)"},
        {"fail lock-busy 0 0", "scenario s.txt:1: lock-busy takes a count: a surface busy for ever would hold the program for ever"},
        {"fail lock-busy 0 2147483647", "scenario s.txt:1: lock-busy count 2147483647 out of range (1 to 100000)"},
        // Bytes a terminal would act on are shown escaped, beyond ASCII as well as control bytes.
        {"at 0 key \x1b[2J\xc3\xa9", "scenario s.txt:1: unknown key '\\x1B[2J\\xC3\\xA9'"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFjump", "scenario s.txt:1: unknown command '\\xEF\\xBB\\xBFjump'"},
        // Renames stay in the working folder.
        {"at 1 rename ../Pelmora.dat x", "scenario s.txt:1: rename takes plain names in the working folder, not '../Pelmora.dat'"},
        {"at 1 rename a /tmp/a", "scenario s.txt:1: rename takes plain names in the working folder, not '/tmp/a'"},
        {"at 1 rename .. a", "scenario s.txt:1: rename takes plain names in the working folder, not '..'"},
    };
    for (const auto& c : cases) {
        // A fresh scenario for each case, so nothing parsed before an error carries over into the
        // next.
        Scenario s;
        EXPECT_EQ(kit::headless::parseScenario(c.text, "s.txt", &s), c.error) << c.text;
    }
}

// A byte-order mark that an editor put before the first command is no part of it.
TEST(HeadlessScenario, AByteOrderMarkAtTheStartIsSkipped) {
    Scenario s;
    // The literal is split after the mark because a hexadecimal escape takes in every hex digit
    // that follows: joined up, the d of "dialog" would become part of \xBF. One mark is skipped; a
    // second becomes part of the first word, as the error cases show.
    ASSERT_EQ(kit::headless::parseScenario("\xEF\xBB\xBF" "dialog ok\nat 2 close\n", "s.txt", &s), "");
    ASSERT_EQ(s.dialogs.size(), 1u);
    EXPECT_EQ(s.dialogs[0].kind, kit::headless::DialogAnswerKind::Ok);
    ASSERT_EQ(s.actions.size(), 1u);
    EXPECT_EQ(s.actions[0].frame, 2);
    // 100000 is the highest count lock-busy accepts; the refusals on either side of the range, 0
    // and 2147483647, are among the error cases.
    EXPECT_EQ(kit::headless::parseScenario("fail lock-busy 0 100000\n", "s.txt", &s), "");
}

}  // namespace
