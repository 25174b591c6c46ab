/*
 * Puts questions, messages and file choices to the user in modal Qt dialogs without a parent
 * window. Each call blocks until the dialog closes, then turns Qt's result into a bool or a
 * standard string. In the choosers a cancelled dialog gives no value, so callers need not test for
 * an empty path. Both save choosers end in chooseSaveFileAs.
 */
#include "qt_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kv::shell {
namespace {
// Reads the string as UTF-8, and toStdString in the choosers turns paths back into UTF-8.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

bool QtPrompts::askYesNo(const std::string& question, const std::string& caption) {
    QMessageBox box(QMessageBox::Warning, text(caption), text(question),
                    QMessageBox::Yes | QMessageBox::No);
    // Anything but the Yes button, closing the box included, counts as no.
    return box.exec() == QMessageBox::Yes;
}

bool QtPrompts::askOkCancel(const std::string& question, const std::string& caption) {
    QMessageBox box(QMessageBox::Warning, text(caption), text(question),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Enter on the untouched box gives Cancel and so false; only OK gives true.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void QtPrompts::showMessage(const std::string& message, const std::string& caption,
                            PromptIcon icon) {
    // Set beforehand so that a value outside the listed cases still shows the message, without an
    // icon.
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
    QMessageBox box(qicon, text(caption), text(message), QMessageBox::Ok);
    box.exec();
}

std::optional<std::string> QtPrompts::chooseOpenFile(const FileDialogRequest& request) {
    // Qt separates the patterns of one filter with blanks ("*.kvc;*.kvf" would match nothing).
    const QString patterns = text(request.pattern).replace(';', ' ');
    // Builds Qt's filter form: the name "Firmware" with "*.kvc;*.kvf" becomes "Firmware (*.kvc
    // *.kvf)".
    const QString filter = text(request.filterName) + " (" + patterns + ")";
    const QString chosen =
        QFileDialog::getOpenFileName(nullptr, QString(), text(request.initialFolder), filter);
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
    QFileDialog dialog(nullptr, QString(), text(request.initialFolder),
                       text(request.filterName) + " (" + text(request.pattern) + ")");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only if the typed name has no suffix: with "txt", "report" becomes "report.txt" and
    // "report.log" stays as it is.
    dialog.setDefaultSuffix(text(request.defaultExtension));
    if (!initialName.empty()) dialog.selectFile(text(initialName));
    // The name of an existing file is then returned without a question, so the caller has to
    // decide about overwriting.
    if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The list is tested too, so that front is not called on an empty one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtPrompts::chooseFolder(const std::string& title,
                                                   const std::string& initialFolder) {
    // Offers existing folders, so the result names a folder that was there when it was chosen.
    const QString chosen =
        QFileDialog::getExistingDirectory(nullptr, text(title), text(initialFolder));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace kv::shell
