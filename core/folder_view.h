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
#include <optional>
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
};

class FolderView {
 public:
  // One folder as read from disk. Kept by the walks so that setting Dir1
  // back to a parent costs no disk read.
  struct Subfolder {
    std::string name;
    bool is_link = false;
    FolderId id;  // of a real folder, as the read found it
  };
  // A file's facts as a walk's reader read them ahead of the walk, kept
  // small (a folder may hold a million files).
  struct ReadAheadFact {
    std::int64_t modified_sec = 0;
    std::int64_t size = 0;
    std::int64_t birth_sec = 0;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t day = 0;  // FileDayOf(modified_sec), where has_day
    std::int32_t error = 0;
    bool has_birth = false;
    bool has_day = false;

    // Kept apart from FileStat so that a fact with its error packs into 56
    // bytes: a wide folder holds a million of them.
    // Also works out the day (on the reader's thread).
    void Set(const FileStat& stat);
    FileStat Stat() const {
      FileStat stat;
      stat.modified_sec = modified_sec;
      stat.size = size;
      stat.has_birth = has_birth;
      stat.birth_sec = birth_sec;
      stat.dev = dev;
      stat.ino = ino;
      return stat;
    }
  };
  struct Listing {
    std::string path;
    std::vector<Subfolder> subfolders;  // sorted
    std::vector<std::string> files;     // visible regular files, unsorted
    // Empty, or the facts read ahead for the matches of read_ahead_pattern,
    // one per match in File1's order.
    std::string read_ahead_pattern;
    std::vector<ReadAheadFact> read_ahead;
    std::size_t bytes = 0;  // about what the listing holds in memory
    // File1's entries for the last pattern asked of this folder (sorted).
    mutable std::string matched_pattern;
    mutable bool has_matches = false;
    mutable std::vector<std::uint32_t> matches;

    // Computes matches for the pattern (unless they are for it already).
    void Match(const Pattern& pattern) const;
  };
  using ListingPtr = std::shared_ptr<const Listing>;

  // Names left out of every listing (files and folders alike).
  using Excludes = std::vector<Pattern>;

  // A listing of the entries read from the folder at path: hidden and
  // excluded names left out, subfolders sorted. Takes the entries' names.
  static std::shared_ptr<Listing> MakeListing(std::string path, std::vector<FolderEntry>& entries,
                                              const Excludes& excludes);

  // Where a running walk reads the facts of the folders it holds open.
  class HeldFacts {
   public:
    virtual ~HeldFacts() = default;
    // False when listing is not a folder the walk holds; otherwise the
    // facts of name in it, read from the open folder, and error 0 or errno.
    virtual bool StatHeld(const Listing& listing, const std::string& name, FileStat& stat,
                          int& error) = 0;
  };

  enum class Change { kDir1, kFile1, kText1, kStrFilter };

  explicit FolderView(FileSystem& fs = RealFileSystem());

  // Dir1. SetDir1Folder reads the folder and runs the folder change rule;
  // it returns 0, or an errno value when the folder cannot be read, in which
  // case nothing changes. RestoreDir1 sets a listing already read.
  int SetDir1Folder(const std::string& path);
  void RestoreDir1(const ListingPtr& listing);
  const ListingPtr& Dir1Listing() const { return dir1_; }
  const std::string& Dir1Path() const { return dir1_->path; }
  std::size_t Dir1SubfolderCount() const { return dir1_->subfolders.size(); }
  std::string Dir1Subfolder(std::size_t i) const;
  bool Dir1SubfolderIsLink(std::size_t i) const { return dir1_->subfolders[i].is_link; }

  // File1.
  int SetFile1Folder(const std::string& path);
  void SetFile1Pattern(const std::string& pattern);
  const std::string& File1Folder() const { return file1_->path; }
  const std::string& File1Pattern() const { return pattern_.text(); }
  const Pattern& File1PatternMatcher() const { return pattern_; }
  std::size_t File1Count() const { return File1().matches.size(); }
  const std::string& File1Entry(std::size_t i) const {
    const Listing& file1 = File1();
    return file1.files[file1.matches[i]];
  }

  // Text1: display only; what is typed there has no effect.
  void SetText1(const std::string& text);
  const std::string& Text1() const { return text1_; }

  // StrFilter: setting its text runs the pattern rule.
  void SetStrFilterText(const std::string& text);
  const std::string& StrFilterText() const { return str_filter_; }

  // Names matching any of these patterns are left out of Dir1 and File1
  // from the next folder read on (the folder shown itself is never
  // excluded by its own name).
  void SetExcludes(Excludes excludes) { excludes_ = std::move(excludes); }
  const Excludes& excludes() const { return excludes_; }

  // Reads the facts of afName in File1's folder into facts. Returns 0, or an
  // errno value (the file vanished, cannot be read, is no longer a regular
  // file); facts are then unchanged.
  int GetFileData(const std::string& afName);
  FileFacts facts;

  // The facts of File1's entry at index as numbers, without the text of
  // GetFileData: as read ahead by a walk, else read now. Returns 0 or errno.
  // With day: also the local day the file's age counts from (FileDayOf),
  // worked out by the walk's reader where it read the facts ahead.
  int File1Stat(std::size_t index, FileStat& stat, std::optional<std::int64_t>* day = nullptr);
  // 0 when File1's entry at index can be asked for by its path, or the
  // errno value asking would give for the path alone (ENAMETOOLONG); asks
  // the file system nothing.
  int File1Usable(std::size_t index) const;
  // Sets facts from facts as read (what GetFileData does after its read).
  void SetFacts(const FileStat& stat);

  // The full path of File1's entry at index, for links.
  std::string FullFilePath(std::size_t index) const;

  // Called after every change, with what changed.
  void SetListener(std::function<void(Change)> listener) { listener_ = std::move(listener); }

  // Set by a walk while it runs (nullptr after).
  void SetHeldFacts(HeldFacts* held) { held_facts_ = held; }

  FileSystem& file_system() { return fs_; }

 private:
  int Read(const std::string& path, ListingPtr& out);
  int StatNow(const std::string& name, FileStat& stat);
  void ApplyPattern(const ListingPtr& listing);
  // File1's listing, matched with the pattern: on first use after a change,
  // so that a folder set and then given another pattern is sorted once.
  const Listing& File1() const {
    if (!file1_matched_) {
      file1_->Match(pattern_);
      file1_matched_ = true;
    }
    return *file1_;
  }
  void Notify(Change change) {
    if (listener_) listener_(change);
  }

  FileSystem& fs_;
  ListingPtr dir1_;
  ListingPtr file1_;
  mutable bool file1_matched_ = false;
  Pattern pattern_;
  Excludes excludes_;
  std::string text1_ = "Text1";
  std::string str_filter_ = "*.htm*";
  std::function<void(Change)> listener_;
  HeldFacts* held_facts_ = nullptr;
  std::vector<FolderEntry> entries_;  // reused between reads
};

}  // namespace velmora
