#pragma once
// How far the running walk got, for a count that the window shows while it
// runs: folders entered, files listed (the tree page's and the list's), and
// sheets made by the sheet walk. The walk only counts and calls on_change;
// the window decides when to draw (at most every 100 ms), so the count costs
// the walk next to nothing. on_change is called for each folder entered and
// each sheet made, and every kFileStride files listed, so that a count also
// moves inside one big folder.
//
// The walk and the list writer call FolderEntered, FileListed and SheetMade
// on the window's thread; a reworked walk keeps these calls where a folder
// is entered, a file is listed and a sheet is made.
#include <cstddef>
#include <functional>

namespace velmora {

struct WalkProgress {
  static constexpr std::size_t kFileStride = 256;

  std::size_t folders = 0;
  std::size_t files = 0;
  std::size_t sheets = 0;
  std::function<void()> on_change;

  void Reset() { folders = files = sheets = 0; }
  void FolderEntered() {
    ++folders;
    Notify();
  }
  void FileListed() {
    if (++files % kFileStride == 0) Notify();
  }
  void SheetMade() {
    ++sheets;
    Notify();
  }

 private:
  void Notify() {
    if (on_change) on_change();
  }
};

}  // namespace velmora
