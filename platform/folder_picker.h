#pragma once
// The modal folder picker of the main window.
#include <string>

namespace velmora {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // The full path of the folder chosen ("/" for the root, otherwise no
  // trailing "/"), or empty text when the user cancelled.
  virtual std::string BrowseFolder() = 0;
};

}  // namespace velmora
