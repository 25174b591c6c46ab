#include "about_page.h"

#include <QLabel>
#include <QPushButton>

#include "resources/resource_ids.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {

CKVAboutDlg::CKVAboutDlg(ShellContext& context, QWidget* parent)
    : CKVChdParentDlg(context, res::kDlgAbout, parent) {}

void CKVAboutDlg::pageInit() {
    if (auto* version = control<QLabel>(this, res::kIdAppVersion))
        version->setText(QStringLiteral("%1.%2.%3")
                             .arg(res::kAppVersionMajor)
                             .arg(res::kAppVersionMinor)
                             .arg(res::kAppVersionPatch));
    if (auto* button = control<QPushButton>(this, res::kIdOpenFolder))
        connect(button, &QPushButton::clicked, this, &CKVAboutDlg::openDataFolder);
}

void CKVAboutDlg::deviceCleared() {
    for (int id : {res::kIdF6Group, res::kIdF6Version})
        if (QWidget* w = control(this, id)) w->hide();
}

void CKVAboutDlg::openDataFolder() {
    // Always the default data folder, whatever the result folders are set to.
    const std::string folder = dataFolder(context().env);
    // Without a file manager nothing would show: the user gets the path instead.
    if (!context().env.openFolder(folder))
        context().prompts.showMessage(
            "The folder cannot be opened: no file manager is available.\n\nThe exported files "
            "are in:\n" +
                folder,
            "Open Default Export File Folder", PromptIcon::Information);
}

}  // namespace kv::shell
