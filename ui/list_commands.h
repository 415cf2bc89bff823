#pragma once
// The all-files list commands: the list of the current folder tree (toolbar
// row 4) and the list page's save button FileListBut.
#include "ui/window_context.h"

namespace velmora {

inline constexpr const char* kListFilter = "テキスト|*.txt|ALL|*.*";

// The frame's start step once more, the list walk of the current folder, the
// list page shown (the marked tab stays), the Cancel button hidden again.
void ListCommand(WindowContext& context);

// Asks for a file name and writes the list there; a cancel writes nothing.
void FileListButClick(WindowContext& context);

// The entries at rows, in list order, one a line (joined by "\n"): what a
// drag of the selection carries and what Ctrl+C copies. Rows beyond the
// list are left out.
std::string EntriesText(const AllFileList& list, std::vector<std::size_t> rows);

}  // namespace velmora
