#pragma once
// The listing state that the window (or the batch program) owns: the folder
// view, the day window, the command frame with the cancel flag, the tree
// page's collection lists and what the running command had to skip. Today's
// date and the yield to the window's event loop are supplied by the owner.
#include <functional>

#include "core/collection_lists.h"
#include "core/command_frame.h"
#include "core/day_window.h"
#include "core/folder_view.h"
#include "core/local_time.h"
#include "core/skip_list.h"

namespace velmora {

struct Session {
  explicit Session(FileSystem& fs = RealFileSystem()) : view(fs) {}

  FolderView view;
  DayWindow day;
  CommandFrame frame;
  CollectionLists lists;  // List2 and List3
  SkipList skips;
  TodayFn today = SystemToday;
  std::function<void()> yield;  // lets the window handle pending events

  void Yield() {
    if (yield) yield();
  }
};

}  // namespace velmora
