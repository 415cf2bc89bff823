#pragma once
// The window program's command line: `velmora [FOLDER]`, `velmora --help`
// (-h), `velmora --version` (-V), as the batch program takes them. Without an argument the window
// starts on the stored folder; with FOLDER it starts there. Anything else is a usage error.
#include <string>
#include <vector>

namespace velmora {

inline constexpr int kWindowExitUsage = 2;

struct WindowArguments {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::string folder;  // kRun: the folder to start on; "" for the stored one
  std::string error;   // kError: what is wrong, one line
};

// Parses the arguments after the program's name. "--" ends the options, so
// that a folder whose name begins with "-" can be given.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args);

// The folder as an absolute, lexically cleaned path (as core's CleanPath): a
// relative one is taken from the working folder. A folder on a share
// (smb://server/share/folder, //server/share/folder or
// \\server\share\folder) comes back as listings show it. Returns "" and sets error
// when the working folder cannot be had.
std::string AbsoluteFolder(const std::string& folder, std::string& error);

// What --help prints (standard output, exit 0).
std::string WindowHelpText();
// What --version prints: "velmora 1.2.10".
std::string WindowVersionText();
// What a usage error prints on standard error (exit 2).
std::string WindowUsageErrorText(const std::string& error);

// The window needs a display: "" when one of the variables names one (or
// QT_QPA_PLATFORM chooses a platform of its own, such as offscreen), else the
// one line to print on standard error before exiting 1, which points to the
// batch program. An empty variable counts as unset.
std::string MissingDisplayText(const char* display, const char* wayland_display,
                               const char* qt_platform);

}  // namespace velmora
