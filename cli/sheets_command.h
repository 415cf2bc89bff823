#pragma once
// The batch program's sheet commands: folder-sheet, tree-sheets and
// list-sheet, into the user's running LibreOffice Calc (through the live-Calc
// module, loaded only here), or with --xlsx into a workbook file written by
// the program itself, with no office at all.
#include <ostream>

#include "cli/cli_command.h"
#include "core/session.h"

namespace velmora {

enum class SheetCommand {
  kFolder,  // folder-sheet: the folder's files on one sheet
  kTree,    // tree-sheets: a sheet for each folder of the tree
  kList,    // list-sheet: the whole tree's list on one sheet
};

// Runs a sheet command on a session already set to its folder, pattern and
// day window. Returns the exit status's "reported" part: true when
// something could not be done.
bool RunSheetsCommand(SheetCommand which, const CliOptions& options, Session& session,
                      std::ostream& err);

}  // namespace velmora
