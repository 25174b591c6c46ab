// What a firmware update reports to the page that runs it. The Field Update page shows the
// status texts in its result line; the process page adds them to its list.
#pragma once

#include <string>

namespace kv::firmware {

// The version texts of a loaded file (texts 316 and 317 of the pages).
struct FileVersions {
    bool loaded = false;
    std::string master;  // "KV File Version : " + the master image's name
    bool showSlave = false;
    std::string slave;  // combined files: "KV File Version : " + the slave image's name
};

enum class StatusKind { Message, ProgressFirst, ProgressUpdate };

class UpdateObserver {
  public:
    virtual ~UpdateObserver() = default;
    // A status text. The process page adds a line for each, except that the "Please Wait"
    // text of a programming run gets its line once and then rewrites it.
    virtual void status(const std::string& text, StatusKind kind) = 0;
    virtual void progressRange(int maximum) = 0;  // from 0
    virtual void progressPosition(int position) = 0;
    // After every load of the file; a failed load leaves the Update button as it was.
    virtual void fileVersions(const FileVersions& versions) = 0;
    // An update starts: the Field Update page hides its result picture.
    virtual void started() = 0;
    // The page's Load and Update buttons (Field Update form only).
    virtual void controlsEnabled(bool enabled) = 0;
    // The busy notice to the main window: true when the programming starts, false when the
    // update ends (Field Update form; the process page ends its own busy state).
    virtual void busy(bool busy) = 0;
    // The update has ended: the Field Update page shows its result picture, the process
    // page goes on with its next step.
    virtual void finished(bool ok) = 0;
};

}  // namespace kv::firmware
