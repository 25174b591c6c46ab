// Page 1, Parameters (CKVParaDlg, dialog 104): reads every parameter group of the
// controller at each device refresh, shows one tab page per group the controller offers
// (current or earlier parameter generation), and acts on the whole record set: Apply,
// Import Parameters, Export Parameters and Reload Default Parameters. After every
// successful write it asks the main window to reset the controller and detect it again,
// so that the pages show what the controller really holds.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages/page_base.h"
#include "para_tab.h"
#include "parameter_sequences/group_sequences.h"
#include "parameters/parameter_file_open.h"
#include "parameters/parameter_records.h"
#include "parameters/tab_rules.h"

class QTabWidget;

namespace kv::shell {

class CKVParaDlg final : public ParametersPage {
  public:
    CKVParaDlg(ShellContext& context, QWidget* parent);
    ~CKVParaDlg() override;

    void pageInit() override;
    void applicationExit() override;
    void deviceCleared() override;
    void deviceRefreshed() override;
    void enablePage(bool enable) override;
    // The groups-read flag: the main window's Parameters button follows it.
    bool available() const override { return groupsRead_; }

    // Buttons 420..423.
    void apply();
    void importParameters();
    void exportParameters();
    void reloadDefaults();

    // Rebuilds the tab control from the record set for the active generation.
    void RebuildTabs();

    params::Generation generation() const { return generation_; }
    int currentPage() const { return currentPage_; }
    int tabCount() const { return tabCount_; }
    // The page index of each tab position of the active table (255 when unused).
    const std::vector<int>& tabMap() const;
    // The page of a table's index (nullptr when that page is not built).
    CKVParaParentDlg* page(params::Generation generation, int index) const;
    params::ParameterState& state() { return context().parameters; }
    const std::string& parameterFolder() const { return location_.folder; }

    // Earlier-generation pages are built elsewhere; each registers itself under its index
    // and takes part in every operation from then on.
    void setEarlierPage(int index, std::unique_ptr<CKVParaParentDlg> page);

  protected:
    void onTimer(int id) override;

  private:
    void showTab(int position);
    void placePage(CKVParaParentDlg& page);
    void busy(bool on);
    void resetRequest();
    void storePages();
    void showApplyFailure(int result);
    void forEachPage(const std::function<void(CKVParaParentDlg&)>& f);
    void writeBackCalibration();
    QTabWidget* tabs() const;

    QPointer<QWidget> hintControl_;
    ParaPageServices services_;
    std::array<std::unique_ptr<CKVParaParentDlg>, params::kCurrentPages> current_;
    std::array<std::unique_ptr<CKVParaParentDlg>, params::kEarlierPages> earlier_;

    params::Generation generation_ = params::Generation::Earlier;
    int currentPage_ = 0;
    int tabCount_ = 0;
    std::vector<int> currentMap_, earlierMap_;
    bool groupsRead_ = false;
    params::ParameterFileLocation location_;
    std::array<uint16_t, 4> calibrationRestore_{};
};

}  // namespace kv::shell
