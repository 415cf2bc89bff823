#pragma once
// The all-files list: one entry per listed file of a folder tree, each made
// of the folder, three blanks and the file name, in walk order.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "platform/text_file.h"

namespace velmora {

inline constexpr std::string_view kEntrySeparator = "   ";

class AllFileList {
 public:
  void ClearAllFileList();
  void AddListEntry(const std::string& name, const std::string& folder);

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

  // Called after every change (for the window's list).
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  struct Item {
    std::string text;
    std::size_t folder_size;
  };
  // A deque: growing it never moves or copies the entries already held.
  std::deque<Item> entries_;
  std::function<void()> listener_;
};

// Takes an entry apart at its first run of three blanks. A text without one
// gives two empty parts.
struct EntrySplit {
  std::string gstrEntryFolder;
  std::string gstrEntryFile;
  void SplitListEntry(std::string_view entry);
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
// be a line of its own, and under kCp932 an entry that is not valid UTF-8 or
// holds a character the code page lacks cannot be written either: such an
// entry is left out and named in unwritable. With kUtf8Bom the mark goes
// before the first line written (an empty list stays an empty file).
void SaveFileList(const AllFileList& list, TextSink& sink, SkipList& unwritable,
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

}  // namespace velmora
