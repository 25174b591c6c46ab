// The program's settings: built-in defaults, then "QTXUtilityCfg.ini" next to the program,
// then the settings store (which wins); written back to the store at exit.
#pragma once

#include <functional>
#include <string>

#include "environment.h"

namespace kv::shell {

struct SettingsRect {
    int left = 100, top = 100, right = 800, bottom = 600;
    bool operator==(const SettingsRect&) const = default;
};

struct SettingsPoint {
    int x = 0, y = 0;
    bool operator==(const SettingsPoint&) const = default;
};

struct Settings {
    int abnMsg = 0;
    int drawMode = 0;
    int showSR = 0;
    int sysItgMode = 0;
    int childIdx = 0;
    int diagIdx = 1;
    int paraIdx = 0;
    int debugIdx = 0;
    std::string csvPath, logPath, pcsPath, kvfPath, kvpPath;
    SettingsRect drawRect;
    SettingsPoint utyPos, abnPos;
    // AbnPos came from the store (or the warning window has been placed in this run); only
    // then is it written back.
    bool abnPosSaved = false;
};

inline constexpr const char* kCompanyFolder = "Korvanta Utility";
inline constexpr const char* kConfigFileName = "QTXUtilityCfg.ini";
inline constexpr const char* kDiagnosticConfigFileName = "QTXUtility.ini";
inline constexpr size_t kPathBufferBytes = 260;
inline constexpr int kPageCount = 6;

// The per-user data folder: the local application-data folder + "Korvanta Utility".
std::string dataFolder(Environment& env);

// Without an Output of its own, the loader's lines about the stores reach standard output
// only with the program's debug switch (QTXUtility --debug).
void showStoreLines(bool shown);

class SettingsLoader {
  public:
    using Output = std::function<void(const std::string& line)>;
    // Output receives the standard-output lines about the store (stdout with --debug).
    explicit SettingsLoader(Environment& env, Output output = {});

    Settings defaults();
    void applyConfigFile(Settings& s, const ProfileSource& file);
    void applyStore(Settings& s, const SettingsStore& store);
    // The whole load: defaults, file, store, folders, rectangles.
    Settings load();
    // Creates the data folder and puts missing folder settings back to their defaults.
    void ensureFolders(Settings& s);
    void checkRectangles(Settings& s);
    // False when neither store could be opened.
    bool save(const Settings& s);

  private:
    void print(const std::string& line);
    Environment& env_;
    Output output_;
};

}  // namespace kv::shell
