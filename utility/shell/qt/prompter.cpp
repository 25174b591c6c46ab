/*
 * Shows a modal message box through Qt and translates both ways: the program's icon and button
 * choices into Qt's, and the pressed button into one of the kAnswer numbers. The call returns only
 * after the box is closed.
 */
#include "prompter.h"

#include <QMessageBox>

namespace kv::shell {

int QtPrompter::messageBox(QWidget* owner, const QString& text, const QString& caption,
                           BoxIcon icon, BoxButtons buttons) {
    QMessageBox::Icon qicon = QMessageBox::Critical;
    switch (icon) {
        case BoxIcon::Error:
            qicon = QMessageBox::Critical;
            break;
        case BoxIcon::Warning:
            qicon = QMessageBox::Warning;
            break;
        case BoxIcon::Information:
            qicon = QMessageBox::Information;
            break;
        case BoxIcon::Question:
            qicon = QMessageBox::Question;
            break;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == BoxButtons::YesNo) standard = QMessageBox::Yes | QMessageBox::No;
    if (buttons == BoxButtons::OkCancel) standard = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(qicon, caption, text, standard, owner);
    // Pressing Enter straight away then cancels, so going ahead takes a deliberate choice.
    if (buttons == BoxButtons::OkCancel) box.setDefaultButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return kAnswerYes;
        case QMessageBox::No:
            return kAnswerNo;
        case QMessageBox::Cancel:
            return kAnswerCancel;
        // Covers the OK button. Closing a box that has only OK also ends here, while closing a
        // Yes/No box counts as No, because Qt takes that button for Escape.
        default:
            return kAnswerOk;
    }
}

}  // namespace kv::shell
