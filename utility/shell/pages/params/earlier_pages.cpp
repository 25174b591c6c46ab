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

// Turns a raw sensitivity value into the level shown beside its slider, measured against the
// item's upper limit. It has the same signature as valueText because addLevel takes either one as
// its formatter.
std::string fingerText(int value, int upperLimit) {
    return std::to_string(params::fingerLevel(value, upperLimit));
}
// The unnamed second parameter is the upper limit, which plain numbers don't need; it stays so
// that the function fits addLevel's formatter argument.
std::string valueText(int value, int) {
    return std::to_string(value);
}

}  // namespace

// ---- Interface ----------------------------------------------------------------------------

void CKVOldHostIFDlg::initPage() {
    // The click handlers keep a reference to this record and write item 0 at once, which is why
    // the page has no StorePage of its own.
    connectInterfaceChoice(*this, shell().prompts, records().hostInterface);
}

// Bit 2 of the flags withdraws the offer to change. Flags 0x02 offer it with radio 3 as the
// interface in use (1 + 2), while flags 0x06 leave the box disabled and no radio chosen.
void CKVOldHostIFDlg::LoadPage() {
    ctl(res::kIdChangeInterface)->show();
    for (int id = res::kIdRadio0; id < res::kIdRadio0 + 4; ++id) ctl(id)->show();
    const uint8_t flags = records().hostInterface.flags;
    loadInterfaceChoice(*this, !(flags & 4), flags, records().hostInterface.item0.value);
}

// ---- Panel --------------------------------------------------------------------------------

void CKVOldPanelDlg::initPage() {
    // Qt emits activated for a user's choice only, so filling the lists in LoadPage writes nothing
    // to the record.
    for (int k = 0; k < 2; ++k)
        connect(ctl<QComboBox>(res::kIdList0 + k), &QComboBox::activated, this,
                [this, k](int position) {
                    // List positions aren't codes, because fillPanelList leaves some codes out.
                    // With codes_ holding 0, 2, 3, picking position 1 stores code 2.
                    if (position >= 0 && size_t(position) < codes_[k].size())
                        itemOf(records(), 2, k).setValue(codes_[k][size_t(position)]);
                });
}

// Rebuilds both lists and their code tables together. Entries whose text contains "dummy" (first
// list) or "film" (second list), in upper or lower case, are left out.
void CKVOldPanelDlg::LoadPage() {
    fillPanelList(*this, res::kIdList0, codes_[0], itemOf(records(), 2, 0), 0, "dummy",
                  shell().access, shell().firmwareTables);
    fillPanelList(*this, res::kIdList1, codes_[1], itemOf(records(), 2, 1), 1, "film",
                  shell().access, shell().firmwareTables);
}

// ---- Finger -------------------------------------------------------------------------------

void CKVOldFingerDlg::initPage() {
    addLevel({450, 451, 504, 3, 0, 0, 320, fingerText, 630, 700, 631, 701});
    addEdits({{520, 3, 1, 1}});
}

void CKVOldFingerDlg::LoadPage() {
    // Keep each control change of the load between this call and setLoaded(true).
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

// Picture ids 510 to 512 stand for mode index 0 to 2, and other ids are ignored. The record takes
// the value that waterModeValue gives for the index, whereas the message to the main window
// carries the index itself: a click on 511 sends 1.
void CKVOldWaterDlg::pictureClicked(int id) {
    if (id < 510 || id > 512) return;
    const int k = id - 510;
    itemOf(records(), 6, 0).setValue(params::waterModeValue(k));
    // Drawn from the record rather than from k, so the lit picture shows what was stored.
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
    // Orientation clicks write the record immediately. The edge sliders only update their labels,
    // and their positions reach the record in StorePage.
    connectOrientation(*this, records().coordinate);
    connectEdgeSliders(*this);
}

void CKVOldCoordDlg::LoadPage() {
    setLoaded(false);
    // May change the record: an orientation above 3 is set to 0 here.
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
    // The caller owns the returned page and must check for null, the result for an index outside 0
    // to 5.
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
