/*
 * Runs a full-screen touch test that paints into a retained image and copies that image to the
 * screen. Touch input goes through touch() into the scene, whose wake function posts
 * processQueued() to the window's thread, where the scene paints the canvas. Menu entries and key
 * releases call the same methods, so the checked menu entries follow the scene's state. The window
 * shares settings, the panel record and the touch routing with the rest of the program. Closing or
 * destroying it ends in finish(), which stores the settings and stops the touch readers once.
 */
#include "draw_window.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include "common/bytes.h"
#include "resources/dialog_templates.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "widgets/screen_window.h"

namespace kv::shell {

namespace {

constexpr const char* kTitle = "Korvanta Draw";
constexpr int kRateTimer = 1, kRateTimerMs = 1000;
constexpr size_t kPanelRangeX = 68, kPanelRangeY = 70;  // coordinate fields of the panel record

using bytes::setWordAt;
using bytes::wordAt;

// Pads the command with zeros to five bytes, so the list may hold five at most. The reply is
// cleared first, and a library without SendCmd gives 0, which callers take as no answer.
int send(const binding::EntryPoints& api, KVHandle device, std::initializer_list<uint8_t> bytes,
         uint8_t (&reply)[5]) {
    uint8_t command[5] = {};
    std::copy(bytes.begin(), bytes.end(), command);
    std::memset(reply, 0, sizeof reply);
    return api.SendCmd ? api.SendCmd(device, command, reply) : 0;
}

// Looks an entry up by the object name createMenu gave it; null when the menu template lacks that
// id, so callers test the result.
QAction* findAction(QMenu* menu, int id) {
    return menu->findChild<QAction*>(QString("id%1").arg(id));
}

}  // namespace

DrawWindow::DrawWindow(ShellContext& context) : QWidget(nullptr, Qt::Window), context_(context) {
    // Closing deletes the window, so a holder needs a guarded pointer such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("drawWindow");
    setWindowTitle(kTitle);
    setWindowIcon(res::icon(res::kIconSmall));
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);

    const Settings& s = context_.settings;
    createMenu();
    // Needs the menu built, since it checks the matching entry; likewise toggleSampleRate below
    // needs timers_.
    setMode(s.drawMode ? draw::DrawScene::kTouch : draw::DrawScene::kDraw);
    timers_ = context_.timers.createSet([this](int) { sampleRateTick(); });
    if (s.showSR) toggleSampleRate();
    readOrientation();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::orientationChanged, this, [this] { readOrientation(); });

    // Must come before setRange, which reads the two panel fields this may overwrite.
    askLyraRange();
    const KVPanel& panel = context_.parameters.records.panel;
    scene_.setRange(
        draw::coordinateRange(context_.device.type, context_.binder.records.firmware.product,
                              wordAt(panel, kPanelRangeX), wordAt(panel, kPanelRangeY)));
    // The queued call carries the wake-up from a touch thread to the window's thread, where
    // painting is allowed. With this as its context, Qt drops a call still pending when the window
    // is destroyed.
    scene_.setWake([this] {
        QMetaObject::invokeMethod(
            this, [this] { processQueued(); }, Qt::QueuedConnection);
    });
    if (context_.binder.api().CreateComPortTouchNotify)
        context_.binder.api().CreateComPortTouchNotify();
    // Touches are routed here only after the scene has its mode, orientation, range and wake
    // function.
    TouchRouting& routing = touchRouting();
    routing.drawWindow = this;
    routing.drawWindowRunning = true;

    // First at (100, 100) with 800 × 600, then the stored rectangle, then full screen.
    setGeometry(100, 100, 800, 600);
    const SettingsRect& r = s.drawRect;
    // Right and bottom are exclusive: left 100 and right 900 give a width of 800. finish() stores
    // them the same way.
    restoreRect_ = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    setGeometry(restoreRect_);
    enterFullScreen();
    takeKeyboard(this);
}

DrawWindow::~DrawWindow() {
    finish();
}

void DrawWindow::createMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QString("id%1").arg(res::kMenuDraw));
    // The group is exclusive, so checking one mode unchecks the other.
    auto* modes = new QActionGroup(this);
    if (const res::MenuTemplate* t = res::findMenu(res::kMenuDraw))
        for (const res::MenuItem& item : t->items) {
            QAction* a = menu_->addAction(QString::fromUtf8(item.text));
            a->setObjectName(QString("id%1").arg(item.id));
            switch (item.id) {
                case res::kIdDrawModeDraw:
                case res::kIdDrawModeTouch:
                    a->setCheckable(true);
                    modes->addAction(a);
                    connect(a, &QAction::triggered, this, [this, id = item.id] {
                        setMode(id == res::kIdDrawModeTouch ? draw::DrawScene::kTouch
                                                            : draw::DrawScene::kDraw);
                    });
                    break;
                case res::kIdDrawSampleRate:
                    a->setCheckable(true);
                    connect(a, &QAction::triggered, this, [this] { toggleSampleRate(); });
                    break;
                case res::kIdDrawClear:
                    connect(a, &QAction::triggered, this, [this] {
                        scene_.clear();
                        processQueued();
                    });
                    break;
                case res::kIdDrawFullScreen:
                    connect(a, &QAction::triggered, this, [this] { toggleFullScreen(); });
                    break;
                case res::kIdDrawExit:
                    connect(a, &QAction::triggered, this, [this] { close(); });
                    break;
                default:
                    break;
            }
        }
}

void DrawWindow::setMode(draw::DrawScene::Mode m) {
    scene_.setMode(m);
    if (QAction* a = findAction(
            menu_, m == draw::DrawScene::kTouch ? res::kIdDrawModeTouch : res::kIdDrawModeDraw))
        a->setChecked(true);
}

void DrawWindow::toggleSampleRate() {
    const bool on = !scene_.sampleRate();
    scene_.setSampleRate(on, &canvas_);
    if (on)
        timers_->set(kRateTimer, kRateTimerMs);
    else
        timers_->kill(kRateTimer);
    if (QAction* a = findAction(menu_, res::kIdDrawSampleRate)) a->setChecked(on);
    update();
}

void DrawWindow::readOrientation() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const int angle =
        screen ? screen->angleBetween(screen->nativeOrientation(), screen->orientation()) : 0;
    // Quarter turns brought into 0 to 3: 270 gives 3, and -90 would give -1 and then also 3.
    scene_.setOrientation(((angle / 90) % 4 + 4) % 4);
}

void DrawWindow::askLyraRange() {
    // Other controllers' range comes with the panel group the Parameters page reads at every
    // refresh; a Lyra-series controller tells it on request.
    if (!context_.device.lyra) return;
    KVPanel& panel = context_.parameters.records.panel;
    uint8_t reply[5];
    if (send(context_.binder.api(), context_.binder.device, {0xFF, 0x00, 0x00, 0x00, 0x00},
             reply) == 0)
        return;
    // The low five bits are an exponent: 12 gives 4096. The mask keeps the shift below 32. Without
    // an answer the record keeps its earlier range.
    const uint16_t range = uint16_t(1u << (reply[4] & 31));
    setWordAt(panel, kPanelRangeX, range);
    setWordAt(panel, kPanelRangeY, range);
}

void DrawWindow::touch(int event, int x, int y) {
    // Runs on a touch thread, so it must not use the widget or the canvas.
    scene_.pointInput(event, x, y);
}

void DrawWindow::processQueued() {
    // The canvas must have the window's size before the scene paints on it; update() then has
    // paintEvent copy it.
    fitCanvas();
    scene_.paint(canvas_);
    update();
}

void DrawWindow::sampleRateTick() {
    scene_.sampleRateTick(canvas_);
    update();
}

void DrawWindow::paintEvent(QPaintEvent*) {
    fitCanvas();
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
}

void DrawWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCanvas();
}

void DrawWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitCanvas();
}

void DrawWindow::fitCanvas() {
    // Returning on an equal size keeps the drawing, so every event may call this.
    if (canvas_.size() == size()) return;
    // A new size redraws the whole window white, as the test starts.
    canvas_ = QImage(size(), QImage::Format_RGB32);
    canvas_.fill(Qt::white);
    scene_.setSize(width(), height());
}

void DrawWindow::restoreAndRaise() {
    // Minimising leaves fullScreen_ alone, so it tells which state to return to.
    if (isMinimized()) fullScreen_ ? enterFullScreen() : showNormal();
    takeKeyboard(this);
}

void DrawWindow::enterFullScreen() {
    // Without a window manager only the geometry makes the window cover the screen.
    setGeometry(screenRect());
    showFullScreen();
}

void DrawWindow::toggleFullScreen() {
    fullScreen_ = !fullScreen_;
    if (fullScreen_) {
        // Saved before enterFullScreen replaces the geometry with the screen's.
        restoreRect_ = geometry();
        enterFullScreen();
    } else {
        showNormal();
        setGeometry(restoreRect_);
    }
}

void DrawWindow::saveSnapshot() {
    FileDialogRequest request{"PNG image", "*.png", "png", context_.settings.csvPath};
    const std::optional<std::string> path = context_.prompts.chooseSaveFile(request);
    if (!path) return;
    // The format is given outright, so the file's extension does not choose it.
    QImageWriter writer(QString::fromStdString(*path), "png");
    if (!writer.write(canvas_.copy(0, 0, width(), height())))
        context_.prompts.showMessage(writer.errorString().toStdString(), "Save snapshot",
                                     PromptIcon::Error);
}

void DrawWindow::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so an Escape held down since before the window opened does not arm
    // closing.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) escapePressed_ = true;
    event->accept();
}

void DrawWindow::keyReleaseEvent(QKeyEvent* event) {
    // Holding a key acts once, when it is let go; otherwise S would keep toggling.
    if (event->isAutoRepeat()) return;
    switch (event->key()) {
        case Qt::Key_D:
            setMode(draw::DrawScene::kDraw);
            break;
        case Qt::Key_T:
            setMode(draw::DrawScene::kTouch);
            break;
        case Qt::Key_S:
            toggleSampleRate();
            break;
        case Qt::Key_Space:
            scene_.clear();
            processQueued();
            break;
        case Qt::Key_F:
            toggleFullScreen();
            break;
        case Qt::Key_F12:
            saveSnapshot();
            break;
        case Qt::Key_M:
            menu_->popup(QCursor::pos());
            break;
        case Qt::Key_Escape:
            // Only an Escape pressed in this window closes it, not one left over from another.
            if (escapePressed_) close();
            break;
        default:
            break;
    }
    // Releasing any key disarms Escape. The member is still valid after close(), because Qt defers
    // the deletion.
    escapePressed_ = false;
}

void DrawWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) menu_->popup(event->globalPosition().toPoint());
}

void DrawWindow::closeEvent(QCloseEvent* event) {
    finish();
    event->accept();
}

void DrawWindow::finish() {
    // closeEvent and the destructor both come here; the destructor also covers a window deleted
    // without being closed.
    if (finished_) return;
    finished_ = true;
    timers_->kill(kRateTimer);
    Settings& s = context_.settings;
    s.drawMode = scene_.mode() == draw::DrawScene::kTouch ? 1 : 0;
    s.showSR = scene_.sampleRate() ? 1 : 0;
    // In full screen the geometry is the screen's, so the stored rectangle is left as it was.
    if (!fullScreen_) {
        const QRect g = geometry();
        // QRect::right() is left + width - 1; storing it would shrink the window by a pixel on
        // each run.
        s.drawRect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    // Comes before the members are destroyed, as touch() uses the scene from another thread.
    detachTouchReceiver(this);
    const binding::EntryPoints& api = context_.binder.api();
    if (api.CloseComPortTouchNotify) api.CloseComPortTouchNotify();
    uint8_t reply[5];
    // Without an answer hoppingMode keeps its earlier value.
    if (send(api, context_.binder.device, {0xF5, 0x00, 0x0F, 0x00, 0x00}, reply) != 0)
        context_.diagnostics.hoppingMode = reply[4];
}

}  // namespace kv::shell
