/*
 * Reads folders into listings and keeps the two lists, the path text and the pattern in step. A
 * read filters the entries and sorts the subfolders once; the files stay unsorted until File1 is
 * first used, when Match builds a sorted index for the current pattern. Dir1 and File1 may share
 * one listing, and a change swaps the pointer rather than editing the listing. Facts of a file
 * come from what a walk read ahead, from a folder it holds open, or from the file system.
 */
#include "core/folder_view.h"

#include <algorithm>

#include "core/local_time.h"
#include "core/names.h"
#include "core/paths.h"

namespace velmora {
namespace {

bool Excluded(const std::string& name, const FolderView::Excludes& excludes) {
  for (const Pattern& pattern : excludes)
    if (pattern.Matches(name)) return true;
  return false;
}

// What a name costs a listing beside its bytes (string, index, sorting).
constexpr std::size_t kEntryOverhead = 48;

}  // namespace

// dir1_ is declared before file1_, so the empty listing exists when file1_ copies the pointer, and
// neither is null before the first read.
FolderView::FolderView(FileSystem& fs)
    : fs_(fs), dir1_(std::make_shared<Listing>()), file1_(dir1_), pattern_("*.htm*;*.jp*") {}

// The result is cached in mutable fields of a listing that is otherwise const, so asking again
// with the same pattern text costs nothing; another pattern overwrites it.
void FolderView::Listing::Match(const Pattern& pattern) const {
  if (has_matches && matched_pattern == pattern.text()) return;
  matches.clear();
  for (std::uint32_t i = 0; i < files.size(); ++i)
    if (pattern.Matches(files[i])) matches.push_back(i);
  // Sorts positions, not names: matches[i] is an index into files, which must therefore keep its
  // order afterwards.
  SortFolded(matches, [this](std::uint32_t i) { return std::string_view(files[i]); });
  matched_pattern = pattern.text();
  has_matches = true;
}

std::shared_ptr<FolderView::Listing> FolderView::MakeListing(std::string path,
                                                             std::vector<FolderEntry>& entries,
                                                             const Excludes& excludes) {
  auto listing = std::make_shared<Listing>();
  listing->path = std::move(path);
  listing->files.reserve(entries.size());
  std::size_t bytes = sizeof(Listing) + listing->path.size();
  for (FolderEntry& entry : entries) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    if (entry.kind == EntryKind::kOther) continue;
    if (!excludes.empty() && Excluded(entry.name, excludes)) continue;
    // Counted before the name is moved out below, when its size would no longer be reliable.
    bytes += entry.name.size() + kEntryOverhead;
    if (entry.kind == EntryKind::kFile) {
      listing->files.push_back(std::move(entry.name));
    } else {
      listing->subfolders.push_back(
          {std::move(entry.name), entry.kind == EntryKind::kFolderLink, entry.id});
    }
  }
  entries.clear();
  std::vector<Subfolder>& subfolders = listing->subfolders;
  if (subfolders.size() > 1) {
    // Sorts small indexes first and then moves each subfolder once: names c, a, b give the order
    // 1, 2, 0.
    std::vector<std::uint32_t> order(subfolders.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    SortFolded(order, [&](std::uint32_t i) { return std::string_view(subfolders[i].name); });
    std::vector<Subfolder> sorted;
    sorted.reserve(subfolders.size());
    for (std::uint32_t i : order) sorted.push_back(std::move(subfolders[i]));
    subfolders.swap(sorted);
  }
  listing->bytes = bytes;
  return listing;
}

int FolderView::Read(const std::string& path, ListingPtr& out) {
  int error = fs_.ReadFolder(path, entries_);
  if (error == 0) out = MakeListing(path, entries_, excludes_);
  // Kept for the next read only while small: a huge folder's entries would
  // otherwise stay in memory as long as the view.
  constexpr std::size_t kKeptEntries = 4096;
  if (entries_.capacity() > kKeptEntries) std::vector<FolderEntry>().swap(entries_);
  return error;
}

void FolderView::ApplyPattern(const ListingPtr& listing) {
  // Only marks the matches as stale; the next use of File1 works them out, so several changes in a
  // row cost one match.
  file1_ = listing;
  file1_matched_ = false;
}

int FolderView::SetDir1Folder(const std::string& path) {
  ListingPtr listing;
  if (int error = Read(path, listing); error != 0) return error;
  RestoreDir1(listing);
  return 0;
}

// A listener called for kDir1 still sees the old File1 and Text1; all three agree only from the
// kText1 call on.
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
  // Dir1's own folder reuses its listing without a disk read, so files added since that read do
  // not appear.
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
  // An unchanged pattern keeps the matches and sends no kFile1 notice.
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

int FolderView::StatNow(const std::string& name, FileStat& stat) {
  int error = 0;
  // A folder that a running walk holds is asked through its open folder.
  if (held_facts_ != nullptr && held_facts_->StatHeld(*file1_, name, stat, error)) return error;
  return fs_.StatFileIn(File1Folder(), name, stat);
}

void FolderView::ReadAheadFact::Set(const FileStat& stat) {
  modified_sec = stat.modified_sec;
  size = stat.size;
  has_birth = stat.has_birth;
  birth_sec = stat.birth_sec;
  dev = stat.dev;
  ino = stat.ino;
  // The day is worked out once here and stored, so File1Stat need not convert the time again;
  // has_day keeps a missing day apart from day 0.
  std::optional<std::int64_t> local_day = FileDayOf(stat.modified_sec);
  has_day = local_day.has_value();
  day = local_day.value_or(0);
}

int FolderView::File1Stat(std::size_t index, FileStat& stat, std::optional<std::int64_t>* day) {
  // File1() must come first, as it brings matched_pattern up to date for the test below.
  const Listing& listing = File1();
  // The facts are stored by position among the matches of one pattern. With another pattern the
  // same index would name a different file, so they are passed over and the file is asked now.
  if (!listing.read_ahead.empty() && listing.read_ahead_pattern == listing.matched_pattern) {
    const ReadAheadFact& fact = listing.read_ahead[index];
    if (fact.error == 0) {
      stat = fact.Stat();
      if (day) *day = fact.has_day ? std::optional<std::int64_t>(fact.day) : std::nullopt;
    }
    // An error met while reading ahead is returned as it was, without a second try, and stat stays
    // untouched.
    return fact.error;
  }
  int error = StatNow(listing.files[listing.matches[index]], stat);
  if (error == 0 && day) *day = FileDayOf(stat.modified_sec);
  return error;
}

int FolderView::File1Usable(std::size_t index) const {
  return fs_.CheckNameIn(File1Folder(), File1Entry(index));
}

void FolderView::SetFacts(const FileStat& stat) {
  facts.mySize = std::to_string(stat.size);
  // Written into the facts' own strings, which keep their storage from one
  // file to the next.
  FormatFactTimeInto(stat.modified_sec, facts.myModify);
  // Cleared when there is no creation time, or the text of the file before would remain.
  if (stat.has_birth)
    FormatFactTimeInto(stat.birth_sec, facts.myCreate);
  else
    facts.myCreate.clear();
}

int FolderView::GetFileData(const std::string& afName) {
  FileStat stat;
  // Read into a local first, so a failure leaves the earlier facts whole.
  if (int error = StatNow(afName, stat); error != 0) return error;
  SetFacts(stat);
  return 0;
}

std::string FolderView::FullFilePath(std::size_t index) const {
  return JoinPath(dir1_->path, File1Entry(index));
}

}  // namespace velmora
