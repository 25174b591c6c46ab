#include "prompter.h"

#include <QMessageBox>

namespace kv::shell {

int QtPrompter::messageBox(QWidget* owner, const QString& text, const QString& caption,
                           BoxIcon icon, BoxButtons buttons) {
    QMessageBox::Icon qicon = QMessageBox::Critical;
    switch (icon) {
    case BoxIcon::Error: qicon = QMessageBox::Critical; break;
    case BoxIcon::Warning: qicon = QMessageBox::Warning; break;
    case BoxIcon::Information: qicon = QMessageBox::Information; break;
    case BoxIcon::Question: qicon = QMessageBox::Question; break;
    }
    const auto standard = buttons == BoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                       : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(qicon, caption, text, standard, owner);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) return kAnswerYes;
    if (answer == QMessageBox::No) return kAnswerNo;
    return kAnswerOk;
}

}  // namespace kv::shell
