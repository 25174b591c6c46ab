// Exclusive use of a device between owners, and who holds a file open.
#include "device_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "open_files.h"
#include "test_support.h"

namespace kv::platform {
namespace {

using testing::Holder;
using testing::ScopedEnv;
using testing::TempDir;

TEST(OpenFiles, FindsTheOtherProcessHoldingAFileButNeverThisOne) {
    TempDir dir;
    const std::string file = dir.file("port");
    std::ofstream(file) << "x";
    // This process keeps the file open throughout the test, so the empty results show that its own
    // pid is left out.
    const int mine = ::open(file.c_str(), O_RDONLY);
    EXPECT_TRUE(otherProcessesHolding(file).empty());
    {
        // The holder is another process and has the file open only until the end of this block.
        Holder holder(file);
        EXPECT_EQ(otherProcessesHolding(file), std::vector<pid_t>{holder.pid()});
    }
    EXPECT_TRUE(otherProcessesHolding(file).empty());
    ::close(mine);
}

TEST(DeviceLocks, AnOwnerSharesItsLockAndAnotherOwnerIsToldWhoHoldsIt) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const std::string device = dir.file("kv.sock");  // no node: a lock file stands for it
    // Two DeviceLocks in one process stand for two programs, which is why the refusal below names
    // this process's own pid.
    DeviceLocks first, second;
    LockResult held = first.acquire(device);
    ASSERT_TRUE(held.lock);
    // The same owner re-opening the device (after a reset) is not locked out.
    EXPECT_EQ(first.acquire(device).lock, held.lock);

    const LockResult refused = second.acquire(device);
    EXPECT_FALSE(refused.lock);
    EXPECT_EQ(refused.error,
              device + " is in use by another program (pid " + std::to_string(getpid()) + ")");
    EXPECT_TRUE(std::filesystem::exists(device + ".lock"));

    // The lock lasts as long as a handle to it exists. Once this one is dropped, the other owner
    // can take it, and the first is then refused in turn.
    held = {};  // the last handle closed
    const LockResult taken = second.acquire(device);
    EXPECT_TRUE(taken.lock);
    EXPECT_FALSE(first.acquire(device).lock);
}

TEST(DeviceLocks, AFolderThatTakesNoLockFileLeavesItToTheRuntimeFolder) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    // Both owners have to fall back to the same file in the runtime folder, or the second would
    // not be refused.
    const std::string device = "/proc/kv-simulated.sock";  // no file can be made there
    DeviceLocks first, second;
    const LockResult held = first.acquire(device);
    ASSERT_TRUE(held.lock);
    EXPECT_FALSE(second.acquire(device).lock);
    // Searching from position 0 only makes this a prefix test, so the part of the name after the
    // last dash is left open.
    EXPECT_EQ(runtimeLockFile(device).rfind(runtime.path() + "/kv-device-kv-simulated.sock-", 0),
              0u);
    EXPECT_TRUE(std::filesystem::exists(runtimeLockFile(device)));
}

TEST(DeviceLocks, ADeviceNodeIsLockedItself) {
    DeviceLocks first, second;
    // The handle has to stay alive until the second attempt, since dropping it would release the
    // node.
    const LockResult held = first.acquire("/dev/null");
    ASSERT_TRUE(held.lock);
    const LockResult refused = second.acquire("/dev/null");
    EXPECT_FALSE(refused.lock);
    EXPECT_EQ(refused.error.rfind("/dev/null is in use by another program", 0), 0u)
        << refused.error;
}

}  // namespace
}  // namespace kv::platform
