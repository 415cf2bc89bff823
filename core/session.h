#pragma once
// The listing state that the window (or the batch program) owns: the folder
// view, the day window, the command frame with the cancel flag, the tree
// page's collection lists, what the running command had to skip and how far
// its walk got. Today's date and the yield to the window's event loop are
// supplied by the owner.
#include <functional>

#include "core/collection_lists.h"
#include "core/command_frame.h"
#include "core/day_window.h"
#include "core/folder_view.h"
#include "core/local_time.h"
#include "core/skip_list.h"
#include "core/walk_progress.h"

namespace velmora {

struct Session {
  explicit Session(FileSystem& fs = RealFileSystem()) : view(fs) {}

  FolderView view;
  DayWindow day;
  CommandFrame frame;
  CollectionLists lists;  // List2 and List3
  SkipList skips;
  WalkProgress progress;  // counted by the walks, shown by the window
  TodayFn today = SystemToday;
  std::function<void()> yield;  // lets the window handle pending events

  void Yield() {
    if (yield) yield();
  }
};

}  // namespace velmora
