#include "output/all_file_list.h"

#include <cstring>

#include "core/paths.h"
#include "core/walk.h"

namespace velmora {

void AllFileList::ClearAllFileList() {
  entries_.clear();
  entries_.shrink_to_fit();
  if (listener_) listener_();
}

void AllFileList::AddListEntry(const std::string& name, const std::string& folder) {
  std::string text;
  text.reserve(folder.size() + kEntrySeparator.size() + name.size());
  text.append(folder).append(kEntrySeparator).append(name);
  entries_.push_back({std::move(text), folder.size()});
  if (listener_) listener_();
}

void EntrySplit::SplitListEntry(std::string_view entry) {
  gstrEntryFolder.clear();
  gstrEntryFile.clear();
  std::size_t p = entry.find(kEntrySeparator);
  if (p == std::string_view::npos) return;
  gstrEntryFolder = entry.substr(0, p);
  gstrEntryFile = entry.substr(p + kEntrySeparator.size());
}

void AppendFolderEntries(Session& session, AllFileList& list) {
  FolderView& view = session.view;
  CivilDate today = session.today();
  std::size_t n = view.File1Count();
  for (std::size_t k = 0; k < n; ++k) {
    // The list shows no times: none are formatted.
    ListedResult result = IsListedFile(view, session.day, k, today, FactText::kNone);
    if (result.error != 0) {
      session.skips.Add(JoinPath(view.File1Folder(), view.File1Entry(k)), result.error);
    } else if (result.listed) {
      list.AddListEntry(view.File1Entry(k), view.File1Folder());
    }
  }
}

void ListTree(Session& session, AllFileList& list) {
  list.ClearAllFileList();
  WalkToList(session, session.view.Dir1Path(),
             [&](const std::string&) { AppendFolderEntries(session, list); });
}

namespace {

// Two plain scans: find_first_of with a set of two searches the set once per
// character of the entry.
bool HoldsLineBreak(const std::string& entry) {
  return std::memchr(entry.data(), '\n', entry.size()) != nullptr ||
         std::memchr(entry.data(), '\r', entry.size()) != nullptr;
}

}  // namespace

void SaveFileList(const AllFileList& list, TextSink& sink, SkipList& unwritable) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const std::string& entry = list.Entry(i);
    if (HoldsLineBreak(entry)) {
      unwritable.Add(JoinPath(list.Folder(i), list.Name(i)), kUnwritableNameReason);
      continue;
    }
    sink.WriteLine(entry);
  }
}

std::string SaveFileListTo(const AllFileList& list, const std::string& path, SkipList& unwritable) {
  auto sink = CreateTextFile(path);
  SaveFileList(list, *sink, unwritable);
  std::string error = sink->Finish();
  return error.empty() ? "" : std::string(kListSaveFailMessage) + "\n" + error;
}

}  // namespace velmora
