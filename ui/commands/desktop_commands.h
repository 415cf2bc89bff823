#pragma once
// What the window hands to the desktop and takes from it: the page file
// opened in the user's own browser, a link's folder in the file manager, a
// document the viewer does not show itself, and a folder (or a file, for
// its folder) dropped onto the window. Whatever the desktop cannot open is
// named in a message, never dropped silently.
#include <string>

#include "ui/commands/window_context.h"

namespace velmora {

inline constexpr const char* kOpenPageFailMessage =
    "一覧ページを既定のブラウザで開けませんでした。";
inline constexpr const char* kOpenLinkFolderFailMessage = "リンク先のフォルダを開けませんでした。";
inline constexpr const char* kOpenFileFailMessage = "このファイルを開くプログラムがありません。";
inline constexpr const char* kOpenProgramRefusedMessage =
    "プログラムや起動用のファイルはページから開きません。";
inline constexpr const char* kLinkNotLocalMessage = "ローカルのファイルでないリンクは開きません。";
// A file that another user could replace after it was checked is handed on
// only as a private copy; this says the copy could not be made.
inline constexpr const char* kOpenCopyFailMessage =
    "ほかのユーザーが書き換えられる場所のファイルのため写しを作って開こうとしましたが、"
    "写しを作れませんでした。";
// The viewer stopped a page whose drawing took more memory than allowed.
inline constexpr const char* kPageTooLargeMessage =
    "ページの表示に使うメモリが上限を超えたため、表示を止めました。";

// "既定のブラウザで開く": the page file as last written, handed to the
// desktop.
void OpenPageInDesktopBrowser(WindowContext& context);

// "フォルダを開く" on a link to target (a local path): the folder that holds
// the link's target, in the desktop's file manager.
void OpenLinkFolder(WindowContext& context, const std::string& target);

// A link to a document that the viewer does not show itself.
void OpenWithDesktop(WindowContext& context, const std::string& path);

// A folder dropped onto the window is shown; a dropped file shows the folder
// that holds it. While a command runs nothing changes. A folder that cannot
// be read is reported and the view stays.
void ShowDroppedPath(WindowContext& context, const std::string& path);

// The folder that holds path ("/" for a name in the root); path itself when
// it has no "/" at all.
std::string HoldingFolder(const std::string& path);

}  // namespace velmora
