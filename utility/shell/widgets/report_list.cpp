#include "report_list.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace kv::shell {
namespace {

// Rows as wide as the list, as high as their wrapped text.
class WrappingRows final : public QStyledItemDelegate {
  public:
    explicit WrappingRows(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        o.rect.setWidth(list_->viewport()->width());
        o.features |= QStyleOptionViewItem::WrapText;
        return {o.rect.width(), QStyledItemDelegate::sizeHint(o, index).height()};
    }

  private:
    QListWidget* list_;
};

}  // namespace

ReportList::ReportList(const QString& title, QWidget* parent)
    : QListWidget(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
    auto* columns = new QStandardItemModel(0, 1, this);
    columns->setHeaderData(0, Qt::Horizontal, title);
    header_->setModel(columns);
    header_->setStretchLastSection(true);
    header_->setSectionsClickable(false);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setViewportMargins(0, header_->sizeHint().height(), 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setResizeMode(QListView::Adjust);
    setItemDelegate(new WrappingRows(this));
}

QString ReportList::title() const {
    return header_->model()->headerData(0, Qt::Horizontal).toString();
}

void ReportList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    const QRect rows = viewport()->geometry();
    header_->setGeometry(rows.left(), rows.top() - header_->sizeHint().height(), rows.width(),
                         header_->sizeHint().height());
}

}  // namespace kv::shell
