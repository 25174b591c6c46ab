// Test harness for the program's windows: an offscreen application, folders of the test's
// own for settings, data and the instance lock, a virtual clock and recorded message boxes.
#pragma once

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "context.h"
#include "kvsim/virtual_clock.h"
#include "platform/system_environment.h"
#include "results/store.h"
#include "widgets/dialog_builder.h"
#include "windows/main_window.h"

namespace kv::shell::testing {

QApplication& testApp();
// A base that makes the application before a fixture's widget members.
struct WithApp {
    WithApp() { testApp(); }
};
// Lets queued events run (messages posted from other threads).
void pump(int rounds = 3);

class TestEnvironment final : public SystemEnvironment {
  public:
    using SystemEnvironment::SystemEnvironment;
    std::vector<std::string> openedFolders;
    bool fileManager = true;  // false: opening a folder fails, as without a file manager
    bool openFolder(const std::string& path) override {
        openedFolders.push_back(path);
        return fileManager;
    }
};

// Points every XDG folder of this process at a fresh temporary folder.
class TestFolders {
  public:
    TestFolders();
    QString root() const { return dir_.path(); }
    QString programFolder() const { return dir_.path() + "/program"; }
    QString userStore() const { return dir_.path() + "/config/Korvanta Utility/QTXUtility.conf"; }
    QString machineStore() const { return dir_.path() + "/etc/Korvanta Utility/QTXUtility.conf"; }
    QString dataFolder() const { return dir_.path() + "/data/Korvanta Utility"; }
    void writeFile(const QString& path, const QString& text) const;

  private:
    QTemporaryDir dir_;
};

// The face colours of the eight buttons, enabled and disabled.
struct ButtonFace {
    int id;
    QColor on, off;
};
extern const ButtonFace kButtonFaces[8];

// The library next to the tests (from KV_LIBRARY).
std::string libraryPath();

class ShellHarness {
  public:
    // prompts: the program's message boxes instead of the recorded ones.
    explicit ShellHarness(std::string libraryFile = libraryPath(), Prompts* prompts = nullptr);
    ~ShellHarness();

    CQTXUtilityDlg& start();
    CQTXUtilityDlg& window() { return *window_; }
    ShellContext& context() { return *context_; }
    void advance(int ms);
    // The platform's notice of a HID controller plugged in, as the main window receives it.
    void sendArrival();
    // The unit records of the program's default store, in the data folder; false with the
    // reason when it cannot be read.
    bool storedRows(std::vector<results::UnitRow>& rows, std::string& error);

    template <class T = QWidget>
    T* find(int id) {
        return control<T>(window_.get(), id);
    }
    QString text(int id);
    bool enabled(int id);
    bool visible(int id);

    TestFolders folders;
    kvsim::VirtualClock clock{0};
    ClockTimerService timers{clock};
    kv::testing::ScriptedPrompts prompts;
    TestEnvironment environment;
    std::vector<std::string> output;

  private:
    std::unique_ptr<ShellContext> context_;
    std::unique_ptr<CQTXUtilityDlg> window_;
};

}  // namespace kv::shell::testing
