#include "copy/copy_tools.h"

#include "core/names.h"
#include "core/paths.h"
#include "platform/sys_error.h"

namespace velmora {

std::string CopyReport::Message() const {
  if (failures.empty()) return kCopyDoneMessage;
  return FormatSkips(failures, {.headline = std::string(kCopyFailMessage) + "（" +
                                            std::to_string(failures.size()) + " 件）",
                                .max_lines = 20});
}

std::string PageBaseName(const std::string& file) {
  return DropLastChars(file, 4);
}

void CopyTools::CopyOneFile(const std::string& source,
                            const std::string& destination,
                            CopyReport& report) {
  std::string error = copier_.CopyFile(source, destination);
  if (!error.empty()) report.failures.Add(source, error);
}

void CopyTools::CopyListedFiles(const AllFileList& list,
                                const std::string& dest, CopyReport& report) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    std::string name(list.Name(i));
    CopyOneFile(JoinPath(list.Folder(i), name), JoinPath(dest, name), report);
  }
}

bool CopyTools::HasCompanionFolder(const std::string& folder,
                                   const std::string& file) {
  std::string base = PageBaseName(file);
  if (base.empty()) return false;
  std::string companion = JoinPath(folder, base + ".files");
  return fs_.IsRealFolder(companion) && fs_.FolderHoldsData(companion);
}

void CopyTools::MakeFolder(const std::string& path) { fs_.MakeFolder(path); }

void CopyTools::CopyFolderFiles(const std::string& src, const std::string& dst,
                                CopyReport& report) {
  FolderView file3(fs_);
  file3.SetFile1Pattern("*.*");
  if (int error = file3.SetFile1Folder(src); error != 0) {
    report.failures.Add(src, error);
    return;
  }
  for (std::size_t i = 0; i < file3.File1Count(); ++i) {
    const std::string& name = file3.File1Entry(i);
    CopyOneFile(JoinPath(src, name), JoinPath(dst, name), report);
  }
}

void CopyTools::CopyListedPages(const AllFileList& list,
                                const std::string& dest, CopyReport& report) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    std::string folder(list.Folder(i));
    std::string name(list.Name(i));
    if (folder.find(".files") != std::string::npos) continue;
    CopyOneFile(JoinPath(folder, name), JoinPath(dest, name), report);
    if (!HasCompanionFolder(folder, name)) continue;
    std::string companion = PageBaseName(name) + ".files";
    std::string target = JoinPath(dest, companion);
    MakeFolder(target);
    // A link or a file in the destination's place would send the copies
    // elsewhere: copy nothing into it.
    if (!fs_.IsRealFolder(target)) {
      report.failures.Add(JoinPath(folder, companion),
                          "コピー先がフォルダではありません: " + target);
      continue;
    }
    CopyFolderFiles(JoinPath(folder, companion), target, report);
  }
}

CopyReport RunCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                          const std::string& dest, FileSystem& fs,
                          FileCopier& copier) {
  session.frame.StartStep();
  ListTree(session, list);
  session.frame.EndStep();
  CopyReport report;
  CopyTools tools(fs, copier);
  if (kind == CopyKind::kListedFiles)
    tools.CopyListedFiles(list, dest, report);
  else
    tools.CopyListedPages(list, dest, report);
  return report;
}

}  // namespace velmora
