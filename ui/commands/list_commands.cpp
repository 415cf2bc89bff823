/*
 * Fills the all-files list from a tree walk, saves it in a chosen encoding, and joins selected
 * entries into text.
 */
#include "ui/commands/list_commands.h"

#include <algorithm>

namespace velmora {

void ListCommand(WindowContext& context) {
  Session& session = context.session;
  session.frame.StartStep();
  {
    // The read-ahead lives only for the walk and is gone before the tab changes.
    WideReadAhead read_ahead(session);
    ListTree(session, context.all_files);
  }
  context.show_tab_frame(1);
  session.frame.EndStep();
}

// Choices count from 0 in the order of kListFilter, so 2 is the UTF-8 entry and 3 the Shift_JIS
// one.
ListEncoding ListEncodingOfChoice(std::size_t choice) {
  switch (choice) {
    case 2:
      return ListEncoding::kUtf8Bom;
    case 3:
      return ListEncoding::kCp932;
    default:
      return ListEncoding::kBytes;
  }
}

void FileListButClick(WindowContext& context) {
  context.dialog().SetFilter(kListFilter);
  if (!context.dialog().ShowSave()) return;
  SkipList unwritable;
  std::string problem = SaveFileListTo(context.all_files, context.dialog().FileName(), unwritable,
                                       ListEncodingOfChoice(context.dialog().ChoiceIndex()));
  if (!problem.empty()) {
    context.messages().Show(problem);
    return;
  }
  if (!unwritable.empty()) {
    context.messages().Show(
        FormatSkips(unwritable, {.headline = "一覧の行に書けなかった名前があります（" +
                                             std::to_string(unwritable.size()) + " 件）。"}));
  }
}

std::string EntriesText(const AllFileList& list, std::vector<std::size_t> rows) {
  // Sorting lets the loop stop at the first row beyond the list: with 6 entries, rows 4, 1, 4, 9
  // become 1, 4, 9 and give entries 1 and 4.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::string text;
  // A flag rather than a test for empty text, so that an empty first entry still keeps its line.
  bool first = true;
  for (std::size_t row : rows) {
    if (row >= list.Count()) break;
    if (!first) text += '\n';
    text += list.Entry(row);
    first = false;
  }
  return text;
}

}  // namespace velmora
