// The main window's layout: where the pages sit below the status rows, how tall the window
// is, and the fonts of the status texts.
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include "core/status_texts.h"
#include "main_window.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {
constexpr int kRowGapUnits = 1;
constexpr int kBottomMarginUnits = 3;
}  // namespace

void CQTXUtilityDlg::measureLayout() {
    const DialogUnits units = DialogUnits::forDpi(context_.env.screen().dpiX);
    const int gap = qRound(kRowGapUnits * units.y);
    firstRowTop_ = control(this, res::kIdMasterGroup)->geometry().bottom() + 1 + gap;
    slaveRowTop_ = control(this, res::kIdSlaveGroup1)->geometry().bottom() + 1 + gap;
    bottomMargin_ = qRound(kBottomMarginUnits * units.y);
    // Text 308 has two rectangles: its whole template rectangle for two lines, and one line
    // centred in it.
    masterTwoLines_ = label(res::kIdMasterText)->geometry();
    const int line = QFontMetrics(QFont("Tahoma", 9)).height() + 2;
    masterOneLine_ = QRect(masterTwoLines_.left(), masterTwoLines_.center().y() - line / 2,
                           masterTwoLines_.width(), line);
}

void CQTXUtilityDlg::placePages(bool slaveRow) {
    const int top = pageTop(slaveRow);
    for (CKVChdParentDlg* page : pages_.all())
        if (page) page->move(0, top);
    resize(width(), top + pageHeight_ + bottomMargin_);
}

void CQTXUtilityDlg::setStatusText(int id, const std::string& text) {
    QLabel* l = label(id);
    if (!l) return;
    l->setFont(fitsLargeStatusFont(text) ? font9_ : font8_);
    l->setText(QString::fromStdString(text));
}

}  // namespace kv::shell
