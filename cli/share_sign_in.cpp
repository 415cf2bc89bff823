/*
 * Builds the share file system for the batch program and gives it a callback that asks for a
 * password. A named credentials file is read at once, so a bad one stops the start; the prompt is
 * just handed over here, and runs when the file system calls it. The question and the answer go
 * through /dev/tty, so redirected standard input or output does not disturb them.
 */
#include "cli/share_sign_in.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "core/error_message.h"
#include "platform/interrupt_cleanup.h"
#include "platform/unique_fd.h"

namespace velmora {

std::optional<std::string> AskPasswordOnTerminal(const std::string& share,
                                                 const std::string& user) {
  UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty) return std::nullopt;
  // Echo goes off before the question is out, so that nothing typed after
  // it is ever shown; input already typed is kept.
  termios saved;
  bool quiet = tcgetattr(tty.Get(), &saved) == 0;
  // Ctrl-C or a SIGTERM while echo is off gives the terminal its echo back.
  InterruptCleanup restore;
  if (quiet) {
    // Registered before echo goes off, so that an interrupt between the two steps still finds the
    // saved settings.
    restore = InterruptCleanup::RestoreTerminal(tty.Get(), saved);
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the newline of Enter, so later output starts on a fresh line.
    silent.c_lflag |= ECHONL;
    tcsetattr(tty.Get(), TCSANOW, &silent);
  }
  std::string question = share + " の " + user + " のパスワード: ";
  if (write(tty.Get(), question.data(), question.size()) < 0) {
    if (quiet) tcsetattr(tty.Get(), TCSANOW, &saved);
    return std::nullopt;
  }
  std::string password;
  bool ended = false;
  for (char c; !ended;) {
    ssize_t got = read(tty.Get(), &c, 1);
    // End of input or a read error leaves ended false and the typed part is dropped; a bare Enter
    // instead gives an empty password, not nullopt.
    if (got <= 0) break;
    if (c == '\n' || c == '\r')
      ended = true;
    else
      password += c;
  }
  if (quiet) tcsetattr(tty.Get(), TCSANOW, &saved);
  // Dropped after the settings are back: in the other order an interrupt in between would leave
  // echo off.
  restore.Drop();
  if (!ended) return std::nullopt;
  return password;
}

std::unique_ptr<SmbFileSystem> MakeCliShareFileSystem(const std::string& credentials_file,
                                                      std::string& problem) {
  SmbOptions options;
  if (!credentials_file.empty()) {
    ShareCredentials credentials;
    if (int error = ReadCredentialsFile(credentials_file, credentials); error != 0) {
      problem = "認証ファイルが読めません: " + SysErrorText(SysError::Of(error, credentials_file));
      return nullptr;
    }
    options.credentials = std::move(credentials);
  }
  options.prompt = AskPasswordOnTerminal;
  return std::make_unique<SmbFileSystem>(std::move(options));
}

}  // namespace velmora
