// The tab pages that are tables over the item layout: Finger, Palm, Base, Anti-Noise,
// Power, Miscellaneous and Driving IC.
#include <QLabel>

#include "context.h"
#include "parameters/item_names.h"
#include "parameters/item_view.h"
#include "parameters/page_rules.h"
#include "resources/param_ids.h"
#include "tab_pages.h"

namespace kv::shell {
namespace {

using params::itemOf;

// The ignored limit makes the function fit LevelText; fingerText is the one that uses it.
std::string valueText(int value, int) {
    return std::to_string(value);
}
std::string fingerText(int value, int upperLimit) {
    return std::to_string(params::fingerLevel(value, upperLimit));
}
std::string intervalText(int value, int) {
    return params::scanIntervalText(value);
}
std::string voltText(int value, int) {
    return params::voltageText(value);
}
std::string ampText(int value, int) {
    return params::currentText(value);
}

}  // namespace

// ---- Finger ---------------------------------------------------------------------------

void CKVxF6FingerDlg::initPage() {
    // Reads as minus button, plus button, slider, group, item, minimum, text label, text function,
    // then feature and side-effect hints for minus and for plus.
    addLevel({450, 451, 504, 3, 0, 0, 320, fingerText, 630, 700, 631, 701});
    // Reads as control, group, item, minimum, plusOne, feature and side-effect hint: 522 edits
    // item 3 of group 3 from 0 up, with hints 635 and 705. Rows that stop at the minimum have no
    // hint ids.
    addEdits({{520, 3, 1, 1},
              {521, 3, 2, 1},
              {522, 3, 3, 0, false, 635, 705},
              {523, 3, 4, 0, false, 636, 706},
              {524, 3, 5, 0},
              {525, 3, 6, 0, false, 633, 703},
              {526, 3, 7, 0, false, 634, 704},
              {527, 3, 8, 1, false, 632, 702}});
    HideReservedControls();
}

void CKVxF6FingerDlg::LoadPage() {
    setLoaded(false);
    ShowLevels();
    BindEdits();
    // The units of items 3 and 4 are looked up with feature byte 3, so each load sets both labels
    // again.
    const uint8_t byte3 = featureFlags()[3];
    setText(321, QString::fromUtf8(params::itemUnit(3, 3, byte3).data()));
    setText(322, QString::fromUtf8(params::itemUnit(3, 4, byte3).data()));
    setLoaded(true);
}

void CKVxF6FingerDlg::HideReservedControls() {
    // 524 is hidden but stays in the edit table, so BindEdits still fills it from item 5.
    setShown({524, res::kIdLabel0}, false);
}

// ---- Palm -----------------------------------------------------------------------------

void CKVxF6PalmDlg::initPage() {
    // The fourth number is the value drawn as ON: 0 for 510, 1 for 511. Clicking 510 while it
    // shows ON therefore stores 1.
    addSwitches({{510, 4, 5, 0, 670, 671, 732, 733}, {511, 4, 3, 1, 637, 638, 707, 708}});
    addEdits({{520, 4, 0, 0, false, 639, 709},
              {521, 4, 1, 0, false, 640, 710},
              {522, 4, 2, 0, false, 641, 711}});
}

void CKVxF6PalmDlg::LoadPage() {
    setLoaded(false);
    ShowSwitches();
    BindEdits();
    // Has to follow ShowSwitches and BindEdits, which set the enabled states from the records
    // alone and would undo the rule.
    rejectionRule();
    setLoaded(true);
}

void CKVxF6PalmDlg::switchToggled(const SwitchSpec& spec) {
    if (spec.id == 510) rejectionRule();
}

// Palm rejection on leaves the edge switch and the palm fields to the controller.
void CKVxF6PalmDlg::rejectionRule() {
    const auto rejection = itemOf(records(), 4, 5);
    // Stored 1 greys 511 and the fields; stored 0 or an unsupported item leaves them usable. Only
    // controls the records support are touched below, so the rule cannot enable one they rule out.
    const bool active = !rejection.supported() || rejection.value() == 0;
    if (itemOf(records(), 4, 3).supported()) {
        ctl(511)->setEnabled(active);
        showSwitch(*switchSpec(511), active);
    }
    for (const EditSpec& e : edits())
        if (params::itemEnabled(records(), e.group, e.item)) ctl(e.id)->setEnabled(active);
}

// ---- Base -----------------------------------------------------------------------------

void CKVxF6BaseDlg::initPage() {
    addEdits({{520, 5, 0, 1, true, 642, 0},
              {521, 5, 1, 0, false, 643, 712},
              {522, 5, 2, 0, false, 644, 712},
              {523, 5, 3, 0, false, 645, 713}});
}

void CKVxF6BaseDlg::LoadPage() {
    setLoaded(false);
    BindEdits();
    UpdateDependentControls();
    setLoaded(true);
}

// The delay counts are used only while the water function is off.
void CKVxF6BaseDlg::UpdateDependentControls() {
    const auto water = itemOf(records(), 6, 0);
    if (!records().present(6) || !water.supported()) return;
    const bool active = !params::waterOn(water.value());
    if (itemOf(records(), 5, 2).supported()) ctl(522)->setEnabled(active);
    if (itemOf(records(), 5, 3).supported()) ctl(523)->setEnabled(active);
}

// ---- Anti-Noise -------------------------------------------------------------------------

void CKVxF6NoiseDlg::initPage() {
    addLevel({450, 451, 504, 7, 0, 1, 320, valueText, 652, 719, 653, 720});
    addEdits({{520, 7, 1, 1}, {521, 7, 2, 1}});
    HideReservedControls();
}

void CKVxF6NoiseDlg::LoadPage() {
    setLoaded(false);
    ShowLevels();
    const auto filter = itemOf(records(), 7, 0);
    if (filter.supported()) setText(321, QString::number(filter.defaultValue()));
    BindEdits();
    setLoaded(true);
}

void CKVxF6NoiseDlg::HideReservedControls() {
    setShown({520, 521, 330, 331, 332}, false);
}

// ---- Power ------------------------------------------------------------------------------

void CKVxF6PowerDlg::initPage() {
    addSwitches({{510, 9, 0, 0, 655, 656, 721, 0}, {511, 9, 1, 0, 657, 658, 722, 0}});
    // "( + ) Increase" (450) shortens the interval: it steps the value down.
    addLevel({450, 451, 0, 9, 2, 0, 320, intervalText, 660, 724, 659, 723});
    addEdits({{520, 9, 3, 1, true, 661, 0}});
    setText(321, "10 ms");
    setText(322, "50 ms");
}

void CKVxF6PowerDlg::LoadPage() {
    setLoaded(false);
    ShowSwitches();
    ShowLevels();
    BindEdits();
    // Last, because ShowLevels and BindEdits enable these controls without looking at switch 511.
    UpdateDependentControls();
    setLoaded(true);
}

void CKVxF6PowerDlg::switchToggled(const SwitchSpec& spec) {
    if (spec.id == 511) UpdateDependentControls();
}

// The scan interval and the delay belong to the idle mode.
void CKVxF6PowerDlg::UpdateDependentControls() {
    // 0 is the ON value of 511, so the switch shown ON leaves the interval and the delay usable,
    // and OFF greys them.
    const bool active = itemOf(records(), 9, 1).value() == 0;
    if (itemOf(records(), 9, 2).supported()) setEnabledIds({320, 321, 322, 450, 451}, active);
    if (itemOf(records(), 9, 3).supported()) ctl(520)->setEnabled(active);
}

// ---- Miscellaneous ------------------------------------------------------------------------

void CKVxF6MiscDlg::initPage() {
    // 511 edits item 4 of group 5, the group of the Base page, while the other three belong to
    // group 12.
    addSwitches({{510, 12, 0, 0, 662, 663, 725, 0},
                 {511, 5, 4, 0},
                 {512, 12, 1, 0, 664, 665, 731, 0},
                 {513, 12, 2, 1}});
    HideReservedControls();
}

void CKVxF6MiscDlg::LoadPage() {
    ShowSwitches();
}

void CKVxF6MiscDlg::HideReservedControls() {
    // ShowSwitches still updates 511 and 513, but hidden pictures get no clicks, so this page
    // never changes their items.
    setShown({511, res::kIdLabel0, 513, res::kIdLabel0 + 1}, false);
}

// ---- Driving IC ---------------------------------------------------------------------------

void CKVxF6DrvICDlg::initPage() {
    addLevel({450, 451, 0, 13, 0, 1, 320, voltText, 667, 727, 666, 726});
    // A second level without slider or hint ids; HideReservedControls hides its buttons and text,
    // though ShowLevels goes on updating them.
    addLevel({res::kIdMinus2, res::kIdPlus2, 0, 13, 1, 0, 321, ampText});
    setText(323, "18 V");
    HideReservedControls();
}

void CKVxF6DrvICDlg::LoadPage() {
    setLoaded(false);
    ShowLevels();
    setLoaded(true);
}

void CKVxF6DrvICDlg::HideReservedControls() {
    setText(322, "6 V");
    setShown({res::kIdLabel0, res::kIdMinus2, res::kIdPlus2, 321}, false);
}

// ---- the pages by tab index ----------------------------------------------------------------

std::unique_ptr<CKVParaParentDlg> createCurrentPage(int index, ParaPageServices& services,
                                                    QWidget* parent) {
    // The page comes back only constructed: initialise() must run before LoadPage, since controls
    // and tables do not exist until then. The parent also owns its Qt children, so a page still
    // held by the unique_ptr must be destroyed before it.
    switch (index) {
        case 0:
            return std::make_unique<CKVxF6HostIFDlg>(services, parent);
        case 1:
            return std::make_unique<CKVxF6PanelDlg>(services, parent);
        case 2:
            return std::make_unique<CKVxF6FingerDlg>(services, parent);
        case 3:
            return std::make_unique<CKVxF6PalmDlg>(services, parent);
        case 4:
            return std::make_unique<CKVxF6BaseDlg>(services, parent);
        case 5:
            return std::make_unique<CKVxF6WaterDlg>(services, parent);
        case 7:
            return std::make_unique<CKVxF6NoiseDlg>(services, parent);
        case 8:
            return std::make_unique<CKVxF6CoordDlg>(services, parent);
        case 9:
            return std::make_unique<CKVxF6PowerDlg>(services, parent);
        case 12:
            return std::make_unique<CKVxF6MiscDlg>(services, parent);
        case 13:
            return std::make_unique<CKVxF6DrvICDlg>(services, parent);
        default:
            // Indices such as 6, 10 and 11 have no page, so callers must test for null.
            return nullptr;
    }
}

// ---- shared -------------------------------------------------------------------------------

void CKVxF6FingerDlg::SetUpHints() {
    // The hint ids stand in the tables, so this page and those below need just the shared routine,
    // once initPage() has run.
    SetUpMechanismHints();
}
void CKVxF6PalmDlg::SetUpHints() {
    SetUpMechanismHints();
}
void CKVxF6BaseDlg::SetUpHints() {
    SetUpMechanismHints();
}
void CKVxF6NoiseDlg::SetUpHints() {
    SetUpMechanismHints();
}
void CKVxF6PowerDlg::SetUpHints() {
    SetUpMechanismHints();
}
void CKVxF6MiscDlg::SetUpHints() {
    SetUpMechanismHints();
}
void CKVxF6DrvICDlg::SetUpHints() {
    SetUpMechanismHints();
}

}  // namespace kv::shell
