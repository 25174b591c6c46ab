// The tool family's single-instance mutex and window lookup by title: a lock file in
// $XDG_RUNTIME_DIR stands for the named mutex, and a local socket named after the mutex
// reaches the running instance's main window. Other titles are looked up as sockets of
// their own name; no sibling program serves one here, so they are never found.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/message_sink.h"

namespace kv::shell {

inline constexpr const char* kMutexName = "Korvanta QTX Application Mutex";
inline constexpr const char* kMainWindowTitle = "Korvanta QTXUtility";
inline constexpr const char* kSettingsProgramTitle = "Korvanta QTXMSet";
inline constexpr const char* kResidentActiveTitle = "Korvanta QTX Resident Application Active";
inline constexpr const char* kResidentWindowTitle = "Korvanta QTX Resident Application Window";

class InstanceChannel : public QObject {
public:
    explicit InstanceChannel(QString runtimeFolder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Creates the mutex; false when it already existed (another instance holds it).
    bool createMutex();
    void releaseMutex();

    // Window lookup by title in other processes.
    bool windowExists(const QString& title);
    // Sends a message to that window and waits for it to be handled.
    bool sendMessage(const QString& title, unsigned msg, WParam wParam, LParam lParam);
    // Restores that window and brings it to the foreground.
    bool bringToFront(const QString& title);

    // Serves this process's main window under its title.
    using Restore = std::function<void()>;
    bool serve(const QString& title, MessageSink* sink, Restore restore);
    void stopServing();

    QString socketPath(const QString& title) const;

private:
    QString request(const QString& title, const QString& line);
    void onConnection();

    QString runtimeFolder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    QString servedTitle_;
    MessageSink* sink_ = nullptr;
    Restore restore_;
};

}  // namespace kv::shell
