// Page 5, Information: the application version and a button that opens the data folder.
#pragma once

#include "page_base.h"

namespace kv::shell {

class CKVAboutDlg final : public CKVChdParentDlg {
public:
    CKVAboutDlg(ShellContext& context, QWidget* parent);

    void pageInit() override;
    void deviceCleared() override;

    // What button 420 does: shows the data folder in the file browser.
    void openDataFolder();
};

}  // namespace kv::shell
