// A small server for the virtual device socket protocol, run inside the tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::platform::testing {

class FakeDeviceServer {
  public:
    FakeDeviceServer(std::string socketPath, std::string hello);
    ~FakeDeviceServer();

    // Listens on the socket (creating the file) / closes everything and removes the file.
    bool start();
    void stop();

    // Sends one input report to every subscribed connection.
    void pushInput(const std::vector<uint8_t>& report);
    bool waitForSubscribers(size_t count, int timeoutMs);
    // From now on every request is answered with a frame of an unknown type.
    void answerGarbage() { garbage_ = true; }

    std::vector<std::vector<uint8_t>> outputs();
    const std::string& path() const { return path_; }

  private:
    void acceptLoop();
    void serve(int fd);
    bool handle(int fd, uint8_t type, const std::vector<uint8_t>& payload);

    const std::string path_;
    const std::string hello_;
    int listenFd_ = -1;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> connections_;
    std::vector<std::thread> connectionThreads_;
    std::vector<int> subscribers_;
    std::map<uint8_t, std::vector<uint8_t>> features_;
    std::vector<std::vector<uint8_t>> outputs_;
    bool garbage_ = false;
};

// Request answers of the fake driver: the code (little-endian) followed by the input, cut or
// padded with 0xEE to the requested length.
std::vector<uint8_t> fakeDriverAnswer(uint32_t code, const std::vector<uint8_t>& input,
                                      size_t length);

}  // namespace kv::platform::testing
