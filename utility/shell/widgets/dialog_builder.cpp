#include "dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include "hints/tip_controls.h"
#include "resources/pictures.h"
#include "widgets/color_button.h"
#include "widgets/report_list.h"

namespace kv::shell {
namespace {

using res::ControlKind;

QPushButton* pushButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // In a dialog an auto-default button could be pressed by Enter.
    b->setAutoDefault(false);
    return b;
}

QLabel* picture(const res::ControlTemplate& c, const QSize& size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    if (c.picture) label->setPixmap(res::picture(c.picture, size));
    return label;
}

QWidget* create(const res::ControlTemplate& c, const QSize& size, QWidget* parent,
                HintPopups* hints) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case ControlKind::ColorButton: return new CKVColorButton(text, parent);
    case ControlKind::LargeButton:
    case ControlKind::Button: return pushButton(text, parent);
    case ControlKind::Group: return new QGroupBox(text, parent);
    case ControlKind::Text: return new QLabel(text, parent);
    case ControlKind::CentredText: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::Picture: return picture(c, size, parent);
    case ControlKind::Edit: return new QLineEdit(text, parent);
    case ControlKind::CheckBox: return new QCheckBox(text, parent);
    case ControlKind::Radio: {
        // Each radio is its own choice: the page checks and clears them itself.
        auto* radio = new QRadioButton(text, parent);
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlKind::Slider: return new QSlider(Qt::Horizontal, parent);
    case ControlKind::VerticalSlider: return new QSlider(Qt::Vertical, parent);
    case ControlKind::Progress: return new QProgressBar(parent);
    case ControlKind::Tab: return new QTabWidget(parent);
    case ControlKind::List: return new QListWidget(parent);
    case ControlKind::ReportList: return new ReportList(text, parent);
    case ControlKind::Combo: return new QComboBox(parent);
    case ControlKind::TipEdit: return new CKVMyTipEdit(hints, parent);
    case ControlKind::TipHexEdit: return new CKVMyHexTipEdit(hints, parent);
    case ControlKind::TipButton: return new CKVMyTipButton(text, hints, parent);
    case ControlKind::TipPicture: {
        auto* bmp = new CKVMyTipBMP(hints, parent);
        if (c.picture) bmp->setPixmap(res::picture(c.picture, size));
        return bmp;
    }
    case ControlKind::TipSlider: return new CKVMyTipSlider(hints, parent);
    }
    return new QWidget(parent);
}

}  // namespace

DialogUnits DialogUnits::forDpi(int dpiX) {
    const double scale = dpiX > 0 ? dpiX / 96.0 : 1.0;
    // At 144 dots per inch the scale is 1.5, giving 2.25 by 2.625 pixels a unit; a resolution of 0
    // or less counts as 96.
    return DialogUnits{1.5 * scale, 1.75 * scale};
}

QRect DialogUnits::toPixels(int left, int top, int width, int height) const {
    // Each value is rounded on its own: at 1.5 by 1.75, a control at (10, 10) of 50 by 14 units
    // becomes (15, 18) and 75 by 25.
    return QRect(qRound(left * x), qRound(top * y), qRound(width * x), qRound(height * y));
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(qRound(width * x), qRound(height * y));
}

QString controlName(int id) { return QStringLiteral("id%1").arg(id); }

void buildDialog(QWidget* dialog, const res::DialogTemplate& t, const DialogUnits& units,
                 HintPopups* hints) {
    dialog->setFont(QFont(QString::fromUtf8(t.fontFace), t.fontPoints));
    if (t.caption && *t.caption) dialog->setWindowTitle(QString::fromUtf8(t.caption));
    dialog->resize(units.size(t.width, t.height));
    // Siblings stack and take focus in creation order, so a group box has to come before the
    // controls it frames or it would lie over them.
    for (const res::ControlTemplate& c : t.controls) {
        const QRect r = units.toPixels(c.x, c.y, c.width, c.height);
        QWidget* w = create(c, r.size(), dialog, hints);
        // Id 0 leaves a control unnamed, so control() cannot find it.
        if (c.id) w->setObjectName(controlName(c.id));
        w->setGeometry(r);
        w->setVisible(!c.hidden);
    }
}

bool buildDialog(QWidget* dialog, int templateId, const DialogUnits& units, HintPopups* hints) {
    const res::DialogTemplate* t = res::findTemplate(templateId);
    // An unknown id leaves the dialog untouched.
    if (!t) return false;
    buildDialog(dialog, *t, units, hints);
    return true;
}

}  // namespace kv::shell
