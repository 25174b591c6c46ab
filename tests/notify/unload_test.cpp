// No notification thread outlives the unloading of the library.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "binding/entry_points.h"
#include "kvsim_process.h"

namespace {

// Linux lists one directory per thread in /proc/self/task; the names "." and ".." are skipped. If
// the directory cannot be opened the count is 0.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A shared library that is still loaded appears by its file name in the process's memory map.
bool libraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libKV_Standard.so") != std::string::npos) return true;
    return false;
}

int onTouch(int, uint16_t, uint16_t, KVHandle) {
    return 1;
}

TEST(Unload, EveryReaderEndsWithTheLibrary) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess hid, serial;
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(hid.startSocket("hid", socket));
    const std::string pty = serial.startSerial();
    ASSERT_FALSE(pty.empty());
    setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
    setenv("KV_SERIAL_PORTS", pty.c_str(), 1);

    // Taken before the library loads, so the equality at the end covers just the threads that came
    // after this point.
    const int before = threadCount();
    {
        kv::binding::BoundLibrary library;
        ASSERT_TRUE(library.load(std::getenv("KV_LIBRARY"))) << library.error();
        const auto& kv = library.api();
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        int port = 0;
        ASSERT_EQ(kv.FindHidDevice(&h, model, &port), 1);
        // Turns the digits at the end of the path into the port number: for "/dev/pts/7" the last
        // non-digit is the slash at index 8, so atoi reads from index 9 and gives 7.
        ASSERT_EQ(kv.FindRSDevice(std::atoi(pty.c_str() + pty.find_last_not_of("0123456789") + 1),
                                  38400, &h, model),
                  1);
        ASSERT_EQ(kv.RegisterTouchNotifyEx(onTouch), 1);
        ASSERT_EQ(kv.CreateComPortTouchNotify(), 1);
        // The threads start on their own time; without the pause the count could be taken too
        // early.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_GE(threadCount(), before + 3);  // the watch, its HID reader, the serial reader
        // Unloaded with both devices open and the callback still registered, so the unloading
        // itself has to end the threads.
        library.unload();
    }
    EXPECT_FALSE(libraryMapped());
    EXPECT_EQ(threadCount(), before);
    unsetenv("KV_VIRTUAL_DEVICES");
    setenv("KV_SERIAL_PORTS", "", 1);
}

}  // namespace
