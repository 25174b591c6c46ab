// The six pages of the main window, by page index.
#pragma once

#include <array>

#include "page_base.h"

namespace kv::shell {

class CKVAboutDlg;

struct PageSet {
    DiagnosticPage* diagnostic = nullptr;
    ParametersPage* parameters = nullptr;
    FieldUpdatePage* fieldUpdate = nullptr;
    CKVChdParentDlg* debug = nullptr;
    ProcessListPage* processList = nullptr;
    CKVAboutDlg* information = nullptr;

    std::array<CKVChdParentDlg*, 6> all() const;
    CKVChdParentDlg* at(int index) const;
};

// Creates the six pages in index order as children of parent (not yet initialised).
PageSet createPages(ShellContext& context, QWidget* parent);

}  // namespace kv::shell
