/*
 * Counts one batch's results on a worker thread and shows them in a label. refresh() starts a read
 * or, while one runs, only notes the batch in next_; the worker posts its answer to the label's
 * thread, where readDone() shows it and starts the noted read. The label's thread alone touches
 * reading_ and next_, and only the one running read uses store_, so no lock is needed.
 */
#include "batch_yield_view.h"

#include <QMetaObject>

#include "results/summary.h"

namespace kv::shell {

QString yieldText(const std::string& batch, const results::Yield& y) {
    return QString("Batch %1\nUnits %2\nPassed %3\nFailed %4")
        .arg(QString::fromStdString(batch.empty() ? "(none)" : batch))
        .arg(y.units)
        .arg(y.finalPassed)
        .arg(y.units - y.finalPassed);
}

BatchYieldView::BatchYieldView(QWidget* parent, std::string storeLocation)
    : QLabel(parent), location_(std::move(storeLocation)) {
    setObjectName("batchYield");
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// A read under way ends before the label goes: its answer is then dropped with the label.
BatchYieldView::~BatchYieldView() {
    if (reader_.joinable()) reader_.join();
}

void BatchYieldView::refresh(const std::string& batch) {
    if (reading_) {
        // Replaces a batch already waiting: if B and then C are asked for while A is read, only C
        // follows.
        next_ = batch;
        return;
    }
    startRead(batch);
}

void BatchYieldView::startRead(const std::string& batch) {
    if (reader_.joinable()) reader_.join();  // the last read has sent its answer already
    reading_ = true;
    reader_ = std::thread([this, batch] {
        std::string error;
        // Kept for later reads; while it is still null, the next read tries to open it again.
        if (!store_) store_ = results::openStore(location_, error);
        results::Filter filter;
        filter.batch = batch;
        std::vector<results::UnitRow> rows;
        QString text, tip;
        if (store_ && store_->rows(filter, rows, error)) {
            text = yieldText(batch, results::yieldOf(rows));
            tip = QString::fromStdString(store_->name());
        } else {
            text = QString("Batch %1\n(no store)").arg(QString::fromStdString(batch));
            tip = QString::fromStdString(error);
        }
        QMetaObject::invokeMethod(
            this, [this, text, tip] { readDone(text, tip); }, Qt::QueuedConnection);
    });
}

void BatchYieldView::readDone(const QString& text, const QString& tip) {
    setText(text);
    setToolTip(tip);
    reading_ = false;
    if (next_) {
        const std::string batch = *next_;
        next_.reset();
        startRead(batch);
    }
}

}  // namespace kv::shell
