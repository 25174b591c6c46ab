// The notification-area icon with its tip, balloon and menu. The icon appears only when the
// desktop announces its notification area ("TaskbarCreated"); the menu's choices and the
// icon's mouse messages go to the main window.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/message_sink.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kv::shell {

// The mouse message of an activation of the icon: the left and right buttons and a double
// click; nothing for the middle button.
std::optional<LParam> trayMouseMessage(int activationReason);

class TrayIcon final : public QObject {
  public:
    // Mouse messages of the icon go to sink as kMsgTray; chosen menu items to onCommand.
    TrayIcon(MessageSink& sink, std::function<void(int id)> onCommand, QObject* parent = nullptr);
    ~TrayIcon() override;

    void add();
    void remove();
    bool added() const { return added_; }

    void setTip(const QString& tip) { tip_ = tip.left(127); }
    void setBalloon(const QString& balloon) { balloon_ = balloon.left(255); }
    void setIcon(int iconId) { iconId_ = iconId; }
    // Applies tip, balloon and icon to the icon on show.
    void modify();
    // Tip "Korvanta QTXUtility", no balloon, icon 250.
    void resetTexts();

    const QString& tip() const { return tip_; }
    const QString& balloon() const { return balloon_; }
    int iconId() const { return iconId_; }

    QMenu* menu() const { return menu_.get(); }
    QAction* action(int id) const;
    // Items 571 to 573 (reset, log, notification) and the notification check mark.
    void setDeviceItemsEnabled(bool enabled);
    void setNotificationChecked(bool checked);
    void popupMenu(const QPoint& at);
    void destroyMenu();

  private:
    MessageSink& sink_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    bool added_ = false;
    QString tip_, balloon_;
    int iconId_ = 0;
};

}  // namespace kv::shell
