// Injected failures: what is pending and how long, the one rule for a fault's code, the names a
// scenario may use, and docs/scenarios.md's table of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "d3dframe.h"
#include "ddraw.h"
#include "services/faults.h"

namespace {

using kit::Fault;

// The fixture's tests queue injected failures with addFault, look at them with faultPending and
// use them up with takeFault, which also hands out the code. That queue is shared by the whole
// process, so the fixture empties it before and after each test and no leftover failure reaches
// another one. The FaultNames tests queue nothing: they compare the table from faultKinds with
// what faultNamed accepts and with the rows of docs/scenarios.md.
struct FaultsTest : ::testing::Test {
    void SetUp() override { kit::clearFaults(); }
    void TearDown() override { kit::clearFaults(); }
};

TEST_F(FaultsTest, TakenInOrderUntilUsedUpOrForever) {
    // Entries of one kind line up instead of replacing each other: -7 is given twice, then -99
    // once, and the next take fails, which ends the loop below.
    kit::addFault(Fault::Restore, -7, 2);
    kit::addFault(Fault::Restore, -99, 1);
    kit::addFault(Fault::LockBusy, -5, 0);  // forever
    kit::addFault(Fault::NoResource, 0, 1, "IDB_BITMAP1");
    EXPECT_TRUE(kit::faultPending(Fault::Restore));
    EXPECT_TRUE(kit::faultPending(Fault::Restore));  // looking does not use one up
    EXPECT_FALSE(kit::faultPending(Fault::SoundLoad));
    EXPECT_FALSE(kit::takeFault(Fault::SoundLoad));

    std::int32_t code = 0;
    std::vector<std::int32_t> codes;
    while (kit::takeFault(Fault::Restore, &code)) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{-7, -7, -99}));
    // A count of 0 is not used up by taking, so this entry stays pending until clearFaults drops
    // it.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(kit::takeFault(Fault::LockBusy, &code));
    EXPECT_EQ(code, -5);

    // A named resource's fault is that resource's only.
    EXPECT_FALSE(kit::takeFault(Fault::NoResource, nullptr, "FIREWORK"));
    EXPECT_TRUE(kit::takeFault(Fault::NoResource, nullptr, "IDB_BITMAP1"));
    EXPECT_FALSE(kit::faultPending(Fault::NoResource));

    kit::clearFaults();
    EXPECT_FALSE(kit::faultPending(Fault::LockBusy));
}

TEST_F(FaultsTest, ACodeThatIsNoFailureOfTheOperationMeansItsDefault) {
    const struct {
        Fault fault;
        std::int32_t injected;
        std::int32_t taken;
    } cases[] = {
        {Fault::CooperativeLevel, 0, DDERR_NOEXCLUSIVEMODE},
        {Fault::CooperativeLevel, 1, DDERR_NOEXCLUSIVEMODE},  // a success code still fails
        {Fault::CooperativeLevel, DDERR_WRONGMODE, DDERR_WRONGMODE},
        {Fault::InitDDraw, 0, NoDirectDraw},
        {Fault::InitDDraw, E_FAIL, E_FAIL},
        {Fault::SoundLoad, 0, 7},
        {Fault::SoundLoad, 2, 2},           // one of the library's own numbers
        {Fault::SoundLoad, 99, 7},          // not one of them
        {Fault::SoundLoad, E_FAIL, 7},      // an HRESULT is not the library's
        {Fault::DestroyRefcount, -5, NonZeroRefCount},  // no code of its own to give
    };
    for (const auto& c : cases) {
        kit::addFault(c.fault, c.injected, 1);
        // A marker that differs from the injected codes, so a take that leaves the code unwritten
        // shows up in the comparison.
        std::int32_t code = 12345;
        ASSERT_TRUE(kit::takeFault(c.fault, &code));
        EXPECT_EQ(code, c.taken) << kit::faultKind(c.fault).name << " " << c.injected;
    }
}

TEST(FaultNames, KnownNamesOnly) {
    // Starts filled to prove that a name without an argument empties the string instead of leaving
    // it alone.
    std::string argument = "left over";
    EXPECT_EQ(kit::faultNamed("cooperative-level", &argument), Fault::CooperativeLevel);
    EXPECT_EQ(argument, "");
    EXPECT_EQ(kit::faultNamed("no-resource:IDB_BITMAP1", &argument), Fault::NoResource);
    EXPECT_EQ(argument, "IDB_BITMAP1");
    // The match is exact in length and case, and a kind that takes an argument needs at least one
    // character after its colon.
    for (const char* unknown : {"cooperative", "cooperative-level2", "Restore", "no-resource:", "no-resource", ""})
        EXPECT_FALSE(kit::faultNamed(unknown, &argument).has_value()) << unknown;
    for (const kit::FaultKind& kind : kit::faultKinds()) {
        // A name ending in a colon is refused bare, so an X is added to make it complete.
        const std::string name = std::string(kind.name) + (std::string(kind.name).ends_with(':') ? "X" : "");
        EXPECT_EQ(kit::faultNamed(name, nullptr), kind.fault) << name;
    }
}

// The table of faults in docs/scenarios.md, row by row: `name` | default code | what fails.
TEST(FaultNames, TheDocumentedTableIsTheEnum) {
    std::ifstream doc(QUILL_SOURCE_DIR "/docs/scenarios.md");
    ASSERT_TRUE(doc) << "docs/scenarios.md";
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.starts_with("| WHAT | default code |")) {
            inTable = true;
        } else if (inTable && line.starts_with("|---")) {
            continue;
        } else if (inTable && line.starts_with("| `")) {
            rows.push_back(line);
        } else if (inTable) {
            // The first line that is not a row ends the table, so rows of a later table are not
            // collected.
            break;
        }
    }
    std::vector<std::string> expected;
    for (const kit::FaultKind& kind : kit::faultKinds()) {
        std::string name = kind.name;
        if (name.ends_with(':')) name += "NAME";
        char code[16] = "none";
        // A default of 0 is shown as none. Sound library codes are printed in decimal, as 7, and
        // the others as eight hex digits, as E_FAIL gives 0x80004005.
        if (kind.code != 0)
            std::snprintf(code, sizeof code, kind.codes == kit::FaultCodes::SoundLibrary ? "%d" : "0x%08X",
                          static_cast<unsigned>(kind.code));
        expected.push_back("| `" + name + "` | " + code + " | " + kind.meaning + " |");
    }
    // Comparing whole vectors makes a missing, extra or reordered row fail, as well as a changed
    // one.
    EXPECT_EQ(rows, expected);
}

}  // namespace
