/*
 * Draws the view session's frames with fixed-function OpenGL and turns key releases into camera or
 * session changes. openView opens the session and arms a timer; each tick refreshes the session,
 * requests a repaint and arms the timer again while the session stays open. paintGL builds its
 * mesh from the session at paint time, so a key press shows without waiting for a tick. Escape and
 * the window's close event both end in closeView.
 */
#include "view3d_window.h"

#include <GL/gl.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMatrix4x4>
#include <QPainter>

#include "widgets/screen_window.h"

namespace kv::shell {

namespace {

constexpr int kFrameTimer = 0, kFrameMs = 10;

void colour(const diag::Colour& c) {
    glColor3f(c.r, c.g, c.b);
}

// A colour is set before each vertex, so GL's default smooth shading blends it along the line.
void strip(const std::vector<diag::MeshVertex>& line) {
    glBegin(GL_LINE_STRIP);
    for (const diag::MeshVertex& v : line) {
        colour(v.colour);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

QColor qcolour(const diag::Colour& c) {
    return QColor::fromRgbF(c.r, c.g, c.b);
}

}  // namespace

CQTXShowDlg::CQTXShowDlg(ShellContext& context, diag::DiagnosticState& state)
    : QOpenGLWidget(nullptr, Qt::Window), context_(context), session_(context.access, state) {
    setObjectName("id114");
    setWindowTitle("Diagnostic 3D Module");
    setFocusPolicy(Qt::StrongFocus);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // glBegin and the matrix stack used in paintGL do not exist in a core profile. The format has
    // to be set before the widget is first shown, because its context is created then.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    setFormat(format);
    timers_ = context_.timers.createSet([this](int) { tick(); });
}

CQTXShowDlg::~CQTXShowDlg() {
    // Closes the session directly rather than through closeView, so the closed handler is not
    // called during destruction.
    if (session_.isOpen()) session_.close();
}

void CQTXShowDlg::openView(int threshold) {
    camera_ = ViewCamera{};
    setGeometry(screenRect());
    show();
    // C, 1 to 6 and Escape are this window's keys from the start.
    takeKeyboard(this);
    session_.open(threshold);
    setWindowTitle(QString::fromStdString(session_.caption()));
    timers_->set(kFrameTimer, kFrameMs);
}

void CQTXShowDlg::tick() {
    // Killing the timer first makes it one-shot: the next wait starts after refresh returns, so
    // slow reads do not pile up ticks.
    timers_->kill(kFrameTimer);
    session_.refresh();
    update();
    if (session_.isOpen()) timers_->set(kFrameTimer, kFrameMs);
}

void CQTXShowDlg::closeView() {
    timers_->kill(kFrameTimer);
    // Read before close() changes it, so a second closeView does not notify the handler again.
    const bool wasOpen = session_.isOpen();
    session_.close();
    hide();
    if (wasOpen && closed_) closed_();
}

void CQTXShowDlg::initializeGL() {
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glClearColor(0, 0, 0, 1);
}

void CQTXShowDlg::resizeGL(int w, int h) {
    glViewport(0, 0, w, h);
}

void CQTXShowDlg::paintGL() {
    // Perspective with a 45° field of view and aspect 1, near 1, far 10.
    QMatrix4x4 projection;
    projection.perspective(45.0f, 1.0f, 1.0f, 10.0f);
    QMatrix4x4 view;
    view.translate(0, 0, -camera_.distance);
    QMatrix4x4 rotated = view;
    // Each call multiplies on the right, so a model point is turned about z first, then y, then x,
    // and moved away from the camera last.
    rotated.rotate(camera_.rx, 1, 0, 0);
    rotated.rotate(camera_.ry, 0, 1, 0);
    rotated.rotate(camera_.rz, 0, 0, 1);

    const diag::ViewFrame frame = diag::buildViewFrame(session_.input(camera_.flat));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.constData());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.constData());
    glLineWidth(15);
    strip(frame.scale);
    // The scale above was drawn with the unrotated view and stays put while the landscape turns.
    glLoadMatrixf(rotated.constData());
    glLineWidth(1);
    for (const auto& line : frame.lines) strip(line);
    glPointSize(5);
    glBegin(GL_POINTS);
    colour(frame.origin.colour);
    glVertex3f(frame.origin.x, frame.origin.y, frame.origin.z);
    glEnd();
    glPointSize(1);
    glFlush();

    // Texts at the screen positions of their model points.
    QPainter painter(this);
    QFont font("Courier New", 24);
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    auto place = [&](const QMatrix4x4& m, const diag::MeshText& t) {
        const QVector3D ndc = (projection * m).map(QVector3D(t.x, t.y, t.z));
        // Outside -1 to 1 the point lies beyond the near or far plane. At distance 4.5 the model's
        // origin gives about 0.73 and passes.
        if (ndc.z() < -1 || ndc.z() > 1) return;
        // Maps -1..1 to widget pixels, with y flipped because widget rows count downwards: y 0.5
        // lands at a quarter of the height.
        const QPointF at((ndc.x() + 1) / 2 * width(), (1 - ndc.y()) / 2 * height());
        painter.setPen(qcolour(t.colour));
        painter.drawText(at, QString::fromStdString(t.text));
    };
    for (const diag::MeshText& t : frame.scaleTexts) place(view, t);
    for (const diag::MeshText& t : frame.texts) place(rotated, t);
    painter.end();
    ++framesDrawn_;
}

void CQTXShowDlg::keyReleaseEvent(QKeyEvent* event) {
    // A held key also sends auto-repeat releases; skipping them gives one step per press.
    if (event->isAutoRepeat()) return;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
            closeView();
            return;
        case Qt::Key_Left:
            camera_.rz -= 5;
            break;
        case Qt::Key_Right:
            camera_.rz += 5;
            break;
        case Qt::Key_Up:
            camera_.rx -= 5;
            break;
        case Qt::Key_Down:
            camera_.rx += 5;
            break;
        case Qt::Key_Plus:
            if (keypad) camera_.distance -= 0.5f;
            break;
        case Qt::Key_Minus:
            if (keypad) camera_.distance += 0.5f;
            break;
        case Qt::Key_B:
            session_.resetBase();
            break;
        case Qt::Key_C:
            camera_.flat = !camera_.flat;
            break;
        case Qt::Key_O:
            // Restores the starting distance and angles but keeps the current flat setting.
            camera_ = ViewCamera{4.5f, -225, 0, 270, camera_.flat};
            break;
        default:
            // The digit key codes are consecutive, so Key_3 - Key_0 passes 3. The title is renewed
            // only if the session accepts the mode.
            if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_6 &&
                session_.selectHoppingMode(event->key() - Qt::Key_0))
                setWindowTitle(QString::fromStdString(session_.caption()));
            break;
    }
    update();
}

void CQTXShowDlg::closeEvent(QCloseEvent* event) {
    closeView();
    event->accept();
}

}  // namespace kv::shell
