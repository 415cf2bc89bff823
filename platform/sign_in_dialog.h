#pragma once
// The window's question for the password of a share, when the server
// refuses the sign-in it was given. The password is only handed back: it
// is never stored, shown or written anywhere.
#include <optional>
#include <string>

namespace velmora {

class SignInDialog {
 public:
  virtual ~SignInDialog() = default;
  // The password of user on share ("server/share"); nullopt when the user
  // cancels. May be asked from any thread.
  virtual std::optional<std::string> AskPassword(const std::string& share,
                                                 const std::string& user) = 0;
};

}  // namespace velmora
