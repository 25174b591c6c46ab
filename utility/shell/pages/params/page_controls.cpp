/*
 * Wires, fills and reads back the controls that the current and the earlier tab pages have in
 * common: interface choice, panel lists, water mode, orientation and edge sliders. The connect
 * functions belong in a page's one-time init, since a second call would double the handlers; the
 * load functions run at each load. Interface and orientation clicks write straight into the record
 * through captured references, so the record must outlive the page's controls. Edge levels wait in
 * the sliders until storeEdges. What must survive between calls is kept as dynamic properties on
 * the controls, as these functions have no object of their own.
 */
#include "page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <cstring>

#include "parameters/page_rules.h"
#include "resources/param_ids.h"
#include "resources/pictures.h"

namespace kv::shell {
namespace {

// The picture id is kept as a property too, because the pixmap alone doesn't tell which picture a
// label shows.
void showPicture(const CKVParaParentDlg& page, int id, int picture) {
    auto* label = page.ctl<QLabel>(id);
    label->setPixmap(res::picture(picture, label->size()));
    label->setProperty("picture", picture);
}

// Radios 460..463 are one choice: the page checks one and clears the others.
void checkRadio(const CKVParaParentDlg& page, int choice) {
    // setChecked emits no clicked signal, so the handlers that write the record don't run from
    // here.
    for (int k = 0; k < 4; ++k) page.ctl<QRadioButton>(res::kIdRadio0 + k)->setChecked(k == choice);
}

// The orientation radio of a choice, and its picture.
void checkOrientation(const CKVParaParentDlg& page, int choice) {
    // The orientation pictures have consecutive ids, so choice must be 0 to 3; choice 2 shows
    // kBmpOrientation0 + 2.
    checkRadio(page, choice);
    showPicture(page, 512, res::kBmpOrientation0 + choice);
}

constexpr const char* kChangeText =
    "Please ensure you have the necessary cables \nbefore applying the host connection change "
    "\nto your selected interface.\n\n";
constexpr const char* kChangeCaption = "Warning! Change Host Interface";
// Both tables are indexed by radio: the value stored in item 0, and the bit of its upper limit
// that permits it. Radio 0 stores 8 but is permitted by bit 7; radio 2 stores 1 and is permitted
// by bit 1.
constexpr int kInterfaceValue[4] = {8, 0, 1, 2};
constexpr int kInterfaceBit[4] = {7, 0, 1, 2};
// What the box remembers of the load: the interface value in use and its radio.
constexpr const char* kLoadedValue = "loadedValue";
// Holds -1 when the load offered no change.
constexpr const char* kLoadedRadio = "loadedRadio";
// Whether the edge sliders show this controller's levels.
constexpr const char* kEdgesLoaded = "edgesLoaded";

}  // namespace

// Listens to clicked rather than toggled, so the setChecked(false) of a load neither asks the
// question nor restores a value.
void connectInterfaceChoice(CKVParaParentDlg& page, Prompts& prompts, KVHostInterface& host) {
    auto* box = page.ctl<QCheckBox>(res::kIdChangeInterface);
    QObject::connect(box, &QCheckBox::clicked, &page, [&page, &prompts, &host, box] {
        // Only ticking the box asks. A refusal unticks it and then runs on through the same steps
        // as unticking by hand.
        if (box->isChecked() && !prompts.askOkCancel(kChangeText, kChangeCaption))
            box->setChecked(false);
        // The upper limit serves as a bit mask here: 0x83 has bits 7, 1 and 0 set and enables
        // radios 0, 1 and 2.
        for (int k = 0; k < 4; ++k)
            page.ctl(res::kIdRadio0 + k)
                ->setEnabled(box->isChecked() && (host.item0.upperLimit >> kInterfaceBit[k] & 1));
        // No change wanted: the interface in use is what Apply writes, and what is shown.
        if (!box->isChecked()) {
            host.item0.value = uint8_t(box->property(kLoadedValue).toInt());
            checkRadio(page, box->property(kLoadedRadio).toInt());
        }
    });
    for (int k = 0; k < 4; ++k)
        QObject::connect(page.ctl<QRadioButton>(res::kIdRadio0 + k), &QRadioButton::clicked, &page,
                         [&page, &host, k] {
                             checkRadio(page, k);
                             host.item0.value = uint8_t(kInterfaceValue[k]);
                         });
}

// Resets the choice to "no change wanted" and remembers what to return to. The radio comes from
// the flags, the value from inUse: bit 3 gives radio 0, otherwise the low two bits count from
// radio 1, so 2 gives radio 3.
void loadInterfaceChoice(const CKVParaParentDlg& page, bool changeOffered, uint8_t flags,
                         uint8_t inUse) {
    auto* box = page.ctl<QCheckBox>(res::kIdChangeInterface);
    box->setEnabled(changeOffered);
    box->setChecked(false);
    for (int k = 0; k < 4; ++k) page.ctl(res::kIdRadio0 + k)->setEnabled(false);
    const int radio = !changeOffered ? -1 : (flags & 8) ? 0 : 1 + (flags & 3);
    box->setProperty(kLoadedValue, inUse);
    box->setProperty(kLoadedRadio, radio);
    checkRadio(page, radio);
}

// Fills one list and, in step with it, codes, where codes[i] is the controller code of entry i.
// Item 0 asks for panel sizes, any other item for cover lenses.
void fillPanelList(const CKVParaParentDlg& page, int listId, std::vector<int>& codes,
                   params::ItemView entry, int item, const char* skip,
                   const binding::DeviceAccess& access, binding::FirmwareTables& tables) {
    auto* list = page.ctl<QComboBox>(listId);
    list->clear();
    codes.clear();
    const auto query = item == 0 ? access.api.GetPanelSizeInfo : access.api.GetCoverLensInfo;
    // A library without the query function gives no texts and so an empty list, instead of a call
    // through a null pointer.
    const auto texts =
        !query ? std::vector<std::optional<std::string>>{}
               : tables.texts(binding::FirmwareTables::keyOf(access.info),
                              item == 0 ? binding::FirmwareTables::kPanelSize
                                        : binding::FirmwareTables::kCoverLens,
                              entry.upperLimit(), [&](int code) -> std::optional<std::string> {
                                  // The buffer has one byte more than the 40 that are read, and
                                  // strnlen bounds the length even if the library writes no
                                  // terminator.
                                  char text[41] = {};
                                  if (query(access.handle, code, text) != 1) return std::nullopt;
                                  return std::string(text, strnlen(text, 40));
                              });
    for (size_t code = 0; code < texts.size(); ++code) {
        // A code the library has no text for gives no entry.
        if (!texts[code]) continue;
        const QString t = QString::fromLatin1(texts[code]->data(), int(texts[code]->size()));
        if (t.toLower().contains(QLatin1String(skip))) continue;
        list->addItem(t);
        codes.push_back(int(code));
    }
    // A value without an entry leaves -1. It must still be set, because Qt makes the first added
    // entry current and the list would show a choice the record doesn't hold.
    int selected = -1;
    for (size_t i = 0; i < codes.size() && selected < 0; ++i)
        if (codes[i] == entry.value()) selected = int(i);
    list->setCurrentIndex(selected);
    // A single entry that is already selected leaves nothing to choose; if it isn't selected, the
    // list stays enabled so that it can be picked.
    list->setEnabled(!(list->count() == 1 && selected == 0));
}

void showWaterMode(const CKVParaParentDlg& page, int value) {
    const int k = params::waterModeIndex(value);
    // All three go grey first, then the active one is drawn over. Lit pictures lie two ids apart,
    // so index 2 uses kBmpOffLit + 4.
    showPicture(page, 510, res::kBmpOffGrey);
    showPicture(page, 511, res::kBmpWaterDetectGrey);
    showPicture(page, 512, res::kBmpWaterPerformanceGrey);
    showPicture(page, 510 + k, res::kBmpOffLit + 2 * k);
}

void loadWaterMode(const CKVParaParentDlg& page, params::ItemView mode) {
    // The limit is a mask of the optional modes, not a maximum: 2 shows 510 and 512 but hides 511.
    const int allowed = mode.upperLimit();
    page.ctl(510)->show();
    page.ctl(511)->setVisible(allowed & 1);
    page.ctl(512)->setVisible(allowed & 2);
    showWaterMode(page, mode.value());
}

void connectOrientation(CKVParaParentDlg& page, KVCoordinate& c) {
    for (int k = 0; k < 4; ++k)
        QObject::connect(page.ctl<QRadioButton>(res::kIdRadio0 + k), &QRadioButton::clicked, &page,
                         [&page, &c, k] {
                             c.item11.value = uint8_t(k);
                             checkOrientation(page, k);
                         });
}

void loadOrientation(const CKVParaParentDlg& page, KVCoordinate& c) {
    // Corrected in the record itself, so that record, radio and picture agree.
    if (c.item11.value > 3) c.item11.value = 0;
    checkOrientation(page, c.item11.value);
}

void connectEdgeSliders(CKVParaParentDlg& page) {
    for (int k = 0; k < 4; ++k) {
        auto* slider = page.ctl<QSlider>(res::kIdSlider0 + k);
        // Without tracking, a drag reports its position only on release, so the label changes
        // then.
        slider->setTracking(false);
        slider->setTickInterval(1);
        QObject::connect(slider, &QSlider::valueChanged, &page, [&page, k](int position) {
            page.ctl<QLabel>(320 + k)->setText(QString::number(position));
        });
    }
}

void loadEdges(const CKVParaParentDlg& page, const KVCoordinate& c) {
    const KVByteItem* edges[4] = {&c.item12, &c.item13, &c.item14, &c.item15};
    // All four or none: one unsupported edge hides the whole group.
    bool shown = true;
    for (const KVByteItem* e : edges) shown = shown && e->supported;
    for (int id : {res::kIdGroup340, 510, 511, 504, 505, 506, 507, 320, 321, 322, 323})
        page.ctl(id)->setVisible(shown);
    // Hidden sliders keep the last controller's positions: StorePage leaves them out.
    page.ctl(res::kIdGroup340)->setProperty(kEdgesLoaded, shown);
    if (!shown) return;
    for (int k = 0; k < 4; ++k) {
        page.ctl<QLabel>(320 + k)->setText(QString::number(params::edgeLevel(edges[k]->value)));
        auto* slider = page.ctl<QSlider>(res::kIdSlider0 + k);
        // Blocked because setRange can move the old position and signal it; the label is therefore
        // set directly above. The range must come before the value, or a level of 8 would be cut
        // to 5 by a previous range of 0 to 5.
        const QSignalBlocker block(slider);
        slider->setRange(0, params::edgeLevel(edges[k]->upperLimit));
        slider->setValue(params::edgeLevel(edges[k]->value));
    }
}

void storeEdges(const CKVParaParentDlg& page, KVCoordinate& c) {
    // Before the first load the property doesn't exist and reads as false, so nothing is stored
    // then either.
    if (!page.ctl(res::kIdGroup340)->property(kEdgesLoaded).toBool()) return;
    KVByteItem* edges[4] = {&c.item12, &c.item13, &c.item14, &c.item15};
    for (int k = 0; k < 4; ++k)
        if (edges[k]->supported)
            edges[k]->value = params::edgeStored(edges[k]->value,
                                                 page.ctl<QSlider>(res::kIdSlider0 + k)->value());
}

}  // namespace kv::shell
