/*
 * Gives every page its message sink and timer set, which forward to the virtual onMessage() and
 * onTimer(). Construction creates no controls; initialise() must run before they are used.
 */
#include "page_base.h"

#include <QKeyEvent>

#include "qt/window_sink.h"
#include "resources/resource_ids.h"
#include "widgets/button_font.h"
#include "widgets/dialog_builder.h"
#include "widgets/dialog_keys.h"

namespace kv::shell {

CKVChdParentDlg::CKVChdParentDlg(ShellContext& context, int templateId, QWidget* parent)
    : QDialog(parent), context_(context), templateId_(templateId) {
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("page%1").arg(templateId));
    sink_ = std::make_unique<WindowSink>(
        [this](unsigned msg, WParam w, LParam l) { return onMessage(msg, w, l); });
    timers_ = context.timers.createSet([this](int id) { onTimer(id); });
}

CKVChdParentDlg::~CKVChdParentDlg() = default;

// Kept out of the constructor, where a virtual call would not reach the derived page's pageInit().
void CKVChdParentDlg::initialise() {
    buildDialog(this, templateId_, DialogUnits::forDpi(context_.env.screen().dpiX), context_.hints);
    pageInit();
}

void CKVChdParentDlg::applyButtonFont(int countOrId, bool single) {
    const QFont font = buttonFont(context_.env.screen().dpiX);
    if (single) {
        if (QWidget* w = control(this, countOrId)) w->setFont(font);
        return;
    }
    // Here countOrId is a count: 3 covers ids 420 to 422, and missing controls are skipped.
    for (int i = 0; i < countOrId; ++i)
        if (QWidget* w = control(this, res::kIdFirstLargeButton + i)) w->setFont(font);
}

MessageSink& CKVChdParentDlg::sink() {
    return *sink_;
}

void CKVChdParentDlg::keyPressEvent(QKeyEvent* event) {
    // Accepting the key keeps it from QDialog's own Enter and Escape handling.
    if (isDialogKey(event))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

}  // namespace kv::shell
