#include "qt_prompts.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPointer>

#include "resources/resource_ids.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

bool mayOwn(const QWidget* w) {
    return w && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
}

// Puts a message box on its window: centred on it once shown (a window manager's frame,
// or none, taken into account), then moving with it (a window manager leaves a window's
// dialogs in place, and without one nothing but the program moves them). A thin outline
// marks the box where no window manager frames it.
class BoxOnOwner final : public QObject {
  public:
    BoxOnOwner(QWidget* box, QWidget* owner) : QObject(box), box_(box), owner_(owner) {
        auto* outline = new QFrame(box);
        outline->setFrameStyle(QFrame::Box | QFrame::Plain);
        outline->setAttribute(Qt::WA_TransparentForMouseEvents);
        outline_ = outline;
        box->installEventFilter(this);
        if (owner) owner->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::Resize) {
            outline_->setGeometry(box_->rect());
            outline_->raise();
        } else if (watched == box_ && event->type() == QEvent::Show && owner_) {
            // After the box has taken its size.
            QMetaObject::invokeMethod(
                this, [this] { centre(); }, Qt::QueuedConnection);
        } else if (watched == owner_ && event->type() == QEvent::Move && box_->isVisible()) {
            const auto* move = static_cast<QMoveEvent*>(event);
            box_->move(box_->pos() + move->pos() - move->oldPos());
        }
        return false;
    }

  private:
    void centre() {
        const QRect box = box_->frameGeometry();
        box_->move(owner_->frameGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
    }

    QWidget* box_;
    QWidget* owner_;
    QWidget* outline_;
};

// The box modal for its window alone; the button pressed (Cancel when its window went
// meanwhile, taking the box with it).
QMessageBox::StandardButton ask(QMessageBox::Icon icon, const std::string& caption,
                                const std::string& message, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton preferred = QMessageBox::NoButton) {
    QWidget* window = QtPrompts::owner();
    QPointer<QMessageBox> box =
        new QMessageBox(icon, text(caption), text(message), buttons, window);
    if (preferred != QMessageBox::NoButton) box->setDefaultButton(preferred);
    box->setWindowModality(Qt::WindowModal);
    new BoxOnOwner(box, window);
    const int pressed = box->exec();
    if (!box) return QMessageBox::Cancel;
    delete box;
    return static_cast<QMessageBox::StandardButton>(pressed);
}

}  // namespace

QWidget* QtPrompts::owner() {
    if (QWidget* modal = QApplication::activeModalWidget(); mayOwn(modal)) return modal;
    if (QWidget* active = QApplication::activeWindow(); mayOwn(active)) return active;
    // No window has the focus (the one that had it closed, no window manager gave it on):
    // the main window.
    const QString main = controlName(res::kDlgMain);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == main && w->isVisible()) return w;
    return nullptr;
}

bool QtPrompts::askYesNo(const std::string& question, const std::string& caption) {
    return ask(QMessageBox::Warning, caption, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool QtPrompts::askOkCancel(const std::string& question, const std::string& caption) {
    return ask(QMessageBox::Warning, caption, question, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtPrompts::showMessage(const std::string& message, const std::string& caption,
                            PromptIcon icon) {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
        case PromptIcon::None:
            qicon = QMessageBox::NoIcon;
            break;
        case PromptIcon::Error:
            qicon = QMessageBox::Critical;
            break;
        case PromptIcon::Warning:
            qicon = QMessageBox::Warning;
            break;
        case PromptIcon::Information:
            qicon = QMessageBox::Information;
            break;
    }
    ask(qicon, caption, message, QMessageBox::Ok);
}

std::optional<std::string> QtPrompts::chooseOpenFile(const FileDialogRequest& request) {
    // Qt separates the patterns of one filter with blanks ("*.kvc;*.kvf" would match nothing).
    const QString patterns = text(request.pattern).replace(';', ' ');
    const QString filter = text(request.filterName) + " (" + patterns + ")";
    const QString chosen =
        QFileDialog::getOpenFileName(owner(), QString(), text(request.initialFolder), filter);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

// The plain form: no suggested name, and the dialog asks before an existing file is chosen for
// overwriting.
std::optional<std::string> QtPrompts::chooseSaveFile(const FileDialogRequest& request) {
    return chooseSaveFileAs(request, {}, true);
}

std::optional<std::string> QtPrompts::chooseSaveFileAs(const FileDialogRequest& request,
                                                       const std::string& initialName,
                                                       bool confirmOverwrite) {
    // Its window may go while it is open, and the dialog with it.
    QPointer<QFileDialog> dialog =
        new QFileDialog(owner(), QString(), text(request.initialFolder),
                        text(request.filterName) + " (" + text(request.pattern) + ")");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(text(request.defaultExtension));
    if (!initialName.empty()) dialog->selectFile(text(initialName));
    if (!confirmOverwrite) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (!accepted || chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

std::optional<std::string> QtPrompts::chooseFolder(const std::string& title,
                                                   const std::string& initialFolder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(owner(), text(title), text(initialFolder));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace kv::shell
