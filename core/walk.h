#pragma once
// The folder walks: the folder P and every folder below it, depth first,
// each folder before its subfolders and the subfolders in Dir1's order, with
// one action per folder. The walk moves Dir1 to each folder (so File1 lists
// its matching files while the action runs) and sets it back to the parent
// after each subfolder, so the view ends on the starting folder.
//
// On entering a folder the walk tests gblnCancelFlag; once it is set no
// further folder is entered. It yields to the window once per folder: the
// tree walk before entering, the list and sheet walks after entering; with
// session.yield_while_waiting set, also while it waits for a folder being
// read. A Cancel ends the file system's requests that wait; a folder whose
// read it ended is neither entered nor counted among the skips.
//
// A folder that cannot be read is added to the session's skips and not
// entered; so is a folder that was swapped for a link or another folder
// after its parent was read. The walk goes on. Links to folders are never
// entered, nor (with session.walk.one_file_system) folders on another file
// system than P's. The walk keeps its own stack of folders (never the call
// stack), and a parent's listing is kept in memory while its subfolders are
// walked.
//
// The folders are read by a WalkReader with session.walk's threads and
// read-ahead: what the walk does, shows and skips, and in which order, is
// the same for any number of threads.
#include <functional>
#include <string>

#include "core/session.h"

namespace velmora {

enum class YieldPlace { kBeforeEnter, kAfterEnter };
// Whether the walk's actions read the facts of the files they list: with
// kUnused the reader threads read none ahead (the list and the pages without
// the day window need only the names and types the folder reads give).
enum class WalkFacts { kRead, kUnused };
using FolderAction = std::function<void(const std::string& folder)>;

inline constexpr const char* kSwappedFolderReason =
    "読んだ後で別のものに置き換わったため、入りませんでした";

void Walk(Session& session, const std::string& start, YieldPlace yield_place,
          const FolderAction& action, WalkFacts facts = WalkFacts::kRead);

// The tree page's walk: collects each listed file into List2 and its folder
// into List3. A file whose facts cannot be read is skipped and named; the
// facts are read only while the day window is on.
void WalkToHtmlLists(Session& session, const std::string& start);
// The same walk handing each listed file (its name and folder) to collect
// instead of the lists.
using CollectFile = std::function<void(std::string_view name, const std::string& folder)>;
void WalkToHtmlLists(Session& session, const std::string& start, const CollectFile& collect);

// The list walk and the sheet walk: the action runs only for a folder whose
// File1 has at least one entry. A list whose actions use no facts but the
// day window's walks with WalkFacts::kUnused while the window is off.
void WalkToList(Session& session, const std::string& start, const FolderAction& action,
                WalkFacts facts = WalkFacts::kRead);
void WalkToExcel(Session& session, const std::string& start, const FolderAction& action);

}  // namespace velmora
