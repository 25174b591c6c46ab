/*
 * Keeps the tray icon's tip, balloon and picture as stored values and copies them to the desktop's
 * icon on request. The constructor builds the menu from its template and reports a chosen entry by
 * id through a callback, while clicks on the icon travel as mouse messages to the sink. Changed
 * texts take effect only when add() or modify() runs, and modify() does nothing before add().
 * Without a system tray no icon is created, yet the stored values and the menu still work.
 */
#include "tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "resources/dialog_templates.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {
namespace {
constexpr const char* kInitialTip = "Korvanta QTXUtility";
constexpr const char* kBalloonTitle = "QTXUtility";
}  // namespace

// An empty result means the activation is not reported, so add() sends no message for it.
std::optional<LParam> trayMouseMessage(int activationReason) {
    switch (activationReason) {
        case QSystemTrayIcon::Trigger:
            return kMouseLeftUp;
        case QSystemTrayIcon::Context:
            return kMouseRightUp;
        case QSystemTrayIcon::DoubleClick:
            return kMouseLeftDoubleClick;
        default:  // the middle button, and what the desktop cannot name
            return std::nullopt;
    }
}

TrayIcon::TrayIcon(MessageSink& sink, std::function<void(int)> onCommand, QObject* parent)
    : QObject(parent), sink_(sink), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(controlName(res::kMenuTray));
    if (const res::MenuTemplate* m = res::findMenu(res::kMenuTray)) {
        for (const res::MenuItem& item : m->items) {
            QString text = QString::fromUtf8(item.text);
            // The template text holds a printf-style placeholder; version numbers 2, 0 and 1 would
            // turn it into "2.0.1".
            if (item.id == res::kIdTrayVersion)
                text = text.replace("%d.%d.%d", QStringLiteral("%1.%2.%3")
                                                    .arg(res::kAppVersionMajor)
                                                    .arg(res::kAppVersionMinor)
                                                    .arg(res::kAppVersionPatch));
            QAction* a = menu_->addAction(text);
            // The object name is the key by which action() finds the entry later.
            a->setObjectName(controlName(item.id));
            const int id = item.id;
            connect(a, &QAction::triggered, this, [onCommand, id] { onCommand(id); });
        }
    }
    action(res::kIdTrayNotification)->setCheckable(true);
    action(res::kIdTrayVersion)->setEnabled(false);
    setDeviceItemsEnabled(false);
    resetTexts();
}

TrayIcon::~TrayIcon() {
    remove();
}

// Gives null for an unknown id and after destroyMenu(), which is why the setters below test the
// result.
QAction* TrayIcon::action(int id) const {
    return menu_ ? menu_->findChild<QAction*>(controlName(id)) : nullptr;
}

// Can be called again: the icon object is created once, and if no tray was available before, a
// later call tries anew.
void TrayIcon::add() {
    added_ = true;
    if (!icon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) {
                    if (const auto mouse = trayMouseMessage(r))
                        sink_.sendMessage(kMsgTray, kTrayIconId, *mouse);
                });
    }
    if (icon_) {
        icon_->setIcon(res::icon(iconId_));
        icon_->setToolTip(tip_);
        icon_->show();
    }
}

// Hides the icon but keeps the object, so add() can show it again.
void TrayIcon::remove() {
    added_ = false;
    if (icon_) icon_->hide();
}

void TrayIcon::modify() {
    if (!added_ || !icon_) return;
    icon_->setIcon(res::icon(iconId_));
    icon_->setToolTip(tip_);
    // The balloon text is not used up by showing it: each modify() shows it again until it is
    // cleared.
    if (!balloon_.isEmpty())
        icon_->showMessage(kBalloonTitle, balloon_, QSystemTrayIcon::Information);
}

void TrayIcon::resetTexts() {
    tip_ = kInitialTip;
    balloon_.clear();
    iconId_ = res::kIconSmall;
}

void TrayIcon::setDeviceItemsEnabled(bool enabled) {
    for (int id : {res::kIdTrayResetPanel, res::kIdTrayLogInfo, res::kIdTrayNotification})
        if (QAction* a = action(id)) a->setEnabled(enabled);
}

void TrayIcon::setNotificationChecked(bool checked) {
    if (QAction* a = action(res::kIdTrayNotification)) a->setChecked(checked);
}

void TrayIcon::popupMenu(const QPoint& at) {
    if (menu_) menu_->popup(at);
}

// The actions belong to the menu and go with it; later calls to enable, check or pop up then do
// nothing.
void TrayIcon::destroyMenu() {
    menu_.reset();
}

}  // namespace kv::shell
