#include "page_factory.h"

#include "about_page.h"
#include "debug_page.h"
#include "diag/diag_page.h"
#include "params/para_page.h"
#include "process_page.h"
#include "resources/resource_ids.h"
#include "update_page.h"

namespace kv::shell {

std::array<CKVChdParentDlg*, 6> PageSet::all() const {
    return {diagnostic, parameters, fieldUpdate, debug, processList, information};
}

CKVChdParentDlg* PageSet::at(int index) const {
    return index >= 0 && index < 6 ? all()[static_cast<size_t>(index)] : nullptr;
}

PageSet createPages(ShellContext& context, QWidget* parent) {
    // Pages without controls of their own yet are empty pages of their kind; each takes
    // part in every operation of the main window.
    PageSet pages;
    pages.diagnostic = new CKVDiagDlg(context, parent);
    pages.parameters = new CKVParaDlg(context, parent);
    pages.fieldUpdate = new CKVUpdateDlg(context, parent);
    pages.debug = new CKVDebugDlg(context, parent);
    pages.processList = new CKVProcDlg(context, parent);
    pages.information = new CKVAboutDlg(context, parent);
    return pages;
}

}  // namespace kv::shell
