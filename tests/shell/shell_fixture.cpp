#include "shell_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTextStream>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kv::shell::testing {

// QApplication keeps references to argc and argv, so they are static. The application is created
// on first use and never deleted, so it outlives the fixtures.
QApplication& testApp() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Several rounds, because handling one event may post another; each round handles events for at
// most about 20 ms.
void pump(int rounds) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TestFolders::TestFolders() {
    const QString r = dir_.path();
    for (const char* sub : {"config", "etc", "data", "runtime", "cache", "program"})
        QDir().mkpath(r + "/" + sub);
    QFile::setPermissions(r + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (r + "/config").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (r + "/etc").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (r + "/data").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (r + "/runtime").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (r + "/cache").toLocal8Bit());
    testApp();
}

void TestFolders::writeFile(const QString& path, const QString& text) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The temporary stream flushes at the end of this statement, before f closes.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) QTextStream(&f) << text;
}

const ButtonFace kButtonFaces[8] = {
    {401, {128, 168, 17}, {173, 173, 173}}, {402, {1, 140, 83}, {162, 162, 162}},
    {403, {18, 63, 120}, {162, 162, 162}},  {404, {6, 174, 213}, {182, 182, 182}},
    {405, {241, 140, 0}, {187, 187, 187}},  {406, {233, 63, 112}, {201, 201, 201}},
    {407, {125, 57, 137}, {176, 176, 176}}, {408, {221, 185, 42}, {193, 193, 193}},
};

std::string libraryPath() {
    const char* p = std::getenv("KV_LIBRARY");
    return p ? p : "libKV_Standard.so";
}

ShellHarness::ShellHarness(std::string libraryFile, Prompts* shownPrompts)
    : environment(folders.programFolder().toStdString()) {
    ShellServices services;
    services.timers = &timers;
    services.prompts = shownPrompts ? shownPrompts : &prompts;
    services.environment = &environment;
    services.libraryFile = std::move(libraryFile);
    services.output = [this](const std::string& line) { output.push_back(line); };
    context_ = std::make_unique<ShellContext>(services);
    window_ = std::make_unique<CQTXUtilityDlg>(*context_);
}

ShellHarness::~ShellHarness() {
    // A window the test left open goes through its normal exit, and is destroyed while its context
    // still exists.
    if (window_ && !window_->exited()) window_->exitPath();
    window_.reset();
    pump();
}

CQTXUtilityDlg& ShellHarness::start() {
    window_->initialise();
    pump();
    return *window_;
}

void ShellHarness::advance(int ms) {
    // Timers fire first; the pump then delivers the events they queued.
    timers.advance(ms);
    pump();
}

void ShellHarness::sendArrival() {
    platform::DeviceNotice notice;
    const std::string name = "/dev/hidraw7#vid_2c9a&pid_3500";
    std::memcpy(notice.name, name.c_str(), name.size() + 1);
    notice.size = static_cast<uint32_t>(offsetof(platform::DeviceNotice, name) + name.size() + 1);
    window().sink().sendMessage(kMsgDeviceChange, platform::kEventArrival,
                                reinterpret_cast<LParam>(&notice));
}

bool ShellHarness::storedRows(std::vector<results::UnitRow>& rows, std::string& error) {
    auto store = results::openStore(folders.dataFolder().toStdString() + "/results.sqlite", error);
    return store && store->rows({}, rows, error);
}

QString ShellHarness::text(int id) {
    QWidget* w = find(id);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    // An id without a control also ends here, since qobject_cast of null gives null.
    return {};
}

bool ShellHarness::enabled(int id) {
    QWidget* w = find(id);
    return w && w->isEnabled();
}

bool ShellHarness::visible(int id) {
    QWidget* w = find(id);
    return w && w->isVisible();
}

}  // namespace kv::shell::testing
