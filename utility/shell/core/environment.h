// What the shell needs from the platform: folders, files, the two settings stores, screen
// metrics and the file browser. The program uses the system implementation; tests point
// it at folders of their own.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kv::shell {

struct ScreenMetrics {
    int primaryWidth = 0, primaryHeight = 0;
    int virtualWidth = 0, virtualHeight = 0;
    int dpiX = 96;
    int platformMajor = 6;
};

// A read-only private-profile file ("QTXUtilityCfg.ini", "QTXUtility.ini").
class ProfileSource {
  public:
    virtual ~ProfileSource() = default;
    // The value of key in section (both case-insensitive), or nullopt when absent.
    virtual std::optional<std::string> value(const std::string& section,
                                             const std::string& key) const = 0;
};

// The settings store that stands in for the registry key: named 32-bit numbers and texts.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::optional<int32_t> number(const std::string& name) const = 0;
    // A text of at most maxBytes bytes including its terminator; nullopt when absent or longer.
    virtual std::optional<std::string> text(const std::string& name, size_t maxBytes) const = 0;
    virtual void setNumber(const std::string& name, int32_t value) = 0;
    virtual void setText(const std::string& name, const std::string& value) = 0;
    // Writes what was set; false when the store could not be written.
    virtual bool commit() = 0;
};

enum class StoreRoot { LocalMachine, CurrentUser };

class Environment {
  public:
    virtual ~Environment() = default;
    virtual std::string localAppDataFolder() = 0;
    virtual std::string programFolder() = 0;
    virtual ScreenMetrics screen() = 0;
    virtual bool isFolder(const std::string& path) = 0;
    virtual bool exists(const std::string& path) = 0;
    virtual bool createFolder(const std::string& path) = 0;
    // nullptr when the file cannot be read.
    virtual std::unique_ptr<ProfileSource> readProfile(const std::string& path) = 0;
    // Opens the store: for reading (nullptr when it does not exist or cannot be read), or
    // with create for writing, made when missing (nullptr when it cannot be written).
    virtual std::unique_ptr<SettingsStore> openStore(StoreRoot root, bool create) = 0;
    virtual std::string storeLocation(StoreRoot root) = 0;
    // Shows a folder in the desktop's file browser.
    virtual bool openFolder(const std::string& path) = 0;
};

}  // namespace kv::shell
