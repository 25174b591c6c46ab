// The earlier generation's tab pages of the Parameters page, by tab index: 0 Interface,
// 1 Panel, 2 Finger, 3 Water, 4 Anti-Noise, 5 Coordinate. Each is a reduced form of its
// current-generation counterpart over the same mechanisms and record fields; what differs
// is said at each page.
#pragma once

#include <memory>
#include <vector>

#include "para_tab.h"

namespace kv::shell {

#define KV_OLD_PAGE_CTOR(Class, dialog)                \
    Class(ParaPageServices& services, QWidget* parent) \
        : CKVParaParentDlg(services, dialog, parent) {}

// The interface choice alone: no address field, no baud rate, no locked rule, and item 0's
// supported flag is not consulted.
class CKVOldHostIFDlg final : public CKVParaParentDlg {
  public:
    KV_OLD_PAGE_CTOR(CKVOldHostIFDlg, 180)
    void LoadPage() override;

  protected:
    void initPage() override;
};

// The two lists only: no pin counts.
class CKVOldPanelDlg final : public CKVParaParentDlg {
  public:
    KV_OLD_PAGE_CTOR(CKVOldPanelDlg, 181)
    void LoadPage() override;

  protected:
    void initPage() override;

  private:
    std::vector<int> codes_[2];
};

// Sensitivity (hidden as a whole when the controller has none) and the contact count.
class CKVOldFingerDlg final : public CKVParaParentDlg {
  public:
    KV_OLD_PAGE_CTOR(CKVOldFingerDlg, 182)
    void LoadPage() override;
    void SetUpHints() override;

  protected:
    void initPage() override;
};

// The three mode pictures alone.
class CKVOldWaterDlg final : public CKVParaParentDlg {
  public:
    KV_OLD_PAGE_CTOR(CKVOldWaterDlg, 183)
    void LoadPage() override;
    void SetUpHints() override;

  protected:
    void initPage() override;
    void pictureClicked(int id) override;
};

// The low-pass filter alone: no frequency hopping.
class CKVOldNoiseDlg final : public CKVParaParentDlg {
  public:
    KV_OLD_PAGE_CTOR(CKVOldNoiseDlg, 184)
    void LoadPage() override;
    void SetUpHints() override;

  protected:
    void initPage() override;
};

// Orientation and edge compensation: no calibration area, no hints.
class CKVOldCoordDlg final : public CKVParaParentDlg {
  public:
    KV_OLD_PAGE_CTOR(CKVOldCoordDlg, 185)
    void LoadPage() override;
    void StorePage() override;

  protected:
    void initPage() override;
};

#undef KV_OLD_PAGE_CTOR

// The page of an earlier-generation tab index (0..5).
std::unique_ptr<CKVParaParentDlg> createEarlierPage(int index, ParaPageServices& services,
                                                    QWidget* parent);

}  // namespace kv::shell
