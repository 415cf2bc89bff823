#pragma once
// The link page: one folder's listed files, or the files of a folder and all
// folders below it grouped by folder, each group under a heading between
// horizontal rules. Lines end in CR LF; names and paths are written as the
// file system's bytes, escaped only where HTML or a link would misread them.
#include <string>

#include "core/session.h"
#include "platform/text_file.h"

namespace velmora {

inline constexpr const char* kPageFailMessage =
    "「一覧ページを保存するフォルダ」が参照できません。「設定」を確認してください。";

// myTempPage: tempHTML.html in the per-user data folder.
std::string PagePath();

// The target a link of a page names for path: the path itself, or for a
// folder on a share written //server/share/..., its smb:// address.
std::string LinkPath(const std::string& path);

// One line of the one-folder page for File1's entry at index.
std::string FolderLinkLine(const Session& session, std::size_t index);
// The heading of a folder's group.
std::string HeadingLine(const std::string& folder);

// Write the pages into a sink. A listed file whose facts cannot be read is
// left out and added to the session's skips.
void WriteFolderPage(Session& session, TextSink& sink);
void WriteTreePage(const Session& session, TextSink& sink);

// The HTML commands' work: empty List2 and List3, (for the tree page) walk
// the current folder, and write the page file whole or not at all. Return ""
// or the message to show: kPageFailMessage, a line break and what failed.
std::string MakeFolderPage(Session& session, const std::string& page_path);
std::string MakeTreePage(Session& session, const std::string& page_path);
// MakeTreePage for the batch program: the same page, written as the walk
// goes instead of after it, so List2 and List3 stay empty.
std::string MakeTreePageAsWalked(Session& session, const std::string& page_path);

}  // namespace velmora
