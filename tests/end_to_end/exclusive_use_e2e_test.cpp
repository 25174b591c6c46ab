// One program at a time on a controller: a second program (qtx or the library in this test)
// is refused with the holder's pid, never served interleaved exchanges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim_process.h"
#include "run_command.h"

namespace {

// Sets two users against each other on one simulated controller: qtx as a child process, and the
// library linked into this test, whose lock therefore carries the test's own pid. Whoever comes
// second has to be refused with the holder's pid and served once the holder lets go. The fixture
// runs its tests over HID and over the driver; in both, the socket has to be named in the
// environment before the library's backend is made. The last tests let the simulator itself refuse
// to open, and check that the listing still succeeds and gives each controller its own state.
std::string slurp(const std::string& path) {
    // A file that does not exist yet reads as an empty string, so a caller can poll for text that
    // is still to come.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Transport {
    const char* name;
    const char* kind;  // kvsim --hid or --driver
};

class ExclusiveUse : public ::testing::TestWithParam<Transport> {
  protected:
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string env;

    void SetUp() override {
        const std::string socket = dir.file("device.sock");
        ASSERT_TRUE(sim.startSocket(GetParam().kind, socket));
        // Sets the variable for the library in this process; the string on the next line carries
        // the same socket to the qtx processes.
        setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
        env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;
        // Made after setenv(), so the new backend meets the socket of this test and not one from
        // an earlier test.
        kv::state().useBackend(kv::platform::makeSystemBackend());
    }
    void TearDown() override {
        // The library state and the environment belong to the process and outlive the fixture, so
        // both are cleared for the next test.
        kv::state().useBackend(nullptr);
        unsetenv("KV_VIRTUAL_DEVICES");
    }

    // Finds and opens the controller through the library linked into this test.
    KVHandle openHere() {
        KVHandle h = KV_NO_DEVICE;
        char model[20] = {};
        int port = 0;
        const bool found = std::string(GetParam().kind) == "hid"
                               ? FindHidDevice(&h, model, &port) == 1
                               : FindKVDevice(&h, model, &port) == 1;
        return found ? h : KV_NO_DEVICE;
    }
};

const std::string kCorrectShow = "Parameter version 1.20  groups 0x7FFF";

TEST_P(ExclusiveUse, QtxIsRefusedWhileThisProgramHoldsTheController) {
    const KVHandle h = openHere();
    ASSERT_NE(h, KV_NO_DEVICE);
    // Listed beside another controller, the held one is named on standard error.
    kvtest::KvsimProcess other;
    // This second controller is on HID for both transports, so the driver run lists one of each
    // kind. Since it can be opened, the listing has something to show besides the held one.
    ASSERT_TRUE(other.startSocket("hid", dir.file("other.sock")));
    const auto listed =
        kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("device.sock") + ":" +
                           dir.file("other.sock"),
                       "list");
    // One controller in use does not make the listing an error.
    EXPECT_EQ(listed.code, 0) << listed.out;
    EXPECT_NE(listed.out.find("other.sock"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("qtx: " + dir.file("device.sock") + " is in use by another program"),
              std::string::npos)
        << listed.out;
    // and listed with its state: the listing does not fail for it.
    const auto json =
        kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("device.sock") + ":" +
                           dir.file("other.sock"),
                       "list --json");
    EXPECT_EQ(json.code, 0) << json.out;
    // Model and location are empty because qtx could not open the controller to ask for them. The
    // pid is this test's own, as the library holding the lock runs in this process.
    EXPECT_NE(json.out.find("\"path\":\"" + dir.file("device.sock") +
                            "\",\"model\":\"\",\"location\":\"\",\"state\":\"in use by pid " +
                            std::to_string(getpid()) + "\"}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(
        json.out.find("other.sock\",\"model\":\"KV3500\",\"location\":\"1-1.4\",\"state\":\"ok\"}"),
        std::string::npos)
        << json.out;
    // Standard error is captured together with the output, and the note there names the same
    // socket. Cutting at the first bracket leaves only the array to count in.
    const std::string array = json.out.substr(json.out.find('['));  // after the stderr note
    // The first and the last occurrence are at the same place only if there is just one; that
    // there is one was checked above.
    EXPECT_EQ(array.find(dir.file("device.sock")), array.rfind(dir.file("device.sock")))
        << "listed once: " << array;

    const auto refused = kvtest::runQtx(env, "params show");
    // With no other controller to turn to, the refusal becomes the command's result: exit code 4.
    EXPECT_EQ(refused.code, 4) << refused.out;
    EXPECT_NE(refused.out.find("in use by another program (pid " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << refused.out;
    // A refused command must print no parameters at all, not even a first line.
    EXPECT_EQ(refused.out.find("Parameter version"), std::string::npos) << refused.out;

    // The holder's own exchanges are untouched, and once it lets go qtx is served.
    uint8_t command[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    // The exchange works after three attempts by qtx, so none of them has disturbed the open
    // handle.
    EXPECT_EQ(SendCmd(h, command, reply), 1);
    // Has to come before the next run, as the lock lasts as long as the handle is open.
    CloseDevice(h);
    const auto served = kvtest::runQtx(env, "params show");
    EXPECT_EQ(served.code, 0) << served.out;
    EXPECT_EQ(served.out.rfind(kCorrectShow, 0), 0u) << served.out;
}

TEST_P(ExclusiveUse, ThisProgramIsRefusedWhileQtxHoldsTheController) {
    // The holder's standard error goes to a file because runCommand() returns its output only at
    // the end, too late to know when the controller has been taken.
    const std::string said = dir.file("holder.err");
    // Runs beside the test, since runCommand() waits for the program. The shell prints its own pid
    // and is then replaced by exec, first with env and then with qtx, so the number printed is the
    // pid qtx holds the lock under. The single quotes leave $$ to the inner shell.
    auto running = std::async(std::launch::async, [&] {
        // Prints its pid, then holds the controller for two seconds.
        return kvtest::runCommand("sh -c 'echo $$; exec env " + env + " " +
                                  std::string(std::getenv("QTX")) + " touches --seconds 2 2>" +
                                  said + "'");
    });
    // Once qtx listens it has the controller: the library here is then refused.
    for (int i = 0; i < 200 && slurp(said).find("listening") == std::string::npos; ++i)
        usleep(10000);
    // The wait above gives up after 200 steps of 10 ms, two seconds. From here the library has to
    // try while qtx is still holding the controller.
    const KVHandle h = openHere();
    char text[256] = {};
    // A failed open leaves no handle to ask about, so the reason is asked for with KV_NO_DEVICE,
    // and before another find could replace it.
    const bool told = GetDeviceError(KV_NO_DEVICE, text, sizeof text) == 1;
    const std::string reason = text;
    // Waits for qtx to end, before the first fatal check: the pid is known only then, and the
    // attempt after it needs the controller released.
    const kvtest::CommandResult holder = running.get();
    EXPECT_EQ(h, KV_NO_DEVICE);
    ASSERT_TRUE(told) << holder.out << slurp(said);
    // The first line of the output is the pid echoed by the shell.
    const std::string pid = holder.out.substr(0, holder.out.find('\n'));
    EXPECT_NE(reason.find("in use by another program (pid " + pid + ")"), std::string::npos)
        << reason;
    EXPECT_EQ(holder.code, 0) << holder.out;
    // qtx has ended: the controller is free again.
    const KVHandle after = openHere();
    EXPECT_NE(after, KV_NO_DEVICE);
    if (after != KV_NO_DEVICE) CloseDevice(after);
}

TEST_P(ExclusiveUse, TwoQtxAtOnceNeverGiveWrongData) {
    kv::state().useBackend(nullptr);  // this test's library stays out of it
    // Whether the two programs overlap is a matter of timing, so the race is run five times.
    for (int round = 0; round < 5; ++round) {
        auto a = std::async(std::launch::async, [&] { return kvtest::runQtx(env, "params show"); });
        auto b = std::async(std::launch::async, [&] { return kvtest::runQtx(env, "params show"); });
        // Both results are collected before either is checked, so no qtx is left running into the
        // next round.
        for (const auto& r : {a.get(), b.get()}) {
            // Either outcome is accepted for each of the two, as they may also run one after the
            // other and both be served. What may not happen is success with the wrong text, or a
            // refusal for another reason.
            if (r.code == 0) {
                EXPECT_EQ(r.out.rfind(kCorrectShow, 0), 0u) << r.out;
            } else {
                EXPECT_EQ(r.code, 4) << r.out;
                EXPECT_NE(r.out.find("in use by another program (pid "), std::string::npos)
                    << r.out;
            }
        }
    }
}

TEST_P(ExclusiveUse, TheLibrarysOwnReopenIsNotLockedOut) {
    const KVHandle h = openHere();
    ASSERT_NE(h, KV_NO_DEVICE);
    // A re-open while the old handle is still open (as after a reset) shares the lock.
    KVHandle again = KV_NO_DEVICE;
    // The first handle is still open here, so a lock taken anew for each handle would refuse its
    // own holder.
    ASSERT_EQ(FindPreDevice(&again), 1);
    uint8_t command[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    EXPECT_EQ(SendCmd(again, command, reply), 1);
    // A second library instance in the same process is another program.
    auto other = kv::platform::makeSystemBackend();
    // A HID controller is opened by its socket's path, the driver by its device name.
    const std::string path = GetParam().kind == std::string("hid")
                                 ? dir.file("device.sock")
                                 : std::string("/dev/kvuqtxm_api0");
    const auto second =
        GetParam().kind == std::string("hid") ? other->openHid(path) : other->openDriver(path);
    EXPECT_EQ(second, kv::platform::kNoHandle);
    // No handle came back, so the text of the failed open is asked for with kNoHandle.
    EXPECT_NE(other->errorText(kv::platform::kNoHandle).find("in use by another program"),
              std::string::npos);
    CloseDevice(again);
}

// Runs each test of the fixture twice, once for each transport.
INSTANTIATE_TEST_SUITE_P(Transports, ExclusiveUse,
                         ::testing::Values(Transport{"Hid", "hid"}, Transport{"Driver", "driver"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenRefusal, QtxListNamesWhyAControllerFoundCannotBeOpened) {
    // Pairs the word given to the simulator with the start of the message qtx must print. The text
    // ends in " on " so that the socket's path can follow directly.
    for (const auto& [why, text] :
         {std::pair<std::string, std::string>{"permission", "permission denied on "},
          {"busy", "device busy on "}}) {
        kvtest::TempDir dir;
        kvtest::KvsimProcess sim;
        const std::string socket = dir.file("hid.sock");
        ASSERT_TRUE(sim.startSocket("hid", socket, {"--refuse-open", why}));
        const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;
        const auto list = kvtest::runQtx(env, "list");
        EXPECT_EQ(list.code, 0) << list.out;
        EXPECT_NE(list.out.find("qtx: " + text + socket), std::string::npos) << list.out;
        // The path column is filled with spaces to the next multiple of 28, with at least one
        // space: a path of 20 characters gets 8, one of 30 gets 26.
        EXPECT_NE(list.out.find(socket + std::string(28 - socket.size() % 28, ' ')),
                  std::string::npos)
            << list.out;
        // Dropping the last 4 characters, " on ", leaves the bare state that the listing shows in
        // brackets: "(permission denied)".
        EXPECT_NE(list.out.find("(" + text.substr(0, text.size() - 4) + ")\n"), std::string::npos)
            << list.out;
        // The same refusal that list reports with exit code 0 is fatal to info, which needs the
        // controller open.
        const auto info = kvtest::runQtx(env, "info");
        EXPECT_EQ(info.code, 4) << info.out;
        EXPECT_NE(info.out.find(text + socket), std::string::npos) << info.out;
    }
}

// Several controllers that cannot be opened: each is listed with its own state, one held by
// this program among them, and the one qtx would use is the one qtx info names.
TEST(OpenRefusal, QtxListGivesEachControllerItsOwnState) {
    kvtest::TempDir dir;
    // One controller for each state the listing can show here: two that refuse, one held by this
    // test and one that is free.
    kvtest::KvsimProcess denied, busy, held, free;
    const std::string deniedSocket = dir.file("a.sock"), busySocket = dir.file("b.sock"),
                      heldSocket = dir.file("c.sock"), freeSocket = dir.file("d.sock");
    ASSERT_TRUE(denied.startSocket("hid", deniedSocket, {"--refuse-open", "permission"}));
    ASSERT_TRUE(busy.startSocket("hid", busySocket, {"--refuse-open", "busy"}));
    ASSERT_TRUE(held.startSocket("hid", heldSocket));
    ASSERT_TRUE(free.startSocket("hid", freeSocket));
    // This program holds c.sock: qtx meets it as another program's.
    setenv("KV_VIRTUAL_DEVICES", heldSocket.c_str(), 1);
    // Made while the variable names only c.sock, so the find below cannot take one of the other
    // three.
    kv::state().useBackend(kv::platform::makeSystemBackend());
    KVHandle mine = KV_NO_DEVICE;
    char model[20] = {};
    int port = 0;
    ASSERT_EQ(FindHidDevice(&mine, model, &port), 1);

    // The order matters for qtx: the controllers that cannot be opened come first, and the free
    // one last must still be reached.
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + deniedSocket + ":" +
                            busySocket + ":" + heldSocket + ":" + freeSocket;
    const auto listed = kvtest::runQtx(env, "list --json");
    EXPECT_EQ(listed.code, 0) << listed.out;
    const std::string array = listed.out.substr(listed.out.find('['));  // after the notes
    // Builds the complete entry, so the order of the keys is checked along with the values. Model
    // and location are filled only for the controller that could be opened.
    const auto entry = [](const std::string& path, const std::string& model,
                          const std::string& location, const std::string& state) {
        return "{\"type\":\"hid\",\"path\":\"" + path + "\",\"model\":\"" + model +
               "\",\"location\":\"" + location + "\",\"state\":\"" + state + "\"}";
    };
    for (const std::string& e :
         {entry(deniedSocket, "", "", "permission denied"),
          entry(busySocket, "", "", "device busy"),
          entry(heldSocket, "", "", "in use by pid " + std::to_string(getpid())),
          entry(freeSocket, "KV3500", "1-1.4", "ok")}) {
        EXPECT_NE(array.find(e), std::string::npos) << e << "\n in " << array;
        // Different first and last positions would mean the controller was listed twice.
        EXPECT_EQ(array.find(e), array.rfind(e)) << "listed once: " << e;
    }
    // Each reason on standard error once.
    for (const std::string& note :
         {"qtx: permission denied on " + deniedSocket, "qtx: device busy on " + busySocket,
          "qtx: " + heldSocket + " is in use by another program"}) {
        EXPECT_NE(listed.out.find(note), std::string::npos) << note << "\n in " << listed.out;
        EXPECT_EQ(listed.out.find(note), listed.out.rfind(note)) << note;
    }

    // The held and the free controller are left out, so nothing can be opened and info has to give
    // a reason. It names the first in the list, the denied one.
    const auto info = kvtest::runQtx(
        "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + deniedSocket + ":" + busySocket, "info");
    EXPECT_EQ(info.code, 4) << info.out;
    EXPECT_NE(info.out.find("qtx: permission denied on " + deniedSocket), std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.find(busySocket), std::string::npos) << "one reason: " << info.out;
    // Kept open until now, because c.sock has to be in use during the listing.
    CloseDevice(mine);
}

}  // namespace
