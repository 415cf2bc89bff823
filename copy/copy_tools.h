#pragma once
// The copy tools: every listed file, or every listed saved page together
// with its companion folder (the folder beside it named after the page less
// its last four characters, followed by ".files"), copied side by side into
// one destination folder.
//
// What is read: each listed file from the folder the list's walk started
// from, one folder at a time and never through a link to a folder, and only
// when it is still the file the walk saw (device and inode); a file listed
// through a link to a file is copied as its content. The destination folder
// and everything below it are never read as sources (a copy into a folder
// of the tree), which the report says once. What is written: each copy
// through an OutputFile (see platform/file_copy.h), the destination folders
// synced at the end.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/session.h"
#include "core/skip_list.h"
#include "output/all_file_list.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"

namespace velmora {

inline constexpr const char* kCopyDoneMessage = "所定の場所にファイルをコピーしました。";
inline constexpr const char* kCopyFailMessage = "コピーできなかったファイルがあります。";
inline constexpr const char* kCopyReplacedMessage =
    "同じ名前のため、後に一覧にあるファイルで置き換えられたコピーがあります。";
inline constexpr const char* kCopyShutOutReason =
    "コピー先のフォルダとその中のファイルは、コピー元にしませんでした";

// What a copy command did not do as asked.
struct CopyReport {
  // Files that could not be copied, with their reasons; the destination
  // folder, once, when files inside it were left out.
  SkipList failures;
  // Copies that a later listed file of the same name replaced: the earlier
  // source, then the later one.
  std::vector<std::pair<std::string, std::string>> replaced;
  // How many listed files lay in the destination folder or below it.
  std::size_t shut_out = 0;

  // True when everything listed was copied and nothing replaced.
  bool Clean() const { return failures.empty() && replaced.empty(); }
  // kCopyDoneMessage when Clean, else kCopyFailMessage with the files and
  // their reasons and/or kCopyReplacedMessage with the replaced copies.
  std::string Message() const;
};

class CopyTools {
 public:
  CopyTools(FileSystem& fs, FileCopier& copier) : fs_(fs), copier_(copier) {}

  // One file by path (source and destination full paths).
  void CopyOneFile(const std::string& source, const std::string& destination, CopyReport& report);
  void CopyListedFiles(const AllFileList& list, const std::string& dest, CopyReport& report);
  void CopyListedPages(const AllFileList& list, const std::string& dest, CopyReport& report);
  // True when the companion folder of folder/file is a real folder (not a
  // link) holding at least one byte of data somewhere below it.
  bool HasCompanionFolder(const std::string& folder, const std::string& file);
  // Creates one folder; an existing folder is simply used.
  void MakeFolder(const std::string& path);
  // Copies the files lying directly in src (not hidden, not below it).
  void CopyFolderFiles(const std::string& src, const std::string& dst, CopyReport& report);

 private:
  struct Destination;
  bool OpenDestination(const std::string& dest, Destination& out, CopyReport& report);
  void CopyAt(int source_folder, const std::string& name, FileIdentity expected,
              const std::string& source_path, int dest_folder, const std::string& dest_folder_path,
              CopyReport& report);
  void CopyEachListed(const AllFileList& list, const std::string& dest, bool with_companions,
                      CopyReport& report);
  void CopyCompanion(int folder_fd, const std::string& folder, const std::string& name,
                     const Destination& d, const std::string& dest, CopyReport& report);
  void CopyFolderFilesAt(int src, const std::string& src_path, int dst, const std::string& dst_path,
                         CopyReport& report);

  FileSystem& fs_;
  FileCopier& copier_;
  // Names already copied in this run: destination path -> source path.
  std::unordered_map<std::string, std::string> copied_;
};

// "<later> で置き換えられました": why the copy of a file is gone.
std::string ReplacedReason(const std::string& later);

// The base name of a page: its name less its last four characters.
std::string PageBaseName(const std::string& file);

// True when a folder name of folder below start ends in ".files" (letter
// case counts): a file there lies inside a companion folder and is no page
// of its own.
bool LiesInCompanionFolder(std::string_view folder, std::string_view start);

// The copy commands after the picker gave dest: the frame's start step, the
// list walk of the current folder, the end step, then the copy.
enum class CopyKind { kListedFiles, kListedPages };
CopyReport RunCopyCommand(Session& session, AllFileList& list, CopyKind kind,
                          const std::string& dest, FileSystem& fs, FileCopier& copier);

}  // namespace velmora
