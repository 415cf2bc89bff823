#pragma once
// The user's words for what went wrong on the way to a share, where the
// system's text for the errno would not say it.
#include <optional>
#include <string>

namespace velmora {

// errno values the share file system gives for what only a share can
// answer: the server refused the user's sign-in, there is no such server,
// the server did not answer in time. A share that lets the user sign in but
// not into the share gives EACCES, as any refused folder does.
inline constexpr int kShareSignInRefused = 129;  // EKEYREJECTED
inline constexpr int kShareServerUnknown = 113;  // EHOSTUNREACH
inline constexpr int kShareNoAnswer = 110;       // ETIMEDOUT

// The reason for an error met on a share, or nullopt where the system's
// text says it well enough.
std::optional<std::string> ShareErrorReason(int error);

}  // namespace velmora
