// The earlier generation's tab pages. Their group records come from the earlier codec,
// which fills only a few items per group; the controls, rules and texts are those of the
// current pages for the same items.
#include "earlier_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "context.h"
#include "core/messages.h"
#include "hints/tip_controls.h"
#include "page_controls.h"
#include "parameters/item_view.h"
#include "parameters/page_rules.h"
#include "resources/param_ids.h"

namespace kv::shell {

using params::itemOf;

namespace {

constexpr const char* kChangeText =
    "Please ensure you have the necessary cables \nbefore applying the host connection change "
    "\nto your selected interface.\n\n";
constexpr const char* kChangeCaption = "Warning! Change Host Interface";

// Item 0's value for radios 460..463, and the bit of item 0's upper limit that allows it.
constexpr int kInterfaceValue[4] = {8, 0, 1, 2};
constexpr int kInterfaceBit[4] = {7, 0, 1, 2};

void checkOnly(const CKVParaParentDlg& page, int checked) {
    for (int id = res::kIdRadio0; id < res::kIdRadio0 + 4; ++id)
        page.ctl<QRadioButton>(id)->setChecked(id == checked);
}

std::string fingerText(int value, int upperLimit) {
    return std::to_string(params::fingerLevel(value, upperLimit));
}
std::string valueText(int value, int) {
    return std::to_string(value);
}

}  // namespace

// ---- Interface ----------------------------------------------------------------------------

void CKVOldHostIFDlg::initPage() {
    connect(ctl<QCheckBox>(res::kIdChangeInterface), &QCheckBox::clicked, this, [this] {
        auto* box = ctl<QCheckBox>(res::kIdChangeInterface);
        if (box->isChecked() && !shell().prompts.askOkCancel(kChangeText, kChangeCaption))
            box->setChecked(false);
        const int allowed = itemOf(records(), 1, 0).upperLimit();
        for (int k = 0; k < 4; ++k)
            ctl(res::kIdRadio0 + k)
                ->setEnabled(box->isChecked() && (allowed >> kInterfaceBit[k] & 1));
    });
    for (int id = res::kIdRadio0; id < res::kIdRadio0 + 4; ++id)
        connect(ctl<QRadioButton>(id), &QRadioButton::clicked, this, [this, id] {
            checkOnly(*this, id);
            itemOf(records(), 1, 0).setValue(kInterfaceValue[id - res::kIdRadio0]);
        });
}

void CKVOldHostIFDlg::LoadPage() {
    auto* box = ctl<QCheckBox>(res::kIdChangeInterface);
    box->show();
    box->setEnabled(true);
    box->setChecked(false);
    for (int id = res::kIdRadio0; id < res::kIdRadio0 + 4; ++id) {
        ctl(id)->show();
        ctl(id)->setEnabled(false);
        ctl<QRadioButton>(id)->setChecked(false);
    }
    const uint8_t flags = records().hostInterface.flags;
    if (flags & 4) {
        box->setEnabled(false);
        return;
    }
    // Flags 3 name no interface: no radio is checked then.
    const int checked = (flags & 8) ? res::kIdRadio0 : res::kIdRadio0 + 1 + (flags & 3);
    if (checked < res::kIdRadio0 + 4) checkOnly(*this, checked);
}

// ---- Panel --------------------------------------------------------------------------------

void CKVOldPanelDlg::initPage() {
    for (int k = 0; k < 2; ++k)
        connect(ctl<QComboBox>(res::kIdList0 + k), &QComboBox::activated, this,
                [this, k](int position) {
                    if (position >= 0 && size_t(position) < codes_[k].size())
                        itemOf(records(), 2, k).setValue(codes_[k][size_t(position)]);
                });
}

void CKVOldPanelDlg::LoadPage() {
    fillPanelList(*this, res::kIdList0, codes_[0], itemOf(records(), 2, 0), 0, "dummy",
                  shell().access);
    fillPanelList(*this, res::kIdList1, codes_[1], itemOf(records(), 2, 1), 1, "film",
                  shell().access);
}

// ---- Finger -------------------------------------------------------------------------------

void CKVOldFingerDlg::initPage() {
    addLevel({450, 451, 504, 3, 0, 0, 320, fingerText, 630, 700, 631, 701});
    addEdits({{520, 3, 1, 1}});
}

void CKVOldFingerDlg::LoadPage() {
    setLoaded(false);
    // The earlier codec leaves the sensitivity unsupported when its query fails.
    setShown({res::kIdGroup340, res::kIdGroup341, 450, 451, 504, 320},
             itemOf(records(), 3, 0).supported());
    ShowLevels();
    BindEdits();
    setLoaded(true);
}

void CKVOldFingerDlg::SetUpHints() {
    SetUpMechanismHints();
}

// ---- Water --------------------------------------------------------------------------------

void CKVOldWaterDlg::initPage() {}

void CKVOldWaterDlg::LoadPage() {
    loadWaterMode(*this, itemOf(records(), 6, 0));
}

void CKVOldWaterDlg::pictureClicked(int id) {
    if (id < 510 || id > 512) return;
    const int k = id - 510;
    itemOf(records(), 6, 0).setValue(params::waterModeValue(k));
    showWaterMode(*this, itemOf(records(), 6, 0).value());
    // The Debug page follows the water mode.
    if (MessageSink* main = shell().mainWindow) main->sendMessage(kMsgTouchEvent, 3, k);
}

void CKVOldWaterDlg::SetUpHints() {
    const struct {
        int id, feature, sideEffect;
    } modes[] = {{510, 646, 714}, {511, 647, 715}, {512, 648, 716}};
    for (const auto& m : modes) {
        auto* bmp = ctl<CKVMyTipBMP>(m.id);
        bmp->featureId = m.feature;
        bmp->sideEffectId = m.sideEffect;
    }
}

// ---- Anti-Noise ---------------------------------------------------------------------------

void CKVOldNoiseDlg::initPage() {
    addLevel({450, 451, 504, 7, 0, 1, 320, valueText, 652, 719, 653, 720});
}

void CKVOldNoiseDlg::LoadPage() {
    setLoaded(false);
    ShowLevels();
    const auto filter = itemOf(records(), 7, 0);
    if (filter.supported()) setText(321, QString::number(filter.defaultValue()));
    setLoaded(true);
}

void CKVOldNoiseDlg::SetUpHints() {
    SetUpMechanismHints();
}

// ---- Coordinate ---------------------------------------------------------------------------

void CKVOldCoordDlg::initPage() {
    connectOrientation(*this, records().coordinate);
    connectEdgeSliders(*this);
}

void CKVOldCoordDlg::LoadPage() {
    setLoaded(false);
    loadOrientation(*this, records().coordinate);
    loadEdges(*this, records().coordinate);
    setLoaded(true);
}

void CKVOldCoordDlg::StorePage() {
    storeEdges(*this, records().coordinate);
}

// ---- The table ----------------------------------------------------------------------------

std::unique_ptr<CKVParaParentDlg> createEarlierPage(int index, ParaPageServices& services,
                                                    QWidget* parent) {
    switch (index) {
        case 0:
            return std::make_unique<CKVOldHostIFDlg>(services, parent);
        case 1:
            return std::make_unique<CKVOldPanelDlg>(services, parent);
        case 2:
            return std::make_unique<CKVOldFingerDlg>(services, parent);
        case 3:
            return std::make_unique<CKVOldWaterDlg>(services, parent);
        case 4:
            return std::make_unique<CKVOldNoiseDlg>(services, parent);
        case 5:
            return std::make_unique<CKVOldCoordDlg>(services, parent);
        default:
            return nullptr;
    }
}

}  // namespace kv::shell
