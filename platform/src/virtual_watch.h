// Arrival and removal of the virtual devices' sockets, watched with inotify on their folders.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "notice.h"
#include "virtual_protocol.h"

namespace kv::platform {

class VirtualWatch {
  public:
    // Takes the current state silently: only later changes become notices.
    explicit VirtualWatch(const std::vector<std::string>& socketPaths);
    ~VirtualWatch();
    VirtualWatch(const VirtualWatch&) = delete;
    VirtualWatch& operator=(const VirtualWatch&) = delete;

    int fd() const { return inotify_; }
    // How long the notice thread may sleep: a folder that cannot be watched yet or a socket
    // whose server does not answer yet is looked at again after 100 ms.
    int pollTimeoutMs() const;
    // The inotify descriptor became readable.
    std::vector<PendingNotice> handleEvents();
    // The poll time-out passed.
    std::vector<PendingNotice> tick();

  private:
    struct Entry {
        std::string path;
        std::string folder;
        std::string name;
        bool announced = false;  // present and its hello known
        bool waiting = false;    // the file is there but its server did not answer yet
        vdev::Hello hello;
    };

    void watchFolders();
    void refresh(bool announce, std::vector<PendingNotice>& out);
    static PendingNotice noticeFor(const Entry& entry, int event);

    int inotify_ = -1;
    std::vector<Entry> entries_;
    std::map<int, std::string> watches_;  // watch descriptor -> folder
    std::set<std::string> unwatched_;
};

}  // namespace kv::platform
