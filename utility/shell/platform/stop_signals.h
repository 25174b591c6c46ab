// SIGTERM and SIGINT (a logout, a shutdown, a service stop, Ctrl-C in a terminal) as a
// request to close the program's window: the signal handler only writes a byte into a pipe,
// and the user-interface thread reads it and calls the handler it was given.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kv::shell {

class StopSignals final : public QObject {
  public:
    // Only one at a time; the signals' earlier dispositions come back when it goes.
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void readPipe();
    std::function<void()> onStop_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kv::shell
