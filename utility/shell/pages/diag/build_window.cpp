/*
 * Covers the screens during a build and stands between the user and the builder. The builder
 * reports through shown(), progress(), question() and finished(); the user's Yes, No, Escape or
 * close request goes back as answer() or cancel(). The base constructor leaves builder_ empty
 * while the button, key and close handlers use it, so each subclass creates it in its own
 * constructor.
 */
#include "build_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "diag_shared.h"
#include "resources/diag_ids.h"
#include "widgets/screen_window.h"

namespace kv::shell {
namespace {

QFont tahoma(int points) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(points);
    return f;
}

}  // namespace

CKVBuildWindow::CKVBuildWindow(ShellContext& context)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      context_(context) {
    setObjectName(QStringLiteral("dialog%1").arg(res::kDlgBuild));
    buildDialog(this, res::kDlgBuild, DialogUnits::forDpi(context.env.screen().dpiX));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    for (int id : {res::kIdBuildYes, res::kIdBuildNo}) {
        auto* b = requireControl<QPushButton>(this, id);
        b->setFont(tahoma(80));
        b->hide();
        // In a dialog, Enter would otherwise press an auto-default button and so answer the
        // question.
        b->setAutoDefault(false);
    }
    // builder_ is still empty here; the lambda captures the window and looks the builder up only
    // when clicked.
    connect(requireControl<QPushButton>(this, res::kIdBuildYes), &QPushButton::clicked, this,
            [this] { builder_->answer(true); });
    connect(requireControl<QPushButton>(this, res::kIdBuildNo), &QPushButton::clicked, this,
            [this] { builder_->answer(false); });
}

CKVBuildWindow::~CKVBuildWindow() = default;

QRect CKVBuildWindow::progressBox() const {
    const int w = width(), h = height();
    // On a 1920 x 1080 cover the corners are (480, 216) and (1440, 432).
    return QRect(QPoint(w / 4, h / 5), QPoint(3 * w / 4, 2 * h / 5));
}

void CKVBuildWindow::placeButtons() {
    const int w = width(), h = height();
    requireControl(this, res::kIdBuildYes)
        ->setGeometry(QRect(QPoint(w / 10, 6 * h / 10), QPoint(w / 2, 9 * h / 10)));
    // QRect includes both corner points, so No starts one pixel further right. At a width of 1920,
    // Yes spans 192 to 960 and No 961 to 1728.
    requireControl(this, res::kIdBuildNo)
        ->setGeometry(QRect(QPoint(w / 2 + 1, 6 * h / 10), QPoint(9 * w / 10, 9 * h / 10)));
}

void CKVBuildWindow::shown(bool visible) {
    if (!visible) {
        hide();
        return;
    }
    // Set before placeButtons(), which works from the window's current width and height.
    setGeometry(screenRect(true));  // every monitor together
    placeButtons();
    show();
    takeKeyboard(this);
}

void CKVBuildWindow::progress(const std::string& text) {
    text_ = QString::fromStdString(text);
    update(progressBox());
}

void CKVBuildWindow::question(const std::string& text) {
    question_ = QString::fromStdString(text);
    // An empty text ends the question: the buttons go, but the question stays in the box until the
    // next progress text.
    const bool asking = !text.empty();
    if (asking) {
        text_ = question_;
        update(progressBox());
    }
    for (int id : {res::kIdBuildYes, res::kIdBuildNo}) {
        QWidget* b = requireControl(this, id);
        b->setVisible(asking);
        if (!asking) b->repaint();
    }
}

void CKVBuildWindow::finished(int result) {
    if (result_) result_(result);
}

void CKVBuildWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect box = progressBox();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(box);
    p.setPen(Qt::black);
    p.setFont(tahoma(16));
    p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text_);
}

void CKVBuildWindow::keyPressEvent(QKeyEvent* event) {
    // Escape acts when it is released; Enter answers nothing.
    event->accept();
}

void CKVBuildWindow::keyReleaseEvent(QKeyEvent* event) {
    // A held key can deliver repeated releases; only the real one cancels.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) builder_->cancel();
    event->accept();
}

void CKVBuildWindow::closeEvent(QCloseEvent* event) {
    // The window closes when its build ends; asked to close before, it cancels the build.
    if (builder_->running()) {
        builder_->cancel();
        event->ignore();
        return;
    }
    event->accept();
}

CKVFBBuildDlg::CKVFBBuildDlg(ShellContext& context, const diag::DiagnosticState& state)
    : CKVBuildWindow(context) {
    // The base part is complete by now, so the builder can be handed this window as its observer.
    builder_ = std::make_unique<diag::FirstGenerationBuilder>(context.access, state, context.timers,
                                                              *this);
}

CKVNewFBBuildDlg::CKVNewFBBuildDlg(ShellContext& context) : CKVBuildWindow(context) {
    builder_ = std::make_unique<diag::NewerBuilder>(context.access, context.timers, *this);
}

}  // namespace kv::shell
