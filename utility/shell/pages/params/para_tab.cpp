/*
 * Base of the parameter tab pages: it ties edit fields, switch pictures and level controls to
 * record items by group and item number. Derived pages register their controls in initPage, which
 * initialise calls once the dialog is built, and later show the records through BindEdits,
 * ShowSwitches and ShowLevels. User input returns through signals, or through the event filter for
 * pictures, and goes into the records at once. While idle_ is set, a changed edit text is turned
 * back to the stored value; focus events clear and set that flag, but only after loading. The
 * pages share the hint control, through which a mouse move ends editing.
 */
#include "para_tab.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "context.h"
#include "hints/tip_controls.h"
#include "hints/tip_popup.h"
#include "parameters/item_view.h"
#include "parameters/page_rules.h"
#include "resources/param_ids.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "widgets/dialog_builder.h"
#include "widgets/dialog_keys.h"

namespace kv::shell {

using params::itemOf;

namespace {

// The OFF picture dimmed, with the value on a white tag across the middle of the two cells.
QPixmap neitherPicture(const QPixmap& off, QFont font, int value) {
    // The pixmap is sized in device pixels and takes over the ratio of the source, so painting
    // uses logical units. At a ratio of 2, an 80 by 40 pixmap gives an area of 40 by 20; without
    // the ratio the tag would be misplaced.
    QPixmap dimmed(off.size());
    dimmed.setDevicePixelRatio(off.devicePixelRatio());
    dimmed.fill(Qt::transparent);
    QPainter painter(&dimmed);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, off);
    painter.setOpacity(1.0);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QString::number(value);
    const QSizeF area = off.deviceIndependentSize();
    const QFontMetricsF fm(font);
    // The tag is the text plus 8 in width and 2 in height, centred in the area: a tag 20 wide in
    // an area 60 wide starts at 20.
    const QSizeF tag(fm.horizontalAdvance(text) + 8, fm.height() + 2);
    const QRectF box(QPointF((area.width() - tag.width()) / 2, (area.height() - tag.height()) / 2),
                     tag);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    return dimmed;
}

}  // namespace

CKVParaParentDlg::CKVParaParentDlg(ParaPageServices& services, int templateId, QWidget* parent)
    : QDialog(parent), services_(services), templateId_(templateId) {
    // Qt::Widget clears the window type a QDialog normally has, so the page is embedded in its
    // parent and not opened as a window.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("page%1").arg(templateId));
    // With tracking on, mouseMoveEvent also arrives while no button is pressed, which hiding hints
    // and taking back the focus rely on.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

CKVParaParentDlg::~CKVParaParentDlg() = default;

void CKVParaParentDlg::initialise() {
    // The controls must exist before the filter is installed and before initPage, which looks them
    // up by id.
    buildDialog(this, templateId_, DialogUnits::forDpi(shell().env.screen().dpiX), shell().hints);
    idle_ = false;
    loaded_ = false;
    // Pictures 510.. take clicks.
    for (int id = res::kIdSwitch0; id < res::kIdSwitch0 + 10; ++id)
        if (QWidget* w = findControl(id)) w->installEventFilter(this);
    initPage();
}

QWidget* CKVParaParentDlg::findControl(int id) const {
    return control(this, id);
}

// qFatal ends the program: an id without a control is an error in the dialog or its page, not a
// state to recover from.
void CKVParaParentDlg::missingControl(int id) const {
    qFatal("dialog %d has no control %d", templateId_, id);
}

params::ParameterRecordSet& CKVParaParentDlg::records() {
    return services_.shell.parameters.records;
}

const std::array<uint8_t, 8>& CKVParaParentDlg::featureFlags() const {
    return services_.shell.parameters.featureFlags;
}

// ---- edit fields ----------------------------------------------------------------------

void CKVParaParentDlg::addEdits(std::initializer_list<EditSpec> edits) {
    static const QRegularExpression kDigits(QStringLiteral("[0-9]*"));
    for (const EditSpec& spec : edits) {
        // The handlers keep the index and not a pointer, since later additions may move the
        // entries.
        const size_t index = edits_.size();
        edits_.push_back(spec);
        auto* edit = ctl<QLineEdit>(spec.id);
        // At most three digits can be typed, so the number is 0 to 999. The pattern also accepts
        // an empty field, which focus handling needs.
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(new QRegularExpressionValidator(kDigits, edit));
        connect(edit, &QLineEdit::textChanged, this,
                [this, index](const QString& text) { editTextChanged(index, text); });
        trackFocus(edit, [this, index] { return storedText(edits_[index]); });
    }
}

int CKVParaParentDlg::editMaximum(const EditSpec& spec) {
    const int upper = itemOf(records(), spec.group, spec.item).upperLimit();
    return spec.plusOne ? params::shownMaximum(upper) : upper;
}

// A plusOne item is stored one below what the field shows, so a stored 4 appears as 5.
// setEditValue converts the other way.
QString CKVParaParentDlg::storedText(const EditSpec& spec) {
    const int value = itemOf(records(), spec.group, spec.item).value();
    return QString::number(spec.plusOne ? value + 1 : value);
}

void CKVParaParentDlg::setEditValue(const EditSpec& spec, int shown) {
    itemOf(records(), spec.group, spec.item)
        .setValue(spec.plusOne ? params::storedFromShown(shown) : shown);
}

void CKVParaParentDlg::BindEdits() {
    for (const EditSpec& spec : edits_) {
        auto* edit = ctl<QLineEdit>(spec.id);
        // For a plusOne field the smallest shown number is 1, whatever minimum the entry gives.
        const int minimum = spec.plusOne ? 1 : spec.minimum;
        if (params::itemEnabled(records(), spec.group, spec.item)) {
            edit->setEnabled(true);
            // A text that differs raises textChanged, so loading runs through editTextChanged just
            // as typing does.
            setText(spec.id, storedText(spec));
        } else {
            edit->setEnabled(false);
        }
        if (auto* tip = dynamic_cast<CKVMyTipEdit*>(edit))
            tip->freeText = QString::fromStdString(params::rangeText(minimum, editMaximum(spec)));
    }
}

void CKVParaParentDlg::editTextChanged(size_t index, const QString& text) {
    const EditSpec& spec = edits_[index];
    // Putting the stored text back raises this handler once more; the text is then equal, setText
    // does nothing and the recursion ends.
    if (idle_) {
        setText(spec.id, storedText(spec));
        return;
    }
    // An empty field is an unfinished entry. The record keeps its value, and leaving the field
    // shows that value again.
    if (text.isEmpty()) return;
    const int minimum = spec.plusOne ? 1 : spec.minimum;
    const params::Clamped c =
        params::ValidateEdit(params::editNumber(text.toStdString()), minimum, editMaximum(spec));
    // The value is in shown units, and setEditValue converts it. The record is written before the
    // text, because the rewrite runs this method again.
    setEditValue(spec, c.value);
    if (c.rewrite) setText(spec.id, QString::number(c.value));
}

void CKVParaParentDlg::trackFocus(QLineEdit* edit, std::function<QString()> storedTextOf) {
    edit->installEventFilter(this);
    // The text is asked for when the field is left and not kept here, so it reflects the record at
    // that moment.
    tracked_.push_back({edit, std::move(storedTextOf)});
}

// ---- switches ---------------------------------------------------------------------------

void CKVParaParentDlg::addSwitches(std::initializer_list<SwitchSpec> switches) {
    for (const SwitchSpec& s : switches) {
        // The result is unused: the lookup checks at setup that the label exists.
        ctl<QLabel>(s.id);
        switches_.push_back(s);
    }
}

// Null means the id is a picture but no switch, which eventFilter uses to choose between toggling
// and pictureClicked. The pointer refers into switches_ and must not be kept across addSwitches.
const CKVParaParentDlg::SwitchSpec* CKVParaParentDlg::switchSpec(int id) const {
    for (const SwitchSpec& s : switches_)
        if (s.id == id) return &s;
    return nullptr;
}

void CKVParaParentDlg::setPicture(int id, int picture) {
    auto* label = ctl<QLabel>(id);
    label->setPixmap(res::picture(picture, label->size()));
    label->setProperty("picture", picture);
}

void CKVParaParentDlg::showSwitch(const SwitchSpec& spec, bool available) {
    const int value = itemOf(records(), spec.group, spec.item).value();
    // A value that is neither ON (onValue) nor OFF shows the OFF picture dimmed under the
    // value, which its hint names too: a click that stores OFF is then a change to see.
    const bool neither = available && value != 0 && value != 1;
    // ON is decided by onValue, not by 1. With onValue 0, a stored 0 shows ON and 1 shows OFF; a
    // stored 5 shows OFF and is then dimmed.
    setPicture(spec.id, !available              ? res::kBmpSwitchUnavailable
                        : value == spec.onValue ? res::kBmpOn
                                                : res::kBmpOff);
    auto* label = ctl<QLabel>(spec.id);
    label->setProperty("otherValue", neither ? QVariant(value) : QVariant());
    // This must follow setPicture, as it draws over the pixmap that call has just put on the
    // label.
    if (neither) label->setPixmap(neitherPicture(label->pixmap(), label->font(), value));
    if (auto* tip = dynamic_cast<CKVMyTipBMP*>(label))
        tip->freeText = neither ? QString("Value : %1 (neither ON nor OFF)").arg(value) : QString();
}

void CKVParaParentDlg::ShowSwitches() {
    for (const SwitchSpec& s : switches_) {
        const bool supported = itemOf(records(), s.group, s.item).supported();
        ctl(s.id)->setEnabled(supported);
        showSwitch(s, supported);
    }
}

// ---- levels -------------------------------------------------------------------------------

void CKVParaParentDlg::addLevel(const LevelSpec& level) {
    const size_t index = levels_.size();
    levels_.push_back(level);
    connect(ctl<QPushButton>(level.minus), &QPushButton::clicked, this,
            [this, index] { step(levels_[index], false); });
    connect(ctl<QPushButton>(level.plus), &QPushButton::clicked, this,
            [this, index] { step(levels_[index], true); });
    // A slider id of 0 means the level has only its two buttons.
    if (level.slider) {
        auto* slider = ctl<QSlider>(level.slider);
        // Only the end of a move counts: the thumb released or a key.
        slider->setTracking(false);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBelow);
        connect(slider, &QSlider::valueChanged, this,
                [this, index](int position) { sliderMoved(levels_[index], position); });
    }
}

void CKVParaParentDlg::setLevelText(const LevelSpec& level) {
    const auto item = itemOf(records(), level.group, level.item);
    setText(level.textId, QString::fromStdString(level.text(item.value(), item.upperLimit())));
}

void CKVParaParentDlg::ShowLevel(const LevelSpec& level) {
    const auto item = itemOf(records(), level.group, level.item);
    const bool supported = item.supported();
    QWidget* minus = ctl(level.minus);
    QWidget* plus = ctl(level.plus);
    minus->setEnabled(supported);
    plus->setEnabled(supported);
    if (level.slider) ctl(level.slider)->setEnabled(supported);
    // An unsupported level keeps its controls disabled and shows no number, and its slider range
    // is left alone.
    if (!supported) {
        setText(level.textId, QString());
        return;
    }
    const params::LevelButtons b =
        params::levelButtons(level.minimum, item.value(), item.upperLimit());
    minus->setEnabled(b.minus);
    plus->setEnabled(b.plus);
    if (level.slider) {
        auto* slider = ctl<QSlider>(level.slider);
        // Without the blocker, a new range could move the slider and write to the record. A slider
        // left at 9 and given the range 0 to 5 would report 5, and sliderMoved would store it
        // before the real value is read below.
        const QSignalBlocker block(slider);
        slider->setRange(level.minimum, item.upperLimit());
        slider->setValue(item.value());
    }
    setLevelText(level);
}

void CKVParaParentDlg::ShowLevels() {
    for (const LevelSpec& level : levels_) ShowLevel(level);
}

void CKVParaParentDlg::step(const LevelSpec& level, bool up) {
    auto item = itemOf(records(), level.group, level.item);
    const params::Step s = params::StepValue(item.value(), level.minimum, item.upperLimit(), up);
    // An empty button state means that button stays as it is. These are applied before the early
    // return, so a step that changes no value can still correct the buttons.
    if (s.minus) ctl(level.minus)->setEnabled(*s.minus);
    if (s.plus) ctl(level.plus)->setEnabled(*s.plus);
    if (!s.changed) return;
    item.setValue(s.value);
    setLevelText(level);
    if (level.slider) {
        auto* slider = ctl<QSlider>(level.slider);
        // The record is already set, so the slider only follows; its signal would run sliderMoved
        // and report the same change through levelChanged twice.
        const QSignalBlocker block(slider);
        slider->setValue(s.value);
    }
    levelChanged(level);
}

void CKVParaParentDlg::sliderMoved(const LevelSpec& level, int position) {
    auto item = itemOf(records(), level.group, level.item);
    // The position is stored without a further check, since ShowLevel has set the slider's range
    // to the item's limits.
    item.setValue(position);
    setLevelText(level);
    const params::LevelButtons b =
        params::levelButtons(level.minimum, item.value(), item.upperLimit());
    ctl(level.minus)->setEnabled(b.minus);
    ctl(level.plus)->setEnabled(b.plus);
    levelChanged(level);
}

// ---- hints --------------------------------------------------------------------------------

void CKVParaParentDlg::SetUpMechanismHints() {
    // Controls that are not of a hint class fail the cast and are passed over.
    for (const EditSpec& e : edits_)
        if (auto* tip = dynamic_cast<CKVMyTipEdit*>(ctl(e.id)))
            tip->setHints(e.feature, e.sideEffect, e.freeTextFlag);
    for (const SwitchSpec& s : switches_) {
        if (auto* bmp = dynamic_cast<CKVMyTipBMP*>(ctl(s.id))) {
            bmp->featureId = s.featureOn;
            bmp->featureOffId = s.featureOff;
            bmp->sideEffectId = s.sideEffectOn;
            bmp->sideEffectOffId = s.sideEffectOff;
        }
    }
    for (const LevelSpec& l : levels_) {
        auto* minus = dynamic_cast<CKVMyTipButton*>(ctl(l.minus));
        auto* plus = dynamic_cast<CKVMyTipButton*>(ctl(l.plus));
        if (minus) {
            minus->featureId = l.featureMinus;
            minus->sideEffectId = l.sideEffectMinus;
        }
        if (plus) {
            plus->featureId = l.featurePlus;
            plus->sideEffectId = l.sideEffectPlus;
        }
        if (!l.slider) continue;
        if (auto* slider = dynamic_cast<CKVMyTipSlider*>(ctl(l.slider))) {
            // The slider reuses the hints of its buttons, A from minus and B from plus, and shows
            // them at the anchors of those buttons.
            slider->featureA = l.featureMinus;
            slider->sideEffectA = l.sideEffectMinus;
            slider->featureB = l.featurePlus;
            slider->sideEffectB = l.sideEffectPlus;
            if (HintPopups* hints = shell().hints)
                slider->setAnchors(hints->anchorOf(ctl(l.minus)), hints->anchorOf(ctl(l.plus)));
        }
    }
}

// ---- helpers and events -------------------------------------------------------------------

void CKVParaParentDlg::setText(int id, const QString& text) {
    QWidget* w = ctl(id);
    // A rewrite that leaves the text as it is raises no change.
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) {
        if (edit->text() != text) edit->setText(text);
    } else if (auto* label = dynamic_cast<QLabel*>(w)) {
        label->setText(text);
    } else {
        // Any control other than an edit field or a label is treated as missing, which ends the
        // program.
        missingControl(id);
    }
}

void CKVParaParentDlg::setShown(std::initializer_list<int> ids, bool shown) {
    for (int id : ids) ctl(id)->setVisible(shown);
}

void CKVParaParentDlg::setEnabledIds(std::initializer_list<int> ids, bool enabled) {
    for (int id : ids) ctl(id)->setEnabled(enabled);
}

bool CKVParaParentDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* w = dynamic_cast<QWidget*>(watched);
        const auto* me = static_cast<QMouseEvent*>(event);
        if (w && w->isEnabled() && me->button() == Qt::LeftButton) {
            // The id is the number after the first two characters of the object name. Tracked edit
            // fields share this filter, so a left press in one also goes to pictureClicked, and
            // overrides must ignore ids that are not theirs.
            const int id = w->objectName().mid(2).toInt();
            if (const SwitchSpec* s = switchSpec(id)) {
                auto item = itemOf(records(), s->group, s->item);
                // Zero becomes 1 and every other value becomes 0, so a stored 5 turns into 0 on
                // the first click and 1 on the second.
                item.setValue(item.value() == 0 ? 1 : 0);
                showSwitch(*s, true);
                switchToggled(*s);
            } else {
                pictureClicked(id);
            }
            return true;
        }
    }
    // Before a page is loaded, focus changes must neither clear a field nor switch idle_.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && loaded_) {
        for (const Tracked& t : tracked_) {
            if (t.edit != watched) continue;
            if (event->type() == QEvent::FocusIn) {
                // The flag must be cleared before del, since an idle field would put its stored
                // text straight back. The emptied text leaves the record unchanged.
                idle_ = false;
                t.edit->selectAll();
                t.edit->del();
                services_.hintControl = t.edit;
            } else {
                // A field left empty shows the record's value again. From then on idle_ turns back
                // text changes until a tracked field gets the focus.
                if (t.edit->text().isEmpty()) t.edit->setText(t.storedText());
                idle_ = true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CKVParaParentDlg::mouseMoveEvent(QMouseEvent* event) {
    if (HintPopups* hints = shell().hints) hints->hideAll();
    // The page takes the focus back from the field that had it.
    if (QWidget* taken = services_.hintControl) {
        // Cleared first, so that further mouse moves do not take the focus again.
        services_.hintControl = nullptr;
        if (taken->hasFocus()) {
            setFocus(Qt::MouseFocusReason);
        } else {
            // A field that has already lost the focus gets a made-up FocusOut, so the event filter
            // still restores an empty text and sets idle_.
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(taken, &out);
        }
    }
    QDialog::mouseMoveEvent(event);
}

void CKVParaParentDlg::keyPressEvent(QKeyEvent* event) {
    // Keys accepted here do not reach QDialog, whose own handler closes a dialog on Escape and
    // presses the default button on Enter.
    if (isDialogKey(event))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

}  // namespace kv::shell
