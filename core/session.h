#pragma once
// The listing state that the window (or the batch program) owns: the folder
// view, the day window, the command frame with the cancel flag, the tree
// page's collection lists, what the running command had to skip and how far
// its walk got. Today's date and the yield to the window's event loop are
// supplied by the owner. All of it lives on the owner's thread; a walk's
// reader threads never touch it.
#include <cstddef>
#include <functional>

#include "core/collection_lists.h"
#include "core/command_frame.h"
#include "core/day_window.h"
#include "core/folder_view.h"
#include "core/local_time.h"
#include "core/skip_list.h"
#include "core/walk_progress.h"

namespace velmora {

// How the walks read the tree. Reader threads read the folders that come
// next in the walk's order while the walk works on one folder; what the walk
// does stays the same. threads 1 reads each folder only when the walk enters
// it; 0 uses one thread per core, and more (up to four per core, at most 64)
// while the file system keeps them waiting. The read-ahead holds at most
// ahead_folders folders and about ahead_bytes of their listings.
struct WalkSettings {
  unsigned threads = 0;
  std::size_t ahead_folders = 16;
  std::size_t ahead_bytes = std::size_t{8} << 20;
  // Never enter a folder on another file system than the start folder's.
  bool one_file_system = false;
};

// The window's and the sheet commands' read-ahead (a Cancel drops little),
// and the batch program's for its lists and pages.
inline constexpr std::size_t kBatchAheadFolders = 1024;
inline constexpr std::size_t kBatchAheadBytes = std::size_t{64} << 20;

struct Session {
  explicit Session(FileSystem& fs = RealFileSystem()) : view(fs) {}

  FolderView view;
  DayWindow day;
  CommandFrame frame;
  CollectionLists lists;  // List2 and List3
  SkipList skips;
  WalkSettings walk;
  WalkProgress progress;  // counted by the walks, shown by the window
  TodayFn today = SystemToday;
  std::function<void()> yield;  // lets the window handle pending events
  // Lets the window handle pending events while the walk waits for a folder
  // that a reader is reading (every few tens of milliseconds, for as long as
  // the wait lasts), so that a Cancel is taken while a share's server is slow
  // to answer. With it set, the walk's own thread never asks the file system
  // for a folder: the readers do. The batch program leaves it unset, and the
  // walk waits as it always did. Kept apart from yield, whose calls come once
  // per folder, not by the clock.
  std::function<void()> yield_while_waiting;

  void Yield() {
    if (yield) yield();
  }
};

}  // namespace velmora
