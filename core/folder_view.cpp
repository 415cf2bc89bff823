#include "core/folder_view.h"

#include <algorithm>

#include "core/local_time.h"
#include "core/names.h"
#include "core/paths.h"

namespace velmora {

FolderView::FolderView(FileSystem& fs)
    : fs_(fs),
      dir1_(std::make_shared<Listing>()),
      file1_(dir1_),
      pattern_("*.htm*;*.jp*") {}

int FolderView::Read(const std::string& path, ListingPtr& out, bool hold) {
  int error = hold ? fs_.ReadAndHoldFolder(path, entries_) : fs_.ReadFolder(path, entries_);
  if (error != 0) return error;
  auto listing = std::make_shared<Listing>();
  listing->path = path;
  listing->files.reserve(entries_.size());
  for (FolderEntry& entry : entries_) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    switch (entry.kind) {
      case EntryKind::kFile:
        listing->files.push_back(std::move(entry.name));
        break;
      case EntryKind::kFolder:
      case EntryKind::kFolderLink:
        listing->subfolders.push_back(
            {std::move(entry.name), entry.kind == EntryKind::kFolderLink});
        break;
      case EntryKind::kOther:
        break;
    }
  }
  entries_.clear();
  std::sort(listing->subfolders.begin(), listing->subfolders.end(),
            [](const Subfolder& a, const Subfolder& b) {
              return FoldedLess(a.name, b.name);
            });
  out = std::move(listing);
  return 0;
}

void FolderView::ApplyPattern(const ListingPtr& listing) {
  if (!listing->has_matches || listing->matched_pattern != pattern_.text()) {
    listing->matches.clear();
    for (std::uint32_t i = 0; i < listing->files.size(); ++i)
      if (pattern_.Matches(listing->files[i])) listing->matches.push_back(i);
    const auto& files = listing->files;
    std::sort(listing->matches.begin(), listing->matches.end(),
              [&files](std::uint32_t a, std::uint32_t b) {
                return FoldedLess(files[a], files[b]);
              });
    listing->matched_pattern = pattern_.text();
    listing->has_matches = true;
  }
  file1_ = listing;
}

int FolderView::SetDir1Folder(const std::string& path, bool hold_for_facts) {
  ListingPtr listing;
  if (int error = Read(path, listing, hold_for_facts); error != 0) return error;
  RestoreDir1(listing);
  return 0;
}

void FolderView::RestoreDir1(const ListingPtr& listing) {
  dir1_ = listing;
  Notify(Change::kDir1);
  // The folder change rule.
  ApplyPattern(listing);
  Notify(Change::kFile1);
  SetText1(listing->path);
}

std::string FolderView::Dir1Subfolder(std::size_t i) const {
  return JoinPath(dir1_->path, dir1_->subfolders[i].name);
}

int FolderView::SetFile1Folder(const std::string& path) {
  if (path == dir1_->path) {
    ApplyPattern(dir1_);
  } else {
    ListingPtr listing;
    if (int error = Read(path, listing); error != 0) return error;
    ApplyPattern(listing);
  }
  Notify(Change::kFile1);
  return 0;
}

void FolderView::SetFile1Pattern(const std::string& pattern) {
  if (pattern == pattern_.text()) return;
  pattern_ = Pattern(pattern);
  ApplyPattern(file1_);
  Notify(Change::kFile1);
}

void FolderView::SetText1(const std::string& text) {
  text1_ = text;
  Notify(Change::kText1);
}

void FolderView::SetStrFilterText(const std::string& text) {
  str_filter_ = text;
  Notify(Change::kStrFilter);
  SetFile1Pattern(text);  // the pattern rule
}

int FolderView::GetFileData(const std::string& afName) {
  FileStat stat;
  if (int error = fs_.StatFileIn(File1Folder(), afName, stat); error != 0) return error;
  facts.mySize = std::to_string(stat.size);
  facts.dev = stat.dev;
  facts.ino = stat.ino;
  // Written into the facts' own strings, which keep their storage from one
  // file to the next.
  FormatFactTimeInto(stat.modified_sec, facts.myModify);
  if (stat.has_birth)
    FormatFactTimeInto(stat.birth_sec, facts.myCreate);
  else
    facts.myCreate.clear();
  return 0;
}

std::string FolderView::FullFilePath(std::size_t index) const {
  return JoinPath(dir1_->path, File1Entry(index));
}

}  // namespace velmora
