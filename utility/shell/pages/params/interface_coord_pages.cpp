// The Interface page (host interface choice behind its warning, I2C address) and the
// Coordinate page (orientation, calibrated range with the Calibration button, edge
// compensation): the two current-generation pages that keep control values until
// StorePage.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>

#include "calibration/run_calibration.h"
#include "context.h"
#include "hints/tip_controls.h"
#include "page_controls.h"
#include "parameters/item_view.h"
#include "parameters/page_rules.h"
#include "parameters/tab_rules.h"
#include "resources/param_ids.h"
#include "tab_pages.h"

namespace kv::shell {

using params::itemOf;

// ---- Interface ----------------------------------------------------------------------------

void CKVxF6HostIFDlg::initPage() {
    // Two characters hold one byte in hex.
    auto* address = ctl<CKVMyHexTipEdit>(520);
    address->setMaxLength(2);
    address->setAlignment(Qt::AlignCenter);
    connect(address, &QLineEdit::textChanged, this, &CKVxF6HostIFDlg::addressChanged);
    trackFocus(address, [this] {
        return CKVMyHexTipEdit::byteText(uint8_t(itemOf(records(), 1, 1).value()));
    });
    // The baud rate list starts hidden but must exist, as LoadPage() fills it and StorePage()
    // reads it.
    setShown({res::kIdGroup340, res::kIdStatic0, res::kIdList0}, false);
    connectInterfaceChoice(*this, shell().prompts, records().hostInterface);
}

bool CKVxF6HostIFDlg::locked() const {
    // shell() is not const, hence the cast; nothing is changed through it.
    auto& shell = const_cast<CKVxF6HostIFDlg*>(this)->shell();
    const KVFirmwareInfo& fw = shell.access.info;
    // The boot version becomes one number, so 2.5 is passed as 205; a minor number above 99 would
    // run into the next major.
    return params::interfaceLocked(shell.device.extendedId[0], fw.bootMajor * 100 + fw.bootMinor);
}

void CKVxF6HostIFDlg::LoadPage() {
    setLoaded(false);
    auto& r = records();
    const uint8_t flags = r.hostInterface.flags;
    loadInterfaceChoice(*this, itemOf(r, 1, 0).supported() && !(flags & 4), flags,
                        uint8_t(itemOf(r, 1, 0).value()));
    const bool isLocked = locked();
    const auto baud = itemOf(r, 1, 2);
    // A list this controller does not fill holds no entry: StorePage then leaves its baud
    // rate as it is, whatever the previous controller's list held.
    auto* list = ctl<QComboBox>(res::kIdList0);
    list->clear();
    if (!isLocked && baud.supported()) {
        static const char* const kRates[] = {"115200", " 57600", " 38400", " 19200", "  9600"};
        for (int i = 0; i < std::min(baud.upperLimit() + 1, 5); ++i) list->addItem(kRates[i]);
        list->setCurrentIndex(baud.value() < list->count() ? baud.value() : -1);
    }
    auto* address = ctl<CKVMyHexTipEdit>(520);
    const auto item1 = itemOf(r, 1, 1);
    addressLoaded_ = !isLocked && item1.supported();
    if (!addressLoaded_) {
        address->setEnabled(false);
    } else {
        address->setEnabled(true);
        address->show();
        setText(520, CKVMyHexTipEdit::byteText(uint8_t(item1.value())));
        address->freeText = QString("Range : 0x01 ~ 0x%1")
                                .arg(CKVMyHexTipEdit::byteText(uint8_t(item1.upperLimit())));
    }
    setLoaded(true);
}

// While idle() holds, typed text is replaced by the record's value. Otherwise the byte is fitted
// by the address rule and stored before the field is rewritten, because rewriting the text calls
// this method again. That ends by itself, as QLineEdit reports textChanged only when the text
// really differs.
void CKVxF6HostIFDlg::addressChanged(const QString& text) {
    auto item = itemOf(records(), 1, 1);
    if (idle()) {
        setText(520, CKVMyHexTipEdit::byteText(uint8_t(item.value())));
        return;
    }
    // An empty field is a step in typing a new address; the record keeps its last value.
    if (text.isEmpty()) return;
    const params::Clamped c =
        params::i2cAddressRule(CKVMyHexTipEdit::readByte(text), item.upperLimit());
    item.setValue(c.value);
    if (c.rewrite) setText(520, CKVMyHexTipEdit::byteText(uint8_t(c.value)));
}

void CKVxF6HostIFDlg::StorePage() {
    // With no baud rate chosen the controller's value stays.
    const int selected = ctl<QComboBox>(res::kIdList0)->currentIndex();
    if (selected >= 0) itemOf(records(), 1, 2).setValue(selected);
    // The address the field shows is the one written: its clamp at load holds, whatever read
    // the record again since (the Debug page reads the host interface group at each refresh).
    auto* address = ctl<CKVMyHexTipEdit>(520);
    if (addressLoaded_ && !address->text().isEmpty()) {
        auto item = itemOf(records(), 1, 1);
        item.setValue(params::i2cAddressRule(address->byte(), item.upperLimit()).value);
    }
}

void CKVxF6HostIFDlg::SetUpHints() {
    ctl<CKVMyHexTipEdit>(520)->setHints(0, 0, true);
}

// ---- Coordinate ---------------------------------------------------------------------------

void CKVxF6CoordDlg::initPage() {
    static const QRegularExpression kDigits(QStringLiteral("[0-9]*"));
    for (int id = 520; id <= 524; ++id) {
        auto* edit = ctl<QLineEdit>(id);
        edit->setMaxLength(id == 524 ? 1 : 4);
        edit->setAlignment(Qt::AlignCenter);
        // The edit is the validator's parent and deletes it.
        edit->setValidator(new QRegularExpressionValidator(kDigits, edit));
    }
    auto* inward = ctl<QLineEdit>(524);
    // Set before textChanged is connected, so this does not reach inward_, which has to start at 5
    // as well.
    inward->setText("5");
    connect(inward, &QLineEdit::textChanged, this, &CKVxF6CoordDlg::inwardChanged);
    trackFocus(inward, [this] { return QString::number(inward_); });
    connectOrientation(*this, records().coordinate);
    connectEdgeSliders(*this);
    connect(ctl<QPushButton>(450), &QPushButton::clicked, this, &CKVxF6CoordDlg::calibrate);
    HideReservedControls();
}

// The four range fields stay hidden, with 330 to 333 showing the numbers instead, but they are
// still filled by showRange() and read by StorePage().
void CKVxF6CoordDlg::HideReservedControls() {
    setShown({520, 521, 522, 523}, false);
    setShown({330, 331, 332, 333}, true);
}

void CKVxF6CoordDlg::showRange() {
    for (int k = 0; k < 4; ++k) {
        const QString v = QString::number(records().coordinate.word[k].value);
        setText(330 + k, v);
        setText(520 + k, v);
    }
}

void CKVxF6CoordDlg::LoadPage() {
    setLoaded(false);
    KVCoordinate& c = records().coordinate;
    // All eight low bits must be set: a mask of 0x1FF passes, 0x7F does not.
    const bool available = (c.header.itemMask & 0xFF) == 0xFF;
    setEnabledIds({450, 520, 521, 522, 523, 524}, available);
    rangeLoaded_ = available;
    if (available) showRange();

    loadOrientation(*this, c);
    loadEdges(*this, c);
    setLoaded(true);
}

// The inward value lives in the page and not in the record; its use is as an argument of
// RunCalibration(). An empty field leaves the last value in force.
void CKVxF6CoordDlg::inwardChanged(const QString& text) {
    if (idle()) {
        setText(524, QString::number(inward_));
        return;
    }
    if (text.isEmpty()) return;
    const params::Clamped c = params::inwardRule(params::editNumber(text.toStdString()));
    inward_ = c.value;
    if (c.rewrite) setText(524, QString::number(c.value));
}

void CKVxF6CoordDlg::StorePage() {
    KVCoordinate& c = records().coordinate;
    // The range fields hold the controller's values only after a load that offered them.
    if (rangeLoaded_) {
        int fields[4];
        // All four fields are read first, so that the range is handed over as a whole.
        for (int k = 0; k < 4; ++k)
            fields[k] = params::editNumber(ctl<QLineEdit>(520 + k)->text().toStdString());
        params::storeCoordinateRange(c, fields);
    }
    storeEdges(*this, c);
}

void CKVxF6CoordDlg::calibrate() {
    // When this returns false, neither the pending flag nor the shown range is touched.
    if (!RunCalibration(shell(), records().coordinate, inward_, this)) return;
    // The controller uses the new range already; leaving without a refresh undoes it.
    shell().calibrationPending = true;
    // Also refreshes the hidden fields; otherwise StorePage() would write the range from before
    // the calibration back into the record.
    showRange();
}

void CKVxF6CoordDlg::SetUpHints() {
    for (int id = 520; id <= 523; ++id) ctl<CKVMyTipEdit>(id)->setHints(0, 0, false);
    ctl<CKVMyTipEdit>(524)->setHints(654, 0, false);
}

}  // namespace kv::shell
