/*
 * Shows a calibration run on a frameless window and feeds it the user's input. Clicks, key
 * releases, the two buttons and the touch messages all go to run_, which keeps the phase; the
 * window reads that phase back whenever it paints. The run drives the window in return through
 * repaint(), showAnswerButtons() and finished(). Touch reports arrive through a shared sink that
 * is attached for the window's lifetime.
 */
#include "calibration_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "calibration/calibration_capture.h"
#include "qt/window_sink.h"
#include "widgets/dialog_builder.h"
#include "widgets/screen_window.h"

namespace kv::shell {
namespace {

// The window constructed last, or null once that one is destroyed.
CKVCalibrationDlg* runningWindow = nullptr;

const QColor kLightGrey(224, 224, 224);

}  // namespace

CKVCalibrationDlg::CKVCalibrationDlg(ShellContext& context, calibration::CalibrationDevice& device,
                                     const calibration::CalibrationSetup& setup, QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint),
      run_(context.timers, device, *this, setup, QGuiApplication::screens().size() <= 1) {
    setObjectName(controlName(kDlgCalibration));
    setModal(true);
    // The sink may outlive the window in a library thread's hands; it is deleted on the
    // user-interface thread.
    sink_ = std::shared_ptr<WindowSink>(
        new WindowSink([this](unsigned m, WParam w, LParam l) { return onMessage(m, w, l); }),
        [](WindowSink* s) {
            // Whichever thread drops the last reference runs this, and deleteLater() may be called
            // from any thread.
            s->close();
            s->deleteLater();
        });
    textFont_ = QFont("Tahoma");
    textFont_.setBold(true);
    textFont_.setPixelSize(50);
    buttonFont_ = QFont("Tahoma", 80);
    yes_ = new QPushButton("Yes", this);
    no_ = new QPushButton("No", this);
    yes_->setObjectName(controlName(kIdCalibrationYes));
    no_->setObjectName(controlName(kIdCalibrationNo));
    for (QPushButton* b : {yes_, no_}) {
        b->setFont(buttonFont_);
        // Without focus the buttons take no keys, so Escape and F9 reach the window's own
        // handlers.
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    connect(yes_, &QPushButton::clicked, this, [this] { run_.answer(true); });
    connect(no_, &QPushButton::clicked, this, [this] { run_.answer(false); });
    runningWindow = this;
    // Attached last, because touches can arrive from here on and need the sink and the run in
    // place.
    CalibrationCapture::instance().attach(sink_);
}

CKVCalibrationDlg::~CKVCalibrationDlg() {
    // Detaching comes first so that the capture gives up its reference. A library thread may still
    // hold the sink, whose callback points at this window, so it is closed as well; the deleter
    // closes it again later.
    CalibrationCapture::instance().detach();
    sink_->close();
    if (runningWindow == this) runningWindow = nullptr;
}

CKVCalibrationDlg* CKVCalibrationDlg::running() {
    return runningWindow;
}

void CKVCalibrationDlg::fillScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QRect all = primary ? primary->virtualGeometry() : QRect(0, 0, 640, 480);
    // The start prompt sits in the lower half of every monitor.
    for (QScreen* s : screens) {
        // Desktop coordinates become window coordinates. With two 1920x1080 monitors, the left one
        // at x = -1920, that one moves to 0..1919 and the other to 1920..3839; each prompt box
        // covers rows 539 to 1079.
        const QRect g = s->geometry().translated(-all.topLeft());
        monitorBoxes_.push_back(QRect(QPoint(g.left(), g.center().y()), g.bottomRight()));
    }
    // Changing a window flag hides a visible window, so this precedes showing it.
    if (screens.size() > 1) setWindowFlag(Qt::WindowStaysOnTopHint);
    setGeometry(all);
    // Full screen would cover a single monitor; with several, a plain show keeps the geometry that
    // spans them all.
    if (screens.size() <= 1) {
        showFullScreen();
    } else {
        show();
    }
    takeKeyboard(this);
}

bool CKVCalibrationDlg::controllerLost() {
    // Set before abandoning, so it already holds if the run ends the dialog during that call.
    lost_ = true;
    return run_.abandon();
}

// Computed afresh from the current size, so the area follows the window when it shrinks to one
// monitor.
calibration::Rect CKVCalibrationDlg::targetArea() const {
    const auto& o = run_.setup();
    return calibration::targetRect(o.activeArea, o.orientation, displayOrientation(), width(),
                                   height());
}

QPoint CKVCalibrationDlg::targetCentre() const {
    const auto c =
        calibration::targetCentre(targetArea(), run_.phase(), run_.setup().inwardPercent);
    return {c.x, c.y};
}

int CKVCalibrationDlg::displayOrientation() const {
    const QScreen* s = screen();
    if (!s) return 0;
    const int angle = s->angleBetween(s->nativeOrientation(), s->orientation());
    // Quarter turns from the screen's native orientation, kept in 0..3: 270 degrees gives 3, and
    // -90 would give 3 too.
    return ((angle / 90) % 4 + 4) % 4;
}

LResult CKVCalibrationDlg::onMessage(unsigned msg, WParam wParam, LParam lParam) {
    if (msg != kMsgCalibrationTouch) return 0;
    // Both values must be the release mark; a real touch is clamped to 2047 and cannot match it.
    if (wParam == kCalibrationRelease && lParam == static_cast<LParam>(kCalibrationRelease)) {
        run_.release();
    } else {
        run_.touch(static_cast<int>(wParam & 0xFFFF), static_cast<int>(lParam & 0xFFFF));
    }
    return 0;
}

void CKVCalibrationDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const calibration::Rect a = targetArea();
    // This QRect constructor includes its bottom-right corner, hence the -1: left 0 and right 800
    // cover columns 0..799.
    const QRect area(QPoint(a.left, a.top), QPoint(a.right - 1, a.bottom - 1));
    p.setPen(Qt::black);
    p.setBrush(kLightGrey);
    p.drawRect(area);
    p.setFont(textFont_);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kLightGrey);
    if (!run_.started()) {
        for (const QRect& box : monitorBoxes_)
            p.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromUtf8(calibration::kStartPrompt));
        return;
    }
    paintMessage(p);
    // From kDone on only the message is shown, so targetCentre() is asked only for earlier phases.
    if (run_.phase() >= calibration::kDone) return;
    const QPoint c = targetCentre();
    p.setBackgroundMode(Qt::TransparentMode);
    // Largest first, since each smaller disc covers the middle of the one before and leaves a
    // ring.
    for (auto [radius, colour] : {std::pair{10, QColor(Qt::red)}, std::pair{7, QColor(Qt::white)},
                                  std::pair{4, QColor(Qt::red)}}) {
        p.setBrush(colour);
        p.drawEllipse(c, radius, radius);
    }
}

void CKVCalibrationDlg::paintMessage(QPainter& p) {
    const int w = width(), h = height();
    // On a 1920x1080 window this runs from (192, 420) to (1728, 580).
    const QRect area(QPoint(w / 10, h / 2 - 120), QPoint(9 * w / 10, h / 2 + 40));
    // Three lines of the 50-pixel font run past the area; they are drawn whole.
    p.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
               QString::fromStdString(run_.message()));
}

void CKVCalibrationDlg::mousePressEvent(QMouseEvent* event) {
    // Only a left click that the run accepts moves the window to one monitor.
    if (event->button() != Qt::LeftButton || !run_.click()) return;
    // Fill the monitor that was touched (the click is the one the touch produced).
    if (QScreen* s = QGuiApplication::screenAt(event->globalPosition().toPoint()))
        setGeometry(s->geometry());
    takeKeyboard(this);
    placeButtons();
}

void CKVCalibrationDlg::keyPressEvent(QKeyEvent* event) {
    // Not passed to QDialog, whose own handling would call reject() on the Escape press and so
    // reach the run a second time on release.
    event->accept();  // keys act when they are released
}

void CKVCalibrationDlg::keyReleaseEvent(QKeyEvent* event) {
    // A held key can produce repeated releases; skipping them gives one action per key stroke.
    if (event->isAutoRepeat()) return;
    if (event->key() == Qt::Key_Escape) {
        run_.escape();
    } else if (event->key() == Qt::Key_F9) {
        run_.skipCheckPoint();
    }
}

void CKVCalibrationDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeButtons();
}

// QDialog also comes here when the window is closed; going through the run leaves ending the
// dialog to finished().
void CKVCalibrationDlg::reject() {
    run_.escape();
}

// For 1000x1000, Yes takes columns 100..499 and No 501..899, both in rows 600..899.
void CKVCalibrationDlg::placeButtons() {
    const int w = width(), h = height();
    yes_->setGeometry(QRect(QPoint(w / 10, 6 * h / 10), QPoint(w / 2 - 1, 9 * h / 10 - 1)));
    no_->setGeometry(QRect(QPoint(w / 2 + 1, 6 * h / 10), QPoint(9 * w / 10 - 1, 9 * h / 10 - 1)));
}

// Hides QWidget::repaint(): update() only schedules the painting, so several changes in one event
// are drawn together.
void CKVCalibrationDlg::repaint() {
    update();
}

void CKVCalibrationDlg::showAnswerButtons(bool shown) {
    yes_->setVisible(shown);
    no_->setVisible(shown);
}

void CKVCalibrationDlg::finished(bool ok) {
    // Closes the dialog directly with its result, without passing through reject() and back into
    // the run.
    done(ok ? Accepted : Rejected);
}

}  // namespace kv::shell
