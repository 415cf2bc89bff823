#pragma once
// The modal folder picker of the main window.
#include <string>

namespace velmora {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // The full path of the folder chosen ("/" for the root, otherwise no
  // trailing "/"), or empty text when the user cancelled. The picker opens
  // on start_folder (the folder shown) when it can; every other folder stays
  // reachable from there.
  virtual std::string BrowseFolder(const std::string& start_folder) = 0;
};

}  // namespace velmora
