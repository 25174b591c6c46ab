/*
 * Fills a batch record from a small form. The constructor stamps the times at once and shows model
 * and date as disabled fields; accept() copies the batch fields back, so Cancel changes nothing
 * but the times. The record is held by reference and must outlive the dialog.
 */
#include "log_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "diag_shared.h"
#include "resources/diag_ids.h"

namespace kv::shell {

CLogDlg::CLogDlg(diag::BatchRecord& batch, const std::string& model,
                 const std::string& currentBatch, int dpiX, QWidget* parent)
    : QDialog(parent), batch_(batch) {
    buildDialog(this, res::kDlgLog, DialogUnits::forDpi(dpiX));
    setObjectName(QStringLiteral("dialog%1").arg(res::kDlgLog));
    opened_ = diag::localTimeNow();
    // Has to come before the date field is filled, which shows the logTime set here.
    diag::stampBatchTimes(batch_, opened_);
    auto* modelEdit = requireControl<QLineEdit>(this, res::kIdLogModel);
    modelEdit->setText(QString::fromStdString(model));
    modelEdit->setReadOnly(true);
    modelEdit->setEnabled(false);
    batch1_ = requireControl<QLineEdit>(this, res::kIdLogBatch1);
    batch2_ = requireControl<QLineEdit>(this, res::kIdLogBatch2);
    batch2_->setEnabled(false);
    auto* date = requireControl<QLineEdit>(this, res::kIdLogDate);
    date->setText(QString::fromStdString(batch_.logTime));
    date->setEnabled(false);
    batch1_->setText(QString::fromStdString(currentBatch));
    auto* ok = requireControl<QPushButton>(this, res::kIdLogOk);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CLogDlg::accept);
    connect(requireControl<QPushButton>(this, res::kIdLogCancel), &QPushButton::clicked, this,
            &CLogDlg::reject);
    batch1_->setFocus();
}

void CLogDlg::accept() {
    // Without batch number 1 the dialog stays open and the record keeps its old numbers.
    if (batch1_->text().isEmpty()) {
        batch1_->setFocus();
        return;
    }
    batch_.batch1 = batch1_->text().toStdString();
    batch_.batch2 = batch2_->text().toStdString();
    QDialog::accept();
}

void CLogDlg::keyPressEvent(QKeyEvent* event) {
    // Escape closes the dialog when it is let go, not when it is pressed.
    if (event->key() == Qt::Key_Escape) {
        // Stops the press from reaching QDialog, which would reject at once.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLogDlg::keyReleaseEvent(QKeyEvent* event) {
    // Releases made by auto-repeat do not count, so a held key closes nothing.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace kv::shell
