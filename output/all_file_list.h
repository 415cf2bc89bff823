#pragma once
// The all-files list: one entry per listed file of a folder tree, each made
// of the folder, three blanks and the file name, in walk order.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "platform/file_copy.h"
#include "platform/text_file.h"

namespace velmora {

inline constexpr std::string_view kEntrySeparator = "   ";

class AllFileList {
 public:
  void ClearAllFileList();
  // identity: the file's device and inode as the walk saw them (unknown
  // when not given), which a copy checks before it reads the file.
  void AddListEntry(const std::string& name, const std::string& folder, FileIdentity identity = {});

  std::size_t Count() const { return entries_.size(); }
  const std::string& Entry(std::size_t i) const { return entries_[i].text; }
  // The folder and the name of entry i exactly as they were added, also
  // where a folder's name holds three blanks in a row.
  std::string_view Folder(std::size_t i) const {
    return std::string_view(entries_[i].text).substr(0, entries_[i].folder_size);
  }
  std::string_view Name(std::size_t i) const {
    return std::string_view(entries_[i].text)
        .substr(entries_[i].folder_size + kEntrySeparator.size());
  }

  FileIdentity Identity(std::size_t i) const { return entries_[i].identity; }
  // The folder the walk that filled the list started from ("" for a list
  // filled by hand); every entry's folder is it or lies below it.
  const std::string& StartFolder() const { return start_folder_; }
  void SetStartFolder(std::string folder) { start_folder_ = std::move(folder); }

  // Called after every change (for the window's list).
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  struct Item {
    std::string text;
    std::size_t folder_size;
    FileIdentity identity;
  };
  // A deque: growing it never moves or copies the entries already held.
  std::deque<Item> entries_;
  std::string start_folder_;
  std::function<void()> listener_;
};

// Adds an entry for each file of File1 that lies inside the day window. A
// file whose facts cannot be read is skipped and named.
void AppendFolderEntries(Session& session, AllFileList& list);

// ClearAllFileList, then the list walk of the current folder.
void ListTree(Session& session, AllFileList& list);

// How the saved list holds its names. kBytes: exactly the file system's
// bytes. kUtf8Bom: the same bytes after a UTF-8 byte-order mark, for
// spreadsheet programs that guess the code page otherwise. kCp932: converted
// from UTF-8 to the Japanese Windows code page.
enum class ListEncoding { kBytes, kUtf8Bom, kCp932 };

// "utf-8-bom" or "cp932"; anything else gives nothing.
std::optional<ListEncoding> ParseListEncoding(std::string_view name);

// Writes every entry as one line. An entry whose name holds CR or LF cannot
// be a line of its own, and under kCp932 an entry that is not valid UTF-8,
// holds a character the code page lacks or whose CP932 bytes read back as
// another text cannot be written either: such an entry is left out and named
// in unwritable. With kUtf8Bom the mark goes
// before the first line written (an empty list stays an empty file).
void SaveFileList(const AllFileList& list, TextSink& sink, SkipList& unwritable,
                  ListEncoding encoding = ListEncoding::kBytes);

// SaveFileList one entry at a time, for a list written as it is made.
class Cp932Converter;
class ListLineWriter {
 public:
  ListLineWriter(TextSink& sink, SkipList& unwritable, ListEncoding encoding);
  ~ListLineWriter();
  ListLineWriter(const ListLineWriter&) = delete;
  ListLineWriter& operator=(const ListLineWriter&) = delete;
  // Writes entry i of list as SaveFileList would, in its turn.
  void Write(const AllFileList& list, std::size_t i);
  // The same for the entry of name in folder, without a list.
  void Write(std::string_view folder, std::string_view name);

 private:
  // entry is folder, the separator and name.
  void WriteEntry(std::string_view entry, std::string_view folder, std::string_view name);

  TextSink& sink_;
  SkipList& unwritable_;
  bool bom_pending_;
  std::unique_ptr<Cp932Converter> cp932_;
  std::string line_;
  std::string entry_;
};

// The list walk of the current folder written straight into sink: each
// folder's lines as soon as the walk has listed that folder, with the bytes
// SaveFileList writes after ListTree, without holding the whole list.
void WriteTreeList(Session& session, TextSink& sink, SkipList& unwritable,
                   ListEncoding encoding = ListEncoding::kBytes);

// The save command's work: the list written to path whole or not at all.
// Returns "" or the message to show.
std::string SaveFileListTo(const AllFileList& list, const std::string& path, SkipList& unwritable,
                           ListEncoding encoding = ListEncoding::kBytes);

inline constexpr const char* kListSaveFailMessage = "一覧をファイルに保存できませんでした。";
inline constexpr const char* kUnwritableNameReason =
    "名前に改行が含まれるため、一覧の行に書けません";
inline constexpr const char* kUnconvertibleNameReason =
    "名前を CP932 で表せないため、一覧の行に書けません";
// CP932 writes the name with the code of another character (a yen sign as
// the backslash, an overline as the tilde): its bytes read back otherwise.
inline constexpr const char* kAlteredNameReason =
    "名前が CP932 では別の名前として読まれるため、一覧の行に書けません";
// The system offers no CP932 conversion (its iconv modules are missing).
inline constexpr const char* kNoCp932Reason =
    "この環境では CP932 に変換できないため、一覧の行に書けません";

}  // namespace velmora
