// The current generation's tab pages of the Parameters page, by tab index: 0 Interface,
// 1 Panel, 2 Finger, 3 Palm, 4 Base, 5 Water, 7 Anti-Noise, 8 Coordinate, 9 Power,
// 12 Miscellaneous, 13 Driving IC. Each lists its controls over the shared mechanisms (the
// items they edit, ranges, hints) and adds the rules the page has of its own.
#pragma once

#include <memory>
#include <vector>

#include "para_tab.h"

namespace kv::shell {

#define KV_PARA_PAGE_CTOR(Class, dialog)               \
    Class(ParaPageServices& services, QWidget* parent) \
        : CKVParaParentDlg(services, dialog, parent) {}

class CKVxF6FingerDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6FingerDlg, 162)
    void LoadPage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

  protected:
    void initPage() override;
};

class CKVxF6PalmDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6PalmDlg, 163)
    void LoadPage() override;
    void SetUpHints() override;

  protected:
    void initPage() override;
    void switchToggled(const SwitchSpec& spec) override;

  private:
    void rejectionRule();
};

class CKVxF6BaseDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6BaseDlg, 164)
    void LoadPage() override;
    void SetUpHints() override;
    void UpdateDependentControls() override;

  protected:
    void initPage() override;
};

class CKVxF6NoiseDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6NoiseDlg, 167)
    void LoadPage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

  protected:
    void initPage() override;
};

class CKVxF6PowerDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6PowerDlg, 169)
    void LoadPage() override;
    void SetUpHints() override;
    void UpdateDependentControls() override;

  protected:
    void initPage() override;
    void switchToggled(const SwitchSpec& spec) override;
};

class CKVxF6MiscDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6MiscDlg, 172)
    void LoadPage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

  protected:
    void initPage() override;
};

class CKVxF6DrvICDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6DrvICDlg, 173)
    void LoadPage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

  protected:
    void initPage() override;
};

// Pages with controls of their own.
class CKVxF6PanelDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6PanelDlg, 161)
    void LoadPage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

  protected:
    void initPage() override;
    void editTextChanged(size_t index, const QString& text) override;

  private:
    void fillList(int listId, int item, const char* skip);
    void refreshUnused();
    std::vector<int> codes_[2];  // the code of each list position
};

class CKVxF6WaterDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6WaterDlg, 165)
    void LoadPage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

  protected:
    void initPage() override;
    void pictureClicked(int id) override;

  private:
    void showMode();
    void waterRule();
};

class CKVxF6HostIFDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6HostIFDlg, 160)
    void LoadPage() override;
    void StorePage() override;
    void SetUpHints() override;

  protected:
    void initPage() override;

  private:
    void addressChanged(const QString& text);
    bool locked() const;
    bool addressLoaded_ = false;  // field 520 shows this controller's address
};

class CKVxF6CoordDlg final : public CKVParaParentDlg {
  public:
    KV_PARA_PAGE_CTOR(CKVxF6CoordDlg, 168)
    void LoadPage() override;
    void StorePage() override;
    void SetUpHints() override;
    void HideReservedControls() override;

    int inwardPercent() const { return inward_; }
    // Shows the range the calibration run has put into the record.
    void showRange();

  protected:
    void initPage() override;

  private:
    void inwardChanged(const QString& text);
    void calibrate();
    int inward_ = 5;
    bool rangeLoaded_ = false;  // the range fields hold the record's values
};

#undef KV_PARA_PAGE_CTOR

// The page of a current-generation tab index (nullptr for the indices never offered).
std::unique_ptr<CKVParaParentDlg> createCurrentPage(int index, ParaPageServices& services,
                                                    QWidget* parent);

}  // namespace kv::shell
