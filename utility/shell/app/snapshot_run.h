// A run that only takes pictures: with KV_SNAPSHOTS set in the environment, the program
// shows each usable page once, saves a picture of the main window per page into the data
// folder ("Screenshots"), prints where, and closes through its exit path.
#pragma once

#include <QObject>
#include <QStringList>

#include "context.h"

namespace kv::shell {

class CQTXUtilityDlg;

class SnapshotRun final : public QObject {
  public:
    SnapshotRun(CQTXUtilityDlg& dialog, ShellContext& context);
    static bool requested();
    // Saves a picture of the window as it is on screen now; returns its path (empty on
    // failure).
    static QString save(QWidget& window, const QString& path);

  private:
    void takeAll();
    void takeParameterTabs(const QString& folder);
    CQTXUtilityDlg& dialog_;
    ShellContext& context_;
};

}  // namespace kv::shell
