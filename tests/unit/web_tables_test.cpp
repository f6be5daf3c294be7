// The page's script of kit tables (platform/backend/web/tables.cmake), made here as the browser
// build makes it, against the kit's own: every key with its code, every event kind with its number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "backend/backend.h"
#include "backend/keys.h"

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

TEST(WebTables, HoldEveryKeyAndEventKindAsTheKitNumbersThem) {
    const fs::path dir = fs::path(QUILL_BINARY_DIR) / "web-tables-test";
    fs::create_directories(dir);
    const std::string js = makeTables(fs::path(QUILL_SOURCE_DIR) / "platform/backend", dir / "kit_tables.js");
    ASSERT_FALSE(js.empty());
    for (const kit::KeyCode& key : kit::keyCodes) {
        char entry[64];
        std::snprintf(entry, sizeof entry, " %.*s: 0x%02X,", int(key.code.size()), key.code.data(), key.vk);
        EXPECT_NE(js.find(entry), std::string::npos) << entry;
    }
    const struct {
        const char* name;
        kit::EventType kind;
    } kinds[] = {{"None", kit::EventType::None},           {"CloseRequest", kit::EventType::CloseRequest},
                 {"KeyDown", kit::EventType::KeyDown},     {"KeyUp", kit::EventType::KeyUp},
                 {"RightClick", kit::EventType::RightClick}, {"Resized", kit::EventType::Resized},
                 {"Moved", kit::EventType::Moved},         {"Minimized", kit::EventType::Minimized},
                 {"Restored", kit::EventType::Restored},   {"Exposed", kit::EventType::Exposed}};
    for (const auto& k : kinds) {
        const std::string entry = " " + std::string(k.name) + ": " + std::to_string(int(k.kind)) + ",";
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
    fs::remove(dir / "kit_tables.js");
    EXPECT_EQ(makeTables(dir, dir / "kit_tables.js"), "");
    EXPECT_FALSE(fs::exists(dir / "kit_tables.js"));
}

}  // namespace
