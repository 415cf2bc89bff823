#pragma once
// The spreadsheet commands as the toolbar runs them: the folder sheet of the
// current folder (row 1), the per-folder action of the sheet walk (row 0 and
// the hidden button Command7) and the sheet of the all-files list (row 5).
// The window runs their command frame and walk whatever is plugged in here.
#include <string>

#include "core/session.h"
#include "core/walk.h"
#include "output/all_file_list.h"

namespace velmora {

class SheetsCommands {
 public:
  virtual ~SheetsCommands() = default;
  // The folder sheet of Dir1's current folder.
  virtual void ExportFolderSheet(Session& session) = 0;
  // What WalkToExcel does in each folder that has files: the folder sheet of
  // the folder the walk has entered. Never an empty function.
  virtual FolderAction WalkToExcelAction(Session& session) = 0;
  // Called once the sheet walk has ended, inside the command frame: what
  // the walk left to do at its end.
  virtual void AfterWalk(Session&) {}
  // The all-files list as one sheet.
  virtual void ExportListSheet(Session& session, const AllFileList& list) = 0;
};

// Until a spreadsheet is plugged in: the commands do nothing.
class NoSheetsCommands final : public SheetsCommands {
 public:
  void ExportFolderSheet(Session&) override {}
  FolderAction WalkToExcelAction(Session&) override {
    return [](const std::string&) {};
  }
  void ExportListSheet(Session&, const AllFileList&) override {}
};

// What the sheet rows ask when no office can be had: a modal question with
// Yes and No, the program's title as its caption.
class QuestionBox {
 public:
  virtual ~QuestionBox() = default;
  // True for Yes.
  virtual bool Ask(const std::string& question) = 0;
};

}  // namespace velmora
