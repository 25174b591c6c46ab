// The shell's platform interfaces on Linux: XDG folders, the INI files that stand in for
// the registry key, private-profile files, screen metrics and the desktop's file browser.
#pragma once

#include <QString>

#include "core/environment.h"

namespace kv::shell {

class SystemEnvironment : public Environment {
public:
    // programFolder empty: the folder of the running program.
    explicit SystemEnvironment(std::string programFolder = {});

    std::string localAppDataFolder() override;
    std::string programFolder() override;
    ScreenMetrics screen() override;
    bool isFolder(const std::string& path) override;
    bool exists(const std::string& path) override;
    bool createFolder(const std::string& path) override;
    std::unique_ptr<ProfileSource> readProfile(const std::string& path) override;
    std::unique_ptr<SettingsStore> openStore(StoreRoot root, bool create) override;
    std::string storeLocation(StoreRoot root) override;
    bool openFolder(const std::string& path) override;

    // $XDG_RUNTIME_DIR, where the instance lock and socket live.
    static QString runtimeFolder();

private:
    std::string programFolder_;
};

}  // namespace kv::shell
