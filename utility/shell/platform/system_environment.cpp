/*
 * Answers the shell's questions about folders, files, screen and settings with Qt calls and
 * environment variables. The folder lookups share one pattern: the XDG variable is taken if it is
 * set, otherwise a fallback is used. openStore builds on storeLocation, so the path reported and
 * the path opened are the same. Failures come back as null or false.
 */
#include "system_environment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include "ini_settings_store.h"
#include "kvplatform/private_profile.h"

namespace kv::shell {
namespace {

constexpr const char* kStoreFile = "Korvanta Utility/QTXUtility.conf";

// An unset variable and an empty one both give an empty string, so the callers need only isEmpty
// to choose their fallback.
QString envFolder(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

QString home() {
    return QDir::homePath();
}

// Owns a loaded profile and forwards lookups to it, so callers depend on ProfileSource and not on
// the parser's type.
class Profile final : public ProfileSource {
  public:
    explicit Profile(platform::PrivateProfile p) : profile_(std::move(p)) {}
    std::optional<std::string> value(const std::string& section,
                                     const std::string& key) const override {
        return profile_.value(section, key);
    }

  private:
    platform::PrivateProfile profile_;
};

}  // namespace

SystemEnvironment::SystemEnvironment(std::string programFolder)
    : programFolder_(std::move(programFolder)) {}

std::string SystemEnvironment::localAppDataFolder() {
    QString data = envFolder("XDG_DATA_HOME");
    if (data.isEmpty()) data = home() + "/.local/share";
    return data.toStdString();
}

std::string SystemEnvironment::programFolder() {
    if (!programFolder_.empty()) return programFolder_;
    return QCoreApplication::applicationDirPath().toStdString();
}

ScreenMetrics SystemEnvironment::screen() {
    ScreenMetrics m;
    // Without a primary screen the size and dpi fields keep the defaults of ScreenMetrics. The
    // virtual size spans all the screens of the virtual desktop, so it can exceed the primary
    // size.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        m.primaryWidth = s->geometry().width();
        m.primaryHeight = s->geometry().height();
        m.virtualWidth = s->virtualGeometry().width();
        m.virtualHeight = s->virtualGeometry().height();
        m.dpiX = qRound(s->logicalDotsPerInchX());
    }
    m.platformMajor = 6;
    return m;
}

bool SystemEnvironment::isFolder(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isDir();
}

bool SystemEnvironment::exists(const std::string& path) {
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}

bool SystemEnvironment::createFolder(const std::string& path) {
    // mkpath also creates missing parents and returns true if the folder is already there.
    return QDir().mkpath(QString::fromStdString(path));
}

std::unique_ptr<ProfileSource> SystemEnvironment::readProfile(const std::string& path) {
    // A missing path or a folder gives null here; a file that cannot be loaded gives null below.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) return nullptr;
    auto profile = platform::PrivateProfile::load(path);
    if (!profile) return nullptr;
    return std::make_unique<Profile>(std::move(*profile));
}

std::string SystemEnvironment::storeLocation(StoreRoot root) {
    QString base;
    if (root == StoreRoot::LocalMachine) {
        // The variable may list several folders, and the first one counts: "/opt/xdg:/etc/xdg"
        // gives "/opt/xdg".
        base = envFolder("XDG_CONFIG_DIRS").section(':', 0, 0);
        if (base.isEmpty()) base = "/etc/xdg";
    } else {
        base = envFolder("XDG_CONFIG_HOME");
        if (base.isEmpty()) base = home() + "/.config";
    }
    return (base + "/" + kStoreFile).toStdString();
}

// With create false, an existing readable file is enough and a missing one gives null. With create
// true, an existing file must also be writable, and a missing one needs a writable folder, which
// is made if necessary.
std::unique_ptr<SettingsStore> SystemEnvironment::openStore(StoreRoot root, bool create) {
    const QString path = QString::fromStdString(storeLocation(root));
    const QFileInfo file(path);
    if (file.exists()) {
        if (!file.isFile() || !file.isReadable() || (create && !file.isWritable())) return nullptr;
        return std::make_unique<IniSettingsStore>(path);
    }
    if (!create) return nullptr;
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) return nullptr;
    // Only the folder exists at this point; QSettings writes the file itself when values are
    // saved.
    return std::make_unique<IniSettingsStore>(path);
}

bool SystemEnvironment::openFolder(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Each fallback is tried only if the step before gave nothing. Two instances must arrive at the
// same folder, or they would not see each other's lock and socket.
QString SystemEnvironment::runtimeFolder() {
    QString dir = envFolder("XDG_RUNTIME_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

}  // namespace kv::shell
