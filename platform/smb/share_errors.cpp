/*
 * Turns errno values met on a share into Japanese sentences for the user.
 */
#include "platform/smb/share_errors.h"

#include <cerrno>

namespace velmora {

// The header spells these numbers out; a platform whose errno values differ stops the build here.
static_assert(kShareSignInRefused == EKEYREJECTED && kShareServerUnknown == EHOSTUNREACH &&
              kShareNoAnswer == ETIMEDOUT);

std::optional<std::string> ShareErrorReason(int error) {
  switch (error) {
    case kShareSignInRefused:
      return "サーバーがサインインを受け付けませんでした (利用者名かパスワードが違います)";
    case kShareServerUnknown:
      return "そのサーバーが見つかりません";
    case kShareNoAnswer:
      return "サーバーが応答しません";
    case EACCES:
    case EPERM:
      return "共有フォルダがアクセスを許しません";
    case ECONNREFUSED:
      return "サーバーが接続を受け付けません";
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE:
      return "サーバーとの接続が切れました";
    // ENOENT, for one, ends here, and the caller finds the words.
    default:
      return std::nullopt;
  }
}

}  // namespace velmora
