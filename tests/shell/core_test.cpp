// The shell's UI-free pieces: command line, status texts, the decisions of a refresh and
// the busy protocol.
#include <gtest/gtest.h>

#include <cstring>

#include "core/command_line.h"
#include "core/decisions.h"
#include "core/status_texts.h"

namespace kv::shell {
namespace {

// Each row is one whole command line with the flag and the path expected from it. The rows show
// that switch letters count in either case and before or after the path, that blanks around the
// path are dropped, and that -e leaves neither a flag nor a piece of text in the result.
TEST(CommandLine, SwitchesAndPath) {
    const struct {
        const char* line;
        bool resident;
        const char* path;
    } cases[] = {
        {"-m", true, ""},
        {"-M", true, ""},
        {"  /fw/Update.kvf  ", false, "/fw/Update.kvf"},
        {"-m /fw/Update.kvf", true, "/fw/Update.kvf"},
        {"-e -m /fw/A.kvf", true, "/fw/A.kvf"},
        {"/fw/A.kvf -E", false, "/fw/A.kvf"},
        // A dash inside a file name is no switch.
        {"/home/x/my-module.kvf", false, "/home/x/my-module.kvf"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        const CommandLine r = parseCommandLine(c.line);
        EXPECT_EQ(r.residentRun, c.resident) << c.line;
        EXPECT_EQ(r.path, c.path) << c.line;
    }
}

// The limit lies between two neighbouring lengths: 259 characters come back whole, while 260 give
// an empty path and not a shortened one. The last check goes the other way, from separate
// arguments to one line: they are joined by a single blank, and a path that itself holds a blank
// gets no quotes.
TEST(CommandLine, PathOf260CharactersOrMoreIsIgnored) {
    EXPECT_EQ(parseCommandLine(std::string(259, 'a')).path.size(), 259u);
    EXPECT_TRUE(parseCommandLine(std::string(260, 'a')).path.empty());
    EXPECT_EQ(joinArguments({"-m", "/a b/c.kvf"}), "-m /a b/c.kvf");
}

// Everything from the word "Boot" on is removed and everything before it stays as it is, so
// trailing blanks and even the opening bracket survive. A text without the word comes back
// unchanged.
TEST(StatusTexts, VersionTextsAreCutAtBoot) {
    EXPECT_EQ(cutAtBoot("KV3500.1.2.345   Boot : 1.5 "), "KV3500.1.2.345   ");
    EXPECT_EQ(cutAtBoot("KV3500.1.2 (Boot)"), "KV3500.1.2 (");
    EXPECT_EQ(cutAtBoot("KV3500S.1.2"), "KV3500S.1.2");
    // 34 characters are the longest text for the large font; 35 is the first length refused.
    EXPECT_TRUE(fitsLargeStatusFont(std::string(34, 'x')));
    EXPECT_FALSE(fitsLargeStatusFont(std::string(35, 'x')));
}

// The first argument combines a base value with added bits: 2 and 3 both read as Auto Detect, and
// the added 4 or 8 selects I2C or SPI. So 3 | 8 with product id 7 gives "Auto Detect : SPI (PID :
// 7)". Without a product id the bracket is left out altogether.
TEST(StatusTexts, HostInterface) {
    EXPECT_EQ(hostInterfaceText(0, 1234), "USB (PID : 1234)");
    EXPECT_EQ(hostInterfaceText(1, std::nullopt), "RS232 / UART");
    EXPECT_EQ(hostInterfaceText(2 | 4, std::nullopt), "Auto Detect : I2C");
    EXPECT_EQ(hostInterfaceText(3 | 8, 7), "Auto Detect : SPI (PID : 7)");
}

TEST(StatusTexts, GroupTitlesAndPanel) {
    EXPECT_EQ(masterGroupTitle(0), "Firmware Version");
    EXPECT_EQ(masterGroupTitle(1), "Master  Firmware Version");
    EXPECT_EQ(slaveGroupTitle(1, 1), "Slave    Firmware Version");
    // A slave is numbered just when there is more than one: slave 1 of 3 shows its number, slave 1
    // of 1 does not.
    EXPECT_EQ(slaveGroupTitle(1, 3), "Slave 1 Firmware Version");
    EXPECT_EQ(slaveGroupTitle(3, 3), "Slave 3 Firmware Version");
    KVFirmwareInfo info{};
    std::strcpy(info.panelText, "ABC 1234 15.6\"");
    std::strcpy(info.coverText, "1.1 mm Glass");
    EXPECT_EQ(panelText(info), "ABC 1234 15.6\" 1.1 mm Glass");
}

TEST(Decisions, ButtonsAndPageAfterARefresh) {
    struct Case {
        const char* name;
        RefreshFacts facts;
        int lastPage;
        bool draw, diagnostic, parameters, fieldUpdate, debug;
        int page;
    };
    // The values are positional, so they depend on the member order of RefreshFacts. The cases
    // below are copies of this one with single facts changed, which ties a differing expectation
    // to the fact that caused it.
    RefreshFacts plain{false, false, false, false, true, true, false};
    RefreshFacts masterBoot = plain;
    masterBoot.masterBoot = true;
    RefreshFacts slaveBoot = plain;
    slaveBoot.anySlaveBoot = true;
    // Two facts are set here and one in lyraUsb, because the serial connection makes a difference:
    // it also takes away the draw and field update buttons and leads to page 5 instead of 2.
    RefreshFacts lyraSerial = plain;
    lyraSerial.lyra = lyraSerial.serial = true;
    RefreshFacts lyraUsb = plain;
    lyraUsb.lyra = true;
    RefreshFacts noDiag = plain;
    noDiag.diagnosticAvailable = false;
    // Built on noDiag, not on plain, so that both the diagnostic and the parameter facts are
    // false.
    RefreshFacts nothing = noDiag;
    nothing.parametersAvailable = false;
    RefreshFacts pending = plain;
    pending.commandLinePathPending = true;
    // The number after the facts is the page shown before the refresh, the last one the page
    // expected after it. Plain facts keep page 3, a pending command-line path turns 4 into 2, and
    // with diagnostics unavailable page 0 moves to 1, or to 2 when the parameters are unavailable
    // too.
    const Case cases[] = {
        {"plain", plain, 3, true, true, true, true, true, 3},
        {"masterBoot", masterBoot, 0, false, false, false, true, false, 2},
        {"slaveBoot", slaveBoot, 0, true, false, true, true, false, 2},
        {"lyraSerial", lyraSerial, 0, false, false, false, false, false, 5},
        {"lyraUsb", lyraUsb, 1, true, false, false, true, false, 2},
        {"noDiagnostic", noDiag, 0, true, false, true, true, true, 1},
        {"neither", nothing, 0, true, false, false, true, true, 2},
        {"commandLine", pending, 4, true, true, true, true, true, 2},
    };
    for (const Case& c : cases) {
        const ButtonStates b = decideButtons(c.facts);
        EXPECT_EQ(b.draw, c.draw) << c.name;
        EXPECT_EQ(b.diagnostic, c.diagnostic) << c.name;
        EXPECT_EQ(b.parameters, c.parameters) << c.name;
        EXPECT_EQ(b.fieldUpdate, c.fieldUpdate) << c.name;
        EXPECT_EQ(b.debug, c.debug) << c.name;
        // These three have the same value in every case, so they need no column in the table.
        EXPECT_TRUE(b.refresh && b.information && !b.processList) << c.name;
        EXPECT_EQ(choosePage(c.facts, c.lastPage), c.page) << c.name;
    }
}

TEST(Decisions, BusyProtocol) {
    EXPECT_TRUE(decideBusy(1, 103).busy.value());
    EXPECT_FALSE(decideBusy(1, 103).enable);
    EXPECT_FALSE(decideBusy(0, 103).busy.value());
    EXPECT_TRUE(decideBusy(0, 103).enable);
    EXPECT_TRUE(decideBusy(4, 108).busy.value());
    EXPECT_FALSE(decideBusy(4, 108).enable);
    EXPECT_FALSE(decideBusy(5, 108).busy.value());
    EXPECT_TRUE(decideBusy(5, 108).enable);
    // An empty optional differs from false: code 1 from 104 says nothing about the busy state,
    // whereas code 0 from 103 ends it.
    EXPECT_FALSE(decideBusy(1, 104).busy.has_value());
    EXPECT_TRUE(decideBusy(0, 106).enable);
    // The two ids are not a fixed distance apart: 105 belongs to 403, but 103 to 405.
    EXPECT_EQ(pageButtonOfTemplate(105), 403);
    EXPECT_EQ(pageButtonOfTemplate(103), 405);
    EXPECT_TRUE(isLyraProduct(6123));
    EXPECT_FALSE(isLyraProduct(3500));
    EXPECT_TRUE(isUsbAttached(2, 4));
    EXPECT_FALSE(isUsbAttached(1, 1));
    EXPECT_FALSE(isUsbAttached(8, 0));
}

}  // namespace
}  // namespace kv::shell
