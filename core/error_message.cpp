/*
 * Turns a SysError into the user's sentence. A refusal is looked at first and has a fixed
 * sentence, whatever errno comes with it; without one the errno is put into words, and the path
 * decides which table is asked.
 */
#include "core/error_message.h"

#include "platform/smb/share_address.h"
#include "platform/smb/share_errors.h"

namespace velmora {

std::string SysErrorReason(const SysError& error) {
  switch (error.refusal) {
    case Refusal::kForeignLink:
      return "共有フォルダにある他の利用者のリンクなので、たどりません";
    case Refusal::kForeignFile:
      return "共有フォルダにある他の利用者のファイルなので、書き込みません";
    case Refusal::kNotRegular:
      return "通常のファイルではありません";
    case Refusal::kSameFile:
      return "コピー元とコピー先が同じファイルです";
    case Refusal::kChanged:
      return "一覧を作った後で別のものに替わっています";
    case Refusal::kForeignFolder:
      return "他の利用者が変えられるフォルダなので、使いません";
    case Refusal::kForeignSourceLink:
      return "リンクが他の利用者のものなので、たどりませんでした";
    case Refusal::kChangedWhileCopied:
      return "コピーしている間に変わったので、コピーしませんでした";
    case Refusal::kNone:
      break;
  }
  // The share's table may have no wording for an errno; the general text below then serves.
  if (IsShareAddress(error.path))
    if (std::optional<std::string> reason = ShareErrorReason(error.error)) return *reason;
  return ErrorText(error.error);
}

std::string SysErrorText(const SysError& error) {
  if (error.path.empty()) return SysErrorReason(error);
  return error.path + ": " + SysErrorReason(error);
}

}  // namespace velmora
