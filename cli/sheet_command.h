#pragma once
// The batch program's sheet commands: folder-sheet, tree-sheets and
// list-sheet, into the user's office, or with --xlsx into an office of the
// program's own whose workbook is then saved as that file.
#include <ostream>

#include "cli/cli_command.h"
#include "core/session.h"

namespace velmora {

bool IsSheetCommand(const std::string& command);

// Runs a sheet command on a session already set to its folder, pattern and
// day window. Returns the exit status's "reported" part: true when
// something could not be done.
bool RunSheetCommand(const CliOptions& options, Session& session, std::ostream& err);

}  // namespace velmora
