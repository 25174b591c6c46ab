/*
 * Builds, places and paints the capsule-shaped hint popups and ties four of them into one group.
 * showHint loads the texts, computes the height from them, puts the popup above or below the
 * anchor and cuts its outline; paintEvent later draws from the ids and texts stored there. Both
 * use measure() for the wrapped text, so the height formula and the painting offsets have to be
 * changed together. A mouse move onto one popup hides the whole group.
 */
#include "tip_popup.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "resources/string_table.h"

namespace kv::shell {
namespace {
// Cap in QChar units for loaded strings as well as free text.
constexpr int kMaxText = 259;

QString loadText(int id) {
    return QString::fromStdString(res::loadString(id)).left(kMaxText);
}

QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    // Corner ellipse half the width wide and the full height high.
    path.addRoundedRect(r, r.width() / 4, r.height() / 2);
    return path;
}
}  // namespace

CKVMyTipDlg::CKVMyTipDlg(HintKind kind, int width, QWidget* mainWindow)
    : QWidget(mainWindow), kind_(kind) {
    setObjectName(kind == HintKind::Feature ? "hintFeature" : "hintSideEffect");
    // The popup has to receive mouse moves itself, as its mouseMoveEvent is what hides the group.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setMouseTracking(true);
    titleFont_ = QFont("Tahoma");
    titleFont_.setPixelSize(20);
    titleFont_.setBold(true);
    bodyFont_ = QFont("Tahoma");
    bodyFont_.setPixelSize(14);
    resize(width, 40);
    // An explicitly hidden child stays hidden when the main window is shown.
    hide();
}

// Height of the text wrapped to three quarters of the popup's width, the same width paintEvent
// draws in. The 10000 only leaves room for wrapping.
int CKVMyTipDlg::measure(const QString& text) const {
    const QFontMetrics fm(bodyFont_);
    const int w = width() * 3 / 4;
    return fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap | Qt::AlignHCenter, text)
        .height();
}

void CKVMyTipDlg::showHint(int firstId, int secondId, bool freeTextFlag, const QString& freeText,
                           const QRect& anchor) {
    // With a first id, that id alone decides whether the hint is the same; with id 0 the free text
    // is compared.
    if (isVisible()) {
        // The same hint stays up without flicker.
        if (firstId == firstId_ && (firstId != 0 || freeText == secondText_)) return;
        hideHint();
    }
    firstId_ = firstId;
    secondId_ = secondId;
    firstText_.clear();
    secondText_.clear();
    freeTextFlag_ = false;
    if (firstId) firstText_ = loadText(firstId);
    // A second id wins over free text, and a side-effect popup takes no free text. freeTextFlag_
    // therefore records that free text is really in use, not just that the caller asked for it.
    if (secondId) {
        secondText_ = loadText(secondId);
    } else if (kind_ == HintKind::Feature && freeTextFlag) {
        secondText_ = freeText.left(kMaxText);
        freeTextFlag_ = true;
    }

    // The 39 covers the title and margins, the 25 a second title with its gap. With both texts 17
    // high: 17 + 39 = 56, plus 17 + 25 gives 98, while painting ends at 90. Free text alone gets a
    // fixed height of 30.
    int height = measure(firstText_) + 39;
    if (!firstId && freeTextFlag_) height = 30;
    if (secondId) height += measure(secondText_) + 25;
    if (kind_ == HintKind::Feature && firstId && freeTextFlag_) height += 25;

    // Centred on the anchor: left 200, width 100 and a popup 300 wide give 200 + (100 - 300) / 2 =
    // 100.
    const int x = anchor.left() + (anchor.width() - width()) / 2;
    // Feature hints end right above the control and side effects start right below it, so both can
    // show at once. QRect::bottom() is the last row inside the rectangle, hence the + 1.
    const int y = kind_ == HintKind::Feature ? anchor.top() - height : anchor.bottom() + 1;
    setGeometry(x, y, width(), height);
    // Needs the new geometry, because the mask is made from rect().
    setMask(QRegion(capsule(QRectF(rect())).toFillPolygon().toPolygon()));
    ++showCount_;
    show();
    raise();
    update();
}

// Ids and texts stay stored after hiding; showHint compares them only while the popup is visible.
void CKVMyTipDlg::hideHint() {
    if (isVisible()) hide();
}

// The ON suffix appears only when a second id makes the hint two-state.
QString CKVMyTipDlg::firstTitle() const {
    if (kind_ == HintKind::Feature) return secondId_ ? "Feature ( ON )" : "Feature";
    return secondId_ ? "Side Effect ( ON )" : "Side Effect / Limit";
}

QString CKVMyTipDlg::secondTitle() const {
    if (!secondId_) return {};
    return kind_ == HintKind::Feature ? "Feature ( OFF )" : "Side Effect ( OFF )";
}

void CKVMyTipDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the one-pixel outline lies fully inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.setPen(QPen(Qt::black, 1));
    p.drawPath(capsule(r));
    if (!firstId_ && !freeTextFlag_) return;

    // An eighth of the width stays free on both sides, which keeps the text away from the rounded
    // ends.
    const int w = width() * 3 / 4, left = width() / 8;
    const QColor titleColour = kind_ == HintKind::Feature ? QColor(Qt::black) : QColor(192, 0, 0);
    const QFontMetrics tm(titleFont_);
    // With a first text 17 high, the title is at 4, the text at 29 to 46, the second title at 51
    // and its text at 73.
    int y = 4;
    if (firstId_) {
        p.setFont(titleFont_);
        p.setPen(titleColour);
        p.drawText(QRect(0, y, width(), tm.height()), Qt::AlignHCenter, firstTitle());
        y += 25;
        p.setFont(bodyFont_);
        p.setPen(Qt::black);
        const int h = measure(firstText_);
        p.drawText(QRect(left, y, w, h), Qt::TextWordWrap | Qt::AlignHCenter, firstText_);
        y += h;
    }
    if (secondId_) {
        y += 5;
        p.setFont(titleFont_);
        p.setPen(titleColour);
        p.drawText(QRect(0, y, width(), tm.height()), Qt::AlignHCenter, secondTitle());
        y += 22;
        p.setFont(bodyFont_);
        p.setPen(Qt::black);
        p.drawText(QRect(left, y, w, measure(secondText_)), Qt::TextWordWrap | Qt::AlignHCenter,
                   secondText_);
    } else if (freeTextFlag_) {
        p.setFont(bodyFont_);
        p.setPen(Qt::black);
        // Free text has no title: it follows 4 pixels below the first text, or starts at 8 when it
        // stands alone.
        p.drawText(QRect(left, firstId_ ? y + 4 : 8, w, measure(secondText_)),
                   Qt::TextWordWrap | Qt::AlignHCenter, secondText_);
    }
}

void CKVMyTipDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hideHint();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CKVMyTipDlg::mouseMoveEvent(QMouseEvent*) {
    // Moving onto a popup hides the popups of its group, and nothing else of the window.
    if (group_)
        group_->hideAll();
    else
        hideHint();
}

HintPopups::HintPopups(QWidget* mainWindow, int width)
    : featureA(new CKVMyTipDlg(HintKind::Feature, width, mainWindow)),
      sideEffectA(new CKVMyTipDlg(HintKind::SideEffect, width, mainWindow)),
      featureB(new CKVMyTipDlg(HintKind::Feature, width, mainWindow)),
      sideEffectB(new CKVMyTipDlg(HintKind::SideEffect, width, mainWindow)),
      main_(mainWindow) {
    // The popups keep this raw pointer and use it on mouse moves, so the group must stay alive as
    // long as they can receive any.
    for (CKVMyTipDlg* popup : {featureA, sideEffectA, featureB, sideEffectB}) popup->group_ = this;
}

void HintPopups::hideAll() {
    featureA->hideHint();
    featureB->hideHint();
    sideEffectA->hideHint();
    sideEffectB->hideHint();
}

QRect HintPopups::anchorOf(const QWidget* control) const {
    // mapTo needs the main window to be an ancestor of the control. The popups are its children,
    // so showHint can use the result directly.
    return QRect(control->mapTo(main_, QPoint(0, 0)), control->size());
}

}  // namespace kv::shell
