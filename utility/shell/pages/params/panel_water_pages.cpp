// The Panel page (panel and cover lens lists queried from the library, the reserved pin
// counts) and the Water page (mode pictures, the water rule and the mode notice).
#include <QComboBox>
#include <QLabel>

#include "context.h"
#include "core/messages.h"
#include "hints/tip_controls.h"
#include "page_controls.h"
#include "parameters/item_view.h"
#include "parameters/page_rules.h"
#include "resources/param_ids.h"
#include "tab_pages.h"

namespace kv::shell {

using params::itemOf;

// ---- Panel --------------------------------------------------------------------------------

void CKVxF6PanelDlg::initPage() {
    // The order of the entries is a rule: editTextChanged pairs index 0 with 2 and 1 with 3, and
    // takes the even indexes as the sensor fields.
    addEdits({{520, 2, 2, 0}, {521, 2, 3, 0}, {522, 2, 4, 1}, {523, 2, 5, 1}});
    for (int k = 0; k < 2; ++k) {
        auto* list = ctl<QComboBox>(res::kIdList0 + k);
        // QComboBox raises activated only for a choice made by the user, so filling or selecting
        // during LoadPage does not write to the record. The position indexes codes_, which
        // fillPanelList fills along with the list.
        connect(list, &QComboBox::activated, this, [this, k](int position) {
            if (position >= 0 && size_t(position) < codes_[k].size())
                itemOf(records(), 2, k).setValue(codes_[k][size_t(position)]);
        });
    }
    HideReservedControls();
}

// The list id also selects the code table, so the two lists need consecutive ids starting at
// kIdList0.
void CKVxF6PanelDlg::fillList(int listId, int item, const char* skip) {
    fillPanelList(*this, listId, codes_[listId - res::kIdList0], itemOf(records(), 2, item), item,
                  skip, shell().access, shell().firmwareTables);
}

void CKVxF6PanelDlg::LoadPage() {
    setLoaded(false);
    fillList(res::kIdList0, 0, "dummy");
    fillList(res::kIdList1, 1, "film");
    BindEdits();
    setText(320, QString("Total Sensor Pins: %1").arg(itemOf(records(), 2, 4).upperLimit()));
    setText(321, QString("Total Driver Pins: %1").arg(itemOf(records(), 2, 5).upperLimit()));
    refreshUnused();
    setLoaded(true);
}

// What remains is the total less both counts. With an upper limit of 40, an item 4 value of 6 and
// an item 2 value of 30, static 322 shows 4; static 323 does the same with items 5 and 3.
void CKVxF6PanelDlg::refreshUnused() {
    auto& r = records();
    setText(322, QString::number(itemOf(r, 2, 4).upperLimit() - itemOf(r, 2, 4).value() -
                                 itemOf(r, 2, 2).value()));
    setText(323, QString::number(itemOf(r, 2, 5).upperLimit() - itemOf(r, 2, 5).value() -
                                 itemOf(r, 2, 3).value()));
}

// Skip and used counts of one kind share its total: whatever one field takes, its partner
// gives up. This rule runs whatever the idle flag says.
void CKVxF6PanelDlg::editTextChanged(size_t index, const QString& text) {
    const EditSpec& own = edits()[index];
    const size_t partnerIndex = index ^ 2;  // 520 <-> 522, 521 <-> 523
    const EditSpec& partner = edits()[partnerIndex];
    const bool sensor = index % 2 == 0;
    const int total = itemOf(records(), 2, sensor ? 4 : 5).upperLimit();
    const params::PinChange c =
        params::pinCountRule(params::editNumber(text.toStdString()), index >= 2,
                             itemOf(records(), 2, partner.item).value(), total);
    // Both records are written before either text. A changed text raises textChanged and runs this
    // rule again for the partner, which must then find the new counts in the records; setText
    // skips an equal text, so the exchange ends.
    setEditValue(own, c.own);
    if (c.partner) {
        setEditValue(partner, *c.partner);
        setText(partner.id, QString::number(*c.partner));
    }
    if (c.rewriteOwn) setText(own.id, QString::number(c.own));
    refreshUnused();
}

// Hidden controls stay registered, so LoadPage still fills them and the pin rule still works on
// their records.
void CKVxF6PanelDlg::HideReservedControls() {
    setShown({520, 521, 522, 523, 320, 321, 322, 323}, false);
    for (int id = res::kIdLabel0; id <= res::kIdLabel0 + 6; ++id) ctl(id)->hide();
}

void CKVxF6PanelDlg::SetUpHints() {
    SetUpMechanismHints();
}

// ---- Water --------------------------------------------------------------------------------

void CKVxF6WaterDlg::initPage() {
    addSwitches({{513, 6, 15, 0, 668, 669, 728, 729}});
    addLevel({450, 451, 504, 6, 8, 0, 320, [](int v, int) { return std::to_string(v); }, 649, 716,
              650, 717});
    addLevel({res::kIdMinus2, res::kIdPlus2, 505, 6, 9, 0, 321,
              [](int v, int) { return std::to_string(v); }});
    addEdits({{520, 6, 10, 1, false, 651, 718}, {521, 6, 11, 1, false, 651, 718}});
    HideReservedControls();
}

// These are the controls of the level for item 9. ShowLevels still updates them, so they are
// hidden and not left out of the dialog.
void CKVxF6WaterDlg::HideReservedControls() {
    setShown({res::kIdGroup340, 505, res::kIdMinus2, res::kIdPlus2, res::kIdGroup341, 321}, false);
}

void CKVxF6WaterDlg::showMode() {
    showWaterMode(*this, itemOf(records(), 6, 0).value());
}

void CKVxF6WaterDlg::LoadPage() {
    setLoaded(false);
    loadWaterMode(*this, itemOf(records(), 6, 0));
    ShowSwitches();
    ShowLevels();
    BindEdits();
    // This comes after the three calls above, which enable controls by what the controller
    // supports; the rule then narrows that by the water mode.
    waterRule();
    setLoaded(true);
}

void CKVxF6WaterDlg::pictureClicked(int id) {
    // The event filter passes on presses from tracked edit fields too, so ids such as 520 get here
    // and must be ignored.
    if (id < 510 || id > 512) return;
    const int k = id - 510;
    itemOf(records(), 6, 0).setValue(params::waterModeValue(k));
    showMode();
    waterRule();
    // The Debug page follows the water mode.
    if (MessageSink* main = shell().mainWindow) main->sendMessage(kMsgTouchEvent, 3, k);
}

// The lock switch, the negative-signal fields and the performance level belong to a water
// mode.
void CKVxF6WaterDlg::waterRule() {
    auto& r = records();
    const bool active = params::waterOn(itemOf(r, 6, 0).value());
    // An unsupported item is skipped so that an active mode can't enable it. An inactive mode
    // changes only the look of the switch, and its record keeps the value. The pointer is not null
    // because initPage registers 513.
    if (itemOf(r, 6, 15).supported()) {
        ctl(513)->setEnabled(active);
        showSwitch(*switchSpec(513), active);
    }
    if (itemOf(r, 6, 10).supported()) ctl(520)->setEnabled(active);
    if (itemOf(r, 6, 11).supported()) ctl(521)->setEnabled(active);
    if (itemOf(r, 6, 8).supported()) setEnabledIds({450, 451, 504, 320}, active);
}

void CKVxF6WaterDlg::SetUpHints() {
    SetUpMechanismHints();
    const struct {
        int id, feature, sideEffect;
    } modes[] = {{510, 646, 714}, {511, 647, 715}, {512, 648, 730}};
    // The mode pictures are not registered as switches, so SetUpMechanismHints does not reach
    // them.
    for (const auto& m : modes) {
        auto* bmp = ctl<CKVMyTipBMP>(m.id);
        bmp->featureId = m.feature;
        bmp->sideEffectId = m.sideEffect;
    }
}

}  // namespace kv::shell
