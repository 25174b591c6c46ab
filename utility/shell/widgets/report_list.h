// A report-style list with one titled column ("Message", "State"): the title above the rows,
// and every row's text wrapped to the list's width, so that none is cut behind a scroll bar.
#pragma once

#include <QListWidget>

class QHeaderView;

namespace kv::shell {

class ReportList final : public QListWidget {
  public:
    ReportList(const QString& title, QWidget* parent = nullptr);
    QHeaderView* header() const { return header_; }
    QString title() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QHeaderView* header_;
};

}  // namespace kv::shell
