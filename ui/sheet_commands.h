#pragma once
// The spreadsheet commands as the toolbar runs them: the folder sheet of the
// current folder (row 1), the per-folder action of the sheet walk (row 0 and
// the hidden button Command7) and the sheet of the all-files list (row 5).
// The window runs their command frame and walk whatever is plugged in here.
#include "core/session.h"
#include "core/walk.h"
#include "output/all_file_list.h"

namespace velmora {

class SheetCommands {
 public:
  virtual ~SheetCommands() = default;
  // The folder sheet of Dir1's current folder.
  virtual void ExportFolderSheet(Session& session) = 0;
  // What WalkToExcel does in each folder that has files: the folder sheet of
  // the folder the walk has entered. Never an empty function.
  virtual FolderAction WalkToExcelAction(Session& session) = 0;
  // The all-files list as one sheet.
  virtual void ExportListSheet(Session& session, const AllFileList& list) = 0;
};

// Until a spreadsheet is plugged in: the commands do nothing.
class NoSheetCommands final : public SheetCommands {
 public:
  void ExportFolderSheet(Session&) override {}
  FolderAction WalkToExcelAction(Session&) override {
    return [](const std::string&) {};
  }
  void ExportListSheet(Session&, const AllFileList&) override {}
};

}  // namespace velmora
