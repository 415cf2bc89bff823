#pragma once
// The two HTML commands and the page viewer's buttons "<<", ">>" and "保存".
#include "ui/commands/window_context.h"

namespace velmora {

inline constexpr const char* kPageFilter = "HTML|*.htm;*.html|ALL|*.*";
inline constexpr const char* kPageCopyFailMessage = "一覧ページのコピーを保存できませんでした。";
inline constexpr const char* kNoPageYetMessage =
    "一覧ページがまだありません。先に「HTMLへ出力」で作ってください。";

// The page of the current folder alone: written to myTempPage (a failure is
// shown and the command goes on), the HTML page shown, the browser sent to
// the page file.
void ShowFolderPage(WindowContext& context);

// The page of the current folder and every folder below it: the tree walk,
// the page written from what it collected (also after a cancel), the
// browser sent to the page file without changing the shown page.
void ShowTreePage(WindowContext& context);

// WebCtrlButton(k): 0 back, 1 forward, 2 save a copy of the page file as
// last written, whatever the browser shows. Any other index does nothing.
void WebCtrlButtonClick(WindowContext& context, int index);

// Copies the page file to destination. Returns "" when it was copied or
// when destination is the page file itself (nothing to do), else the
// message to show.
std::string CopyPageFile(FileSystem& fs, FileCopier& copier, const std::string& page,
                         const std::string& destination);

}  // namespace velmora
