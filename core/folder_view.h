#pragma once
// The folder view: the folder list Dir1 (the current folder and its
// subfolders), the file list File1 (the current folder's files that match the
// pattern), the path box Text1 and the pattern box StrFilter, kept on one
// folder and one pattern by two rules:
//  - the folder change rule: every change of Dir1's folder sets File1's
//    folder and Text1's text to it, before the change returns;
//  - the pattern rule: every change of StrFilter's text sets File1's pattern.
// The view is also the cursor of the folder walks and reads the facts of one
// file at a time (GetFileData).
//
// Hidden names (a leading ".") are never listed. File1 lists regular files
// and links to them; Dir1 lists real folders and links to folders (shown so
// that a user can open one; walks never enter them). Both lists are in the
// order of FoldedLess.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/pattern.h"
#include "platform/file_system.h"

namespace velmora {

// The facts of the file last read by GetFileData, as regional text.
struct FileFacts {
  std::string myModify;
  std::string mySize;
  std::string myCreate;  // empty where the creation time cannot be read
  // Device and inode (zero where unknown), for a copy to check it opens
  // the file that was listed.
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
};

class FolderView {
 public:
  // One folder as read from disk. Kept by the walks so that setting Dir1
  // back to a parent costs no disk read.
  struct Subfolder {
    std::string name;
    bool is_link = false;
  };
  struct Listing {
    std::string path;
    std::vector<Subfolder> subfolders;  // sorted
    std::vector<std::string> files;     // visible regular files, unsorted
    // File1's entries for the last pattern asked of this folder (sorted).
    mutable std::string matched_pattern;
    mutable bool has_matches = false;
    mutable std::vector<std::uint32_t> matches;
  };
  using ListingPtr = std::shared_ptr<const Listing>;

  enum class Change { kDir1, kFile1, kText1, kStrFilter };

  explicit FolderView(FileSystem& fs = RealFileSystem());

  // Dir1. SetDir1Folder reads the folder and runs the folder change rule;
  // it returns 0, or an errno value when the folder cannot be read, in which
  // case nothing changes. With hold_for_facts the file system may keep the
  // folder open for GetFileData and its subfolders until ReleaseFolders (the
  // walks' way: each name is then looked up from its open folder).
  int SetDir1Folder(const std::string& path, bool hold_for_facts = false);
  void ReleaseFolders() { fs_.ReleaseFolders(); }
  void RestoreDir1(const ListingPtr& listing);
  const ListingPtr& Dir1Listing() const { return dir1_; }
  const std::string& Dir1Path() const { return dir1_->path; }
  std::size_t Dir1SubfolderCount() const { return dir1_->subfolders.size(); }
  std::string Dir1Subfolder(std::size_t i) const;
  bool Dir1SubfolderIsLink(std::size_t i) const {
    return dir1_->subfolders[i].is_link;
  }

  // File1.
  int SetFile1Folder(const std::string& path);
  void SetFile1Pattern(const std::string& pattern);
  const std::string& File1Folder() const { return file1_->path; }
  const std::string& File1Pattern() const { return pattern_.text(); }
  std::size_t File1Count() const { return file1_->matches.size(); }
  const std::string& File1Entry(std::size_t i) const {
    return file1_->files[file1_->matches[i]];
  }

  // Text1: display only; what is typed there has no effect.
  void SetText1(const std::string& text);
  const std::string& Text1() const { return text1_; }

  // StrFilter: setting its text runs the pattern rule.
  void SetStrFilterText(const std::string& text);
  const std::string& StrFilterText() const { return str_filter_; }

  // Reads the facts of afName in File1's folder into facts. Returns 0, or an
  // errno value (the file vanished, cannot be read, is no longer a regular
  // file); facts are then unchanged.
  int GetFileData(const std::string& afName);
  FileFacts facts;

  // The full path of File1's entry at index, for links.
  std::string FullFilePath(std::size_t index) const;

  // Called after every change, with what changed.
  void SetListener(std::function<void(Change)> listener) {
    listener_ = std::move(listener);
  }

  FileSystem& file_system() { return fs_; }

 private:
  int Read(const std::string& path, ListingPtr& out, bool hold = false);
  void ApplyPattern(const ListingPtr& listing);
  void Notify(Change change) {
    if (listener_) listener_(change);
  }

  FileSystem& fs_;
  ListingPtr dir1_;
  ListingPtr file1_;
  Pattern pattern_;
  std::string text1_ = "Text1";
  std::string str_filter_ = "*.htm*";
  std::function<void(Change)> listener_;
  std::vector<FolderEntry> entries_;  // reused between reads
};

}  // namespace velmora
