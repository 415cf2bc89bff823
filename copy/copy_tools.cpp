/*
 * Copies files into one destination folder and collects in a CopyReport what failed or was
 * replaced. The destination is opened first, because its identity is handed to the SourceTree,
 * which then tells when a source folder is shut out. Both listed copies run through
 * CopyEachListed: it reaches each folder through the tree, copies the file with CopyAt and, for
 * pages, the companion folder with CopyCompanion. The map copied_ lives as long as the CopyTools
 * object and is how a second file with the same destination is noticed.
 */
#include "copy/copy_tools.h"

#include <algorithm>
#include <cerrno>

#include "core/error_message.h"
#include "core/names.h"
#include "core/paths.h"
#include "core/walk_reader.h"
#include "platform/unique_fd.h"

namespace velmora {
namespace {

// The limit for each of the two parts of the message; the counts in the headlines cover every
// entry.
constexpr std::size_t kShownLines = 20;

// Splits a path into its names, dropping empty ones: "/a//b/" gives "a" and "b". The views point
// into path, so its characters must outlive the result.
std::vector<std::string_view> Names(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    if (!name.empty()) names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

// The part of folder below start, or the whole folder where it does not lie
// below start.
std::string_view BelowStart(std::string_view folder, std::string_view start) {
  if (start.empty() || folder.substr(0, start.size()) != start) return folder;
  std::string_view rest = folder.substr(start.size());
  // The match must end at a name's end: "/database" is not below "/data", as the rest "base" does
  // not begin with a slash. A start such as "/" ends in the slash itself, so there the rest may
  // begin with a name.
  if (!rest.empty() && rest.front() != '/' && start.back() != '/') return folder;
  return rest;
}

// The deepest folder that holds every entry's folder (a list filled by
// hand has no start folder of its own).
std::string CommonFolder(const AllFileList& list) {
  // An empty list gives "", while entries with nothing in common give "/".
  if (list.Count() == 0) return "";
  std::vector<std::string_view> common = Names(list.Folder(0));
  for (std::size_t i = 1; i < list.Count() && !common.empty(); ++i) {
    std::vector<std::string_view> names = Names(list.Folder(i));
    std::size_t k = 0;
    while (k < common.size() && k < names.size() && common[k] == names[k]) ++k;
    // Whole names are compared, not characters: "/a/b/c" and "/a/bd" share just "a", so the result
    // is "/a".
    common.resize(k);
  }
  std::string folder;
  for (std::string_view name : common) folder.append("/").append(name);
  return folder.empty() ? "/" : folder;
}

std::string StartOf(const AllFileList& list) {
  return list.StartFolder().empty() ? CommonFolder(list) : list.StartFolder();
}

}  // namespace

// The shut_out count is not looked at here: it reaches the message as the entry that
// CopyEachListed adds to failures.
std::string CopyReport::Message() const {
  if (Clean()) return kCopyDoneMessage;
  std::string text;
  if (!failures.empty()) {
    text = FormatSkips(failures, {.headline = std::string(kCopyFailMessage) + "（" +
                                              std::to_string(failures.size()) + " 件）",
                                  .max_lines = kShownLines});
  }
  if (!replaced.empty()) {
    // The same shape as the failures: a headline, then "path: reason".
    SkipList lines;
    // Each line stands under the earlier source, since that is the file whose copy is gone.
    for (const auto& [earlier, later] : replaced) lines.Add(earlier, ReplacedReason(later));
    if (!text.empty()) text += "\n";
    text += FormatSkips(lines, {.headline = std::string(kCopyReplacedMessage) + "（" +
                                            std::to_string(replaced.size()) + " 件）",
                                .max_lines = kShownLines});
  }
  return text;
}

std::string ReplacedReason(const std::string& later) { return later + " で置き換えられました"; }

std::string PageBaseName(const std::string& file) { return DropLastChars(file, 4); }

// Names of start itself do not count. With start "/p/a.files", the folder "/p/a.files/img" leaves
// "/img" and gives false, so pages can be copied out of a start folder that is itself a companion
// folder.
bool LiesInCompanionFolder(std::string_view folder, std::string_view start) {
  constexpr std::string_view kSuffix = ".files";
  for (std::string_view name : Names(BelowStart(folder, start)))
    if (name.size() >= kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix)
      return true;
  return false;
}

// The open destination folder. The identity recognises it whatever path leads there, which
// comparing path would not.
struct CopyTools::Destination {
  UniqueFd fd;
  FileIdentity identity;
  std::string path;
};

bool CopyTools::OpenDestination(const std::string& dest, Destination& out, CopyReport& report) {
  out.path = dest;
  if (SysError error = OpenDestinationFolder(dest, out.fd, out.identity)) {
    report.failures.Add(dest, SysErrorReason(error));
    return false;
  }
  return true;
}

void CopyTools::CopyOneFile(const std::string& source, const std::string& destination,
                            CopyReport& report) {
  if (SysError error = copier_.CopyFile(source, destination)) {
    // The entry already names source, so the bare reason is enough; an error about another path
    // needs the text that goes with that path.
    report.failures.Add(source, error.path == source ? SysErrorReason(error) : SysErrorText(error));
    return;
  }
  // Entered after a successful copy, so a failed one is not reported as replacing anything.
  // emplace leaves an existing entry alone, so it->second is still the earlier source. Sources A,
  // B and C for one destination give the pairs (A, B) and (B, C).
  auto [it, inserted] = copied_.emplace(destination, source);
  if (!inserted) {
    report.replaced.emplace_back(it->second, source);
    it->second = source;
  }
}

// The same bookkeeping as CopyOneFile, but the files are reached by name inside folders already
// open. The two paths serve the messages and the key in copied_.
void CopyTools::CopyAt(int source_folder, const std::string& name, FileIdentity expected,
                       const std::string& source_path, int dest_folder,
                       const std::string& dest_folder_path, CopyReport& report) {
  std::string dest_path = JoinPath(dest_folder_path, name);
  if (SysError error = copier_.CopyFileAt(source_folder, name, expected, dest_folder, name,
                                          source_path, dest_path)) {
    report.failures.Add(source_path,
                        error.path == source_path ? SysErrorReason(error) : SysErrorText(error));
    return;
  }
  auto [it, inserted] = copied_.emplace(dest_path, source_path);
  if (!inserted) {
    report.replaced.emplace_back(it->second, source_path);
    it->second = source_path;
  }
}

void CopyTools::CopyListedFiles(const AllFileList& list, const std::string& dest,
                                CopyReport& report) {
  CopyEachListed(list, dest, /*with_companions=*/false, report);
}

bool CopyTools::HasCompanionFolder(const std::string& folder, const std::string& file) {
  std::string base = PageBaseName(file);
  // Without a base the companion would be a folder called just ".files", which belongs to no page.
  if (base.empty()) return false;
  std::string companion = JoinPath(folder, base + ".files");
  return fs_.IsRealFolder(companion) && fs_.FolderHoldsData(companion);
}

void CopyTools::MakeFolder(const std::string& path) { fs_.MakeFolder(path); }

void CopyTools::CopyFolderFilesAt(int src, const std::string& src_path, int dst,
                                  const std::string& dst_path, CopyReport& report) {
  std::vector<std::string> names;
  if (SysError error = SourceTree::ListFiles(src, src_path, names)) {
    report.failures.Add(src_path, SysErrorReason(error));
    return;
  }
  // Sorted so that the copies, and the lines of the report, do not depend on the order in which
  // the folder lists its names.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return FoldedLess(a, b); });
  // These names come from a fresh listing and not from the walk, so there is no recorded identity
  // to pass as expected.
  for (const std::string& name : names)
    CopyAt(src, name, {}, JoinPath(src_path, name), dst, dst_path, report);
}

void CopyTools::CopyFolderFiles(const std::string& src, const std::string& dst,
                                CopyReport& report) {
  Destination d;
  if (!OpenDestination(dst, d, report)) return;
  SourceTree tree;
  int fd;
  bool shut_out;
  // The tree starts at src itself, so the one folder asked for is its start folder.
  SysError error = tree.Open(src, d.identity, WalkDescriptorBudget());
  if (!error) error = tree.Folder(src, fd, shut_out);
  if (error) {
    report.failures.Add(src, SysErrorReason(error));
    return;
  }
  if (shut_out) {
    report.failures.Add(dst, kCopyShutOutReason);
    return;
  }
  CopyFolderFilesAt(fd, src, d.fd.Get(), dst, report);
  // Runs even after single files failed, so that the copies that did succeed are synced.
  if (SysError sync = SyncFolder(d.fd.Get(), dst)) report.failures.Add(dst, SysErrorReason(sync));
}

void CopyTools::CopyListedPages(const AllFileList& list, const std::string& dest,
                                CopyReport& report) {
  CopyEachListed(list, dest, /*with_companions=*/true, report);
}

// The loop of both listed-file copies: each entry's folder is reached from
// the start folder, never by its path; what lies in the destination is
// counted and reported once.
void CopyTools::CopyEachListed(const AllFileList& list, const std::string& dest,
                               bool with_companions, CopyReport& report) {
  Destination d;
  if (!OpenDestination(dest, d, report)) return;
  std::string start = StartOf(list);
  SourceTree tree;
  // Without the start folder no entry can be reached, so this ends the whole copy; errors inside
  // the loop cost one entry each.
  if (SysError error = tree.Open(start, d.identity, WalkDescriptorBudget())) {
    report.failures.Add(start, SysErrorReason(error));
    return;
  }
  for (std::size_t i = 0; i < list.Count(); ++i) {
    std::string folder(list.Folder(i));
    std::string name(list.Name(i));
    // Such a file goes along with its page's companion folder; taken as a page too, it would also
    // land directly in dest.
    if (with_companions && LiesInCompanionFolder(folder, start)) continue;
    int fd;
    bool shut_out;
    if (SysError error = tree.Folder(folder, fd, shut_out)) {
      // The entry names the file while the error concerns a folder on the way to it, so the full
      // text is used.
      report.failures.Add(JoinPath(folder, name), SysErrorText(error));
      continue;
    }
    if (shut_out) {
      // Counted here and reported after the loop, so a thousand such files make one line and not a
      // thousand.
      ++report.shut_out;
      continue;
    }
    // The identity the walk recorded goes along, so that a different file now under this name can
    // be told apart.
    CopyAt(fd, name, list.Identity(i), JoinPath(folder, name), d.fd.Get(), dest, report);
    // Asked whether or not the page itself was copied: a failed page does not hold back its
    // companion folder.
    if (with_companions && HasCompanionFolder(folder, name))
      CopyCompanion(fd, folder, name, d, dest, report);
  }
  if (report.shut_out > 0)
    report.failures.Add(
        dest, std::string(kCopyShutOutReason) + "（" + std::to_string(report.shut_out) + " 件）");
  if (SysError error = SyncFolder(d.fd.Get(), dest))
    report.failures.Add(dest, SysErrorReason(error));
}

// Pages of the same name from different folders share one target: x/a.htm and y/a.htm both fill
// dest/a.files. A file name found in both is then reported as replaced, through copied_.
void CopyTools::CopyCompanion(int folder_fd, const std::string& folder, const std::string& name,
                              const Destination& d, const std::string& dest, CopyReport& report) {
  std::string companion = PageBaseName(name) + ".files";
  std::string source = JoinPath(folder, companion);
  std::string target = JoinPath(dest, companion);
  UniqueFd source_fd;
  if (SysError error = SourceTree::OpenSubfolder(folder_fd, companion, source, source_fd)) {
    report.failures.Add(source, SysErrorReason(error));
    return;
  }
  // The destination may itself be this companion folder, and copying it would put its files into a
  // folder inside itself. It adds one to the count, however many files it holds.
  if (IdentityOf(source_fd.Get()) == d.identity) {
    ++report.shut_out;
    return;
  }
  // A link or a file in the destination's place would send the copies
  // elsewhere: copy nothing into it.
  UniqueFd target_fd;
  if (SysError error = MakeAndOpenFolder(d.fd.Get(), companion, target, target_fd)) {
    // ENOTDIR gets wording of its own that names the target, because the entry stands under the
    // source.
    report.failures.Add(source, error.error == ENOTDIR
                                    ? "コピー先がフォルダではありません: " + target
                                    : SysErrorText(error));
    return;
  }
  CopyFolderFilesAt(source_fd.Get(), source, target_fd.Get(), target, report);
  // This folder has to be synced by itself; the sync at the end of CopyEachListed is for dest.
  if (SysError sync = SyncFolder(target_fd.Get(), target))
    report.failures.Add(target, SysErrorReason(sync));
}

CopyReport RunCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                          const std::string& dest, FileSystem& fs, FileCopier& copier) {
  session.frame.StartStep();
  // Fills the list that the copy then reads, so it must come first. The frame's step covers the
  // walk alone; the copy runs after it has ended.
  ListTree(session, list);
  session.frame.EndStep();
  CopyReport report;
  // A new object for each command, so replaced copies are noticed within one run and not across
  // runs.
  CopyTools tools(fs, copier);
  if (kind == CopyKind::kListedFiles)
    tools.CopyListedFiles(list, dest, report);
  else
    tools.CopyListedPages(list, dest, report);
  return report;
}

}  // namespace velmora
