#pragma once
// The toolbar's command dispatch. Every zToolButton click runs inside the
// command frame: the start step, the row of the command table, the end step
// whatever the row did; then what the command had to skip is shown.
//
//   row 0  sheets of the current folder tree (start step once more, sheet
//          walk, Cancel hidden again)
//   row 1  folder sheet of the current folder
//   row 2  ShowTreePage
//   row 3  ShowFolderPage
//   row 4  the all-files list of the current folder tree (ListCommand)
//   row 5  sheet of the all-files list
//   row 6  copy every listed file into a picked folder
//   row 7  copy the listed saved pages with their companion folders
//
// A click that comes while a command runs (from a walk's yield) is ignored,
// as are clicks on Command4, Command6 and Command7.
#include "copy/copy_tools.h"
#include "ui/commands/window_context.h"

namespace velmora {

void zToolButtonClick(WindowContext& context, int index);

// The About button: frmAbout, modal.
void Command4Click(WindowContext& context);

// The hidden button "実行": ShowTreePage without the command frame.
void Command6Click(WindowContext& context);

// The hidden button "EXCEL": the sheet walk inside the command frame.
void Command7Click(WindowContext& context);

// Rows 6 and 7 after the frame's start step: the folder picker (a cancel
// ends the row at once), then the list walk inside its own frame steps and
// the copy, and the copy's message with the Cancel button hidden.
void CopyCommand(WindowContext& context, CopyKind kind);

// Shows what the command had to skip, once, and forgets it.
void ReportSkips(WindowContext& context);

}  // namespace velmora
