#pragma once
// The copy tools: every listed file, or every listed saved page together
// with its companion folder (the folder beside it named after the page less
// its last four characters, followed by ".files"), copied side by side into
// one destination folder.
#include <string>

#include "core/session.h"
#include "core/skip_list.h"
#include "output/all_file_list.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace velmora {

inline constexpr const char* kCopyDoneMessage =
    "所定の場所にファイルをコピーしました。";
inline constexpr const char* kCopyFailMessage =
    "コピーできなかったファイルがあります。";

// What a copy command could not copy.
struct CopyReport {
  SkipList failures;
  // kCopyDoneMessage when everything was copied, else kCopyFailMessage and
  // the files with their reasons.
  std::string Message() const;
};

class CopyTools {
 public:
  CopyTools(FileSystem& fs, FileCopier& copier) : fs_(fs), copier_(copier) {}

  void CopyOneFile(const std::string& source, const std::string& destination,
                   CopyReport& report);
  void CopyListedFiles(const AllFileList& list, const std::string& dest,
                       CopyReport& report);
  void CopyListedPages(const AllFileList& list, const std::string& dest,
                       CopyReport& report);
  // True when the companion folder of folder/file is a real folder (not a
  // link) holding at least one byte of data somewhere below it.
  bool HasCompanionFolder(const std::string& folder, const std::string& file);
  // Creates one folder; an existing folder is simply used.
  void MakeFolder(const std::string& path);
  // Copies the files lying directly in src (not hidden, not below it).
  void CopyFolderFiles(const std::string& src, const std::string& dst,
                       CopyReport& report);

 private:
  FileSystem& fs_;
  FileCopier& copier_;
};

// The base name of a page: its name less its last four characters.
std::string PageBaseName(const std::string& file);

// The copy commands after the picker gave dest: the frame's start step, the
// list walk of the current folder, the end step, then the copy.
enum class CopyKind { kListedFiles, kListedPages };
CopyReport RunCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                          const std::string& dest, FileSystem& fs,
                          FileCopier& copier);

}  // namespace velmora
