#include "batch_yield_view.h"

#include "results/summary.h"

namespace kv::shell {

QString yieldText(const std::string& batch, const results::Yield& y) {
    return QString("Batch %1\nUnits %2\nPassed %3\nFailed %4")
        .arg(QString::fromStdString(batch.empty() ? "(none)" : batch))
        .arg(y.units)
        .arg(y.finalPassed)
        .arg(y.units - y.finalPassed);
}

BatchYieldView::BatchYieldView(QWidget* parent) : QLabel(parent) {
    setObjectName("batchYield");
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void BatchYieldView::refresh(results::ResultStore& store, const std::string& batch) {
    results::Filter filter;
    filter.batch = batch;
    std::vector<results::UnitRow> rows;
    std::string error;
    if (!store.rows(filter, rows, error)) {
        setText(QString("Batch %1\n(no store)").arg(QString::fromStdString(batch)));
        setToolTip(QString::fromStdString(error));
        return;
    }
    setText(yieldText(batch, results::yieldOf(rows)));
    setToolTip(QString::fromStdString(store.name()));
}

}  // namespace kv::shell
