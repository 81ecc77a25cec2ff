// The platform's file dialogs as the file references use them, with what
// they take and give: the filters an open dialog offers, and the
// destination a save dialog chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

struct FileDialogFilter {
    std::string description;
    // A pattern list such as "*.jpg;*.png", passed on unchanged.
    std::string extension;
    std::string macType;
};

// The file a save dialog chose: its path and the platform's handle of it.
struct ChosenFile {
    std::string path;
    int32_t handle = 0;
};

class SecurityContext;

// What the platform player gives its player for file dialogs
// (PlayerFileReferences::setFileDialogs). The defaults are a platform
// without file dialogs: none runs on a thread, showing does nothing, the
// open dialog has finished at once without a result, and the save dialog
// never finishes and chooses nothing.
class FileDialogHost {
public:
    virtual ~FileDialogHost() = default;
    // The defaults, shared by every player that was given no dialogs.
    static FileDialogHost& none() {
        // Never destroyed: a player torn down during the process's exit may
        // still ask it.
        static FileDialogHost& host = *new FileDialogHost;
        return host;
    }

    virtual bool fileDialogsRunOnThread() const { return false; }
    virtual void showOpenFileDialog(int32_t mode, bool multiple, SecurityContext* context,
                                    const std::vector<FileDialogFilter>* filters, const char* initialPath,
                                    const char* title) {
        (void)mode, (void)multiple, (void)context, (void)filters, (void)initialPath, (void)title;
    }
    virtual bool openFileDialogFinished() { return true; }
    // The chosen paths; false (paths untouched) when there is no result.
    virtual bool fetchOpenFileDialogResult(std::vector<std::string>* paths) {
        (void)paths;
        return false;
    }
    virtual void showSaveFileDialog(SecurityContext* context, const std::string& defaultName,
                                    const char* initialPath, const char* title) {
        (void)context, (void)defaultName, (void)initialPath, (void)title;
    }
    virtual bool saveFileDialogFinished() { return false; }
    virtual bool fetchChosenFile(ChosenFile* out) {
        (void)out;
        return false;
    }
    // Whether files have creator codes to report.
    virtual bool answersCreatorCodes() const { return false; }
};

class CorePlayer;
// The file dialogs a player was given, for code that needs no more of it.
FileDialogHost& fileDialogsOf(CorePlayer& player);

} // namespace player
