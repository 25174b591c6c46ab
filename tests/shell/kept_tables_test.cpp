// The Panel page's lists from the firmware tables kept in the cache folder: a refresh of
// the same firmware asks the controller for none of them and shows the same texts; another
// firmware, or the user's Refresh, has them read again. The exchanges are counted in the
// library's own trace.
#include "para_fixture.h"

namespace kv::shell::testing {
namespace {

// The information record's own panel and cover texts: three E3 exchanges and one, made
// at every refresh, outside the tables the page lists.
constexpr int kInformationTexts = 4;

std::vector<std::string> withTables(std::vector<std::string> settings) {
    for (const char* s : {"panel.0=DUMMY 0.0", "panel.3=ABCDEFGH 21.5", "panel.7=WIDE 27.0 W",
                          "cover.0=1.1 glass", "cover.2=0.7~1.8 pmma", "cover.4=0.2 film"})
        settings.push_back(s);
    return settings;
}

class KeptTables : public ParaPageTest {
  public:
    std::vector<std::string> controller() const override { return withTables(baseController()); }
    void SetUp() override {
        ParaPageTest::SetUp();
        trace_ = sim.file("exchanges.trace");
        setenv("KV_TRACE", trace_.c_str(), 1);
    }
    void TearDown() override { unsetenv("KV_TRACE"); }

    // E3 table reads the library made since the last call.
    int tableReads() {
        std::ifstream in(trace_);
        int all = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"direction\":\"out\"") != std::string::npos &&
                (line.find("\"bytes\":\"00e301") != std::string::npos ||
                 line.find("\"bytes\":\"00e302") != std::string::npos))
                ++all;
        const int since = all - counted_;
        counted_ = all;
        return since;
    }
    std::vector<QString> listTexts(int id) {
        auto* list = ctl<QComboBox>(1, id);
        std::vector<QString> texts;
        for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i));
        return texts;
    }
    std::vector<QString> panelTexts() { return listTexts(kIdList0); }
    std::vector<QString> coverTexts() { return listTexts(kIdList1); }

  private:
    std::string trace_;
    int counted_ = 0;
};

TEST_F(KeptTables, ARefreshOfTheSameFirmwareReadsNoTableAndShowsTheSameTexts) {
    start();
    EXPECT_GT(tableReads(), 100) << "the first look at a firmware reads its tables";
    const auto panels = panelTexts(), covers = coverTexts();
    ASSERT_FALSE(panels.empty());
    EXPECT_NE(std::find(panels.begin(), panels.end(), QString("ABCDEFGH 21.5\"")), panels.end());
    EXPECT_NE(std::find(covers.begin(), covers.end(), QString("0.7 ~ 1.8 mm PMMA")), covers.end());

    // Apply resets the controller; the program finds it again and refreshes.
    auto item = itemOf(records(), 3, 1);
    item.setValue(item.value() == 5 ? 6 : 5);
    applyAndRedetect();
    EXPECT_EQ(tableReads(), kInformationTexts);
    EXPECT_EQ(panelTexts(), panels);
    EXPECT_EQ(coverTexts(), covers);
}

TEST_F(KeptTables, AnotherFirmwareHasTheTablesReadAgain) {
    start();
    tableReads();
    // The same controller comes back running another firmware, with another table.
    auto settings = withTables(baseController());
    settings.push_back("minor=3");
    settings.push_back("panel.5=NEWPANEL 10.1");
    ASSERT_TRUE(sim.restartHid(settings));
    ASSERT_TRUE(waitFor([&] {
        h.advance(100);
        return h.context().binder.device != KV_NO_DEVICE && h.context().access.info.minor == 3 &&
               page().available();
    }));
    EXPECT_GT(tableReads(), 100);
    const auto panels = panelTexts();
    EXPECT_NE(std::find(panels.begin(), panels.end(), QString("NEWPANEL 10.1\"")), panels.end());
}

TEST_F(KeptTables, TheRefreshButtonHasThemReadAgain) {
    start();
    tableReads();
    sim.control("unplug");
    ASSERT_TRUE(waitFor([&] { return h.text(kIdRefresh) == "Refresh"; }));
    sim.control("plug");
    // Pressed before the program sees the controller again by itself.
    h.find<CKVColorButton>(kIdRefresh)->click();
    ASSERT_TRUE(waitFor([&] {
        h.advance(100);
        return h.context().binder.device != KV_NO_DEVICE && page().available();
    }));
    EXPECT_GT(tableReads(), 100);
}

}  // namespace
}  // namespace kv::shell::testing
