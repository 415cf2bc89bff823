#pragma once
// The all-files list commands: the list of the current folder tree (toolbar
// row 4) and the list page's save button FileListBut.
#include "ui/commands/window_context.h"

namespace velmora {

// The existing choices, then the two encodings that other systems' programs
// read: UTF-8 with a byte-order mark, and Shift_JIS (code page 932).
inline constexpr const char* kListFilter =
    "テキスト|*.txt|ALL|*.*|UTF-8 (BOM付き)|*.txt|Shift_JIS (CP932)|*.txt";

// The encoding of the list written under choice (an index into kListFilter's
// choices): the file system's bytes for the first two.
ListEncoding ListEncodingOfChoice(std::size_t choice);

// The frame's start step once more, the list walk of the current folder, the
// list page shown (the marked tab stays), the Cancel button hidden again.
void ListCommand(WindowContext& context);

// Asks for a file name and writes the list there, in the encoding of the
// choice it was confirmed under; a cancel writes nothing. Names that the
// encoding cannot hold are reported and their lines left out.
void FileListButClick(WindowContext& context);

// The entries at rows, in list order, one a line (joined by "\n"): what a
// drag of the selection carries and what Ctrl+C copies. Rows beyond the
// list are left out.
std::string EntriesText(const AllFileList& list, std::vector<std::size_t> rows);

}  // namespace velmora
