// The page's script of kit tables (platform/backend/web/tables.cmake), made here as the browser
// build makes it, against the kit's own: every key with its code, every event kind with its number,
// the window's borders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "backend/backend.h"
#include "backend/keys.h"
#include "backend/web/web.h"

namespace {

namespace fs = std::filesystem;

std::string makeTables(const fs::path& backendDir, const fs::path& out) {
    const std::string command = std::string("\"") + QUILL_CMAKE + "\" -DBACKEND_DIR=\"" + backendDir.string() +
                                "\" -DOUT=\"" + out.string() + "\" -P \"" + QUILL_SOURCE_DIR +
                                "/platform/backend/web/tables.cmake\" >\"" + out.string() + ".log\" 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WebTables, HoldEveryKeyEventKindAndBorderAsTheKitHasThem) {
    const fs::path dir = fs::path(QUILL_BINARY_DIR) / "web-tables-test";
    fs::create_directories(dir);
    const std::string js = makeTables(fs::path(QUILL_SOURCE_DIR) / "platform/backend", dir / "kit-tables.js");
    ASSERT_FALSE(js.empty());
    for (const kit::KeyCode& key : kit::keyCodes) {
        char entry[64];
        std::snprintf(entry, sizeof entry, " %.*s: 0x%02X,", int(key.code.size()), key.code.data(), key.vk);
        EXPECT_NE(js.find(entry), std::string::npos) << entry;
    }
    // The kinds as backend.h lists them, numbered by their order: a kind added there is checked too.
    std::ifstream header(fs::path(QUILL_SOURCE_DIR) / "platform/backend/backend.h");
    std::stringstream text;
    text << header.rdbuf();
    std::smatch list;
    const std::string source = text.str();
    ASSERT_TRUE(std::regex_search(source, list, std::regex(R"(enum class EventType \{([^}]*)\})")));
    const std::string body = std::regex_replace(list[1].str(), std::regex("//[^\n]*"), "");
    const std::regex name(R"([A-Za-z]+)");
    int number = 0;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), name); it != std::sregex_iterator(); ++it, ++number) {
        const std::string entry = " " + it->str() + ": " + std::to_string(number) + ",";
        EXPECT_NE(js.find(entry), std::string::npos) << entry;
    }
    EXPECT_GT(number, int(kit::EventType::Exposed)) << "every kind of the compiled header found";
    // The window's borders as the page draws them.
    for (const auto& [side, value] : {std::pair{"side", kit::web::borderSide}, std::pair{"top", kit::web::borderTop},
                                      std::pair{"bottom", kit::web::borderBottom}}) {
        const std::string entry = std::string(" ") + side + ": " + std::to_string(value) + ",";
        EXPECT_NE(js.find(entry), std::string::npos) << entry;
    }
}

// A kind given a number of its own would be numbered wrongly by its place: the script refuses it.
TEST(WebTables, RefuseAnEventKindWithAValue) {
    const fs::path dir = fs::path(QUILL_BINARY_DIR) / "web-tables-test" / "numbered";
    fs::create_directories(dir);
    std::ofstream(dir / "backend.h") << "enum class EventType {\n    None,\n    CloseRequest = 4,  // the close box\n};\n";
    fs::copy_file(fs::path(QUILL_SOURCE_DIR) / "platform/backend/keys.h", dir / "keys.h",
                  fs::copy_options::overwrite_existing);
    fs::remove(dir / "kit-tables.js");
    EXPECT_EQ(makeTables(dir, dir / "kit-tables.js"), "");
    EXPECT_FALSE(fs::exists(dir / "kit-tables.js"));
}

}  // namespace
