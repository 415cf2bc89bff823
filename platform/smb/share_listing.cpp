/*
 * Sets up libsmbclient contexts and reads share folders through them. ListShareFolder opens a
 * folder, steps through it with the readdir that also fills a stat, has ShareFacts turn each
 * regular file's result into a FileStat, and passes entries to a sink or gathers them in out. The
 * library reports failures through errno, so errno is cleared before the open and before each
 * read.
 */
#include "platform/smb/share_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

SMBCCTX* NewShareContext(void* user_data, smbc_get_auth_data_with_context_fn sign_in,
                         int timeout_ms) {
  SMBCCTX* context = smbc_new_context();
  if (context == nullptr) return nullptr;
  smbc_setOptionUserData(context, user_data);
  smbc_setFunctionAuthDataWithContext(context, sign_in);
  smbc_setOptionUseKerberos(context, 1);
  smbc_setOptionFallbackAfterKerberos(context, 1);
  smbc_setOptionUseCCache(context, 1);
  smbc_setOptionNoAutoAnonymousLogin(context, 1);
  smbc_setTimeout(context, timeout_ms);
  if (smbc_init_context(context) == nullptr) {
    smbc_free_context(context, 1);
    return nullptr;
  }
  return context;
}

void CopyForLibrary(const std::string& text, char* to, int size) {
  // A size of 0 has no room even for the NUL. With size 4, "secret" becomes "sec" and the NUL.
  if (size <= 0) return;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

FileStat ShareFacts(const struct stat& st, const libsmb_file_info* info) {
  FileStat stat;
  stat.modified_sec = st.st_mtime;
  stat.size = st.st_size;
  // A birth time of 0 counts as not known.
  if (info != nullptr && info->btime_ts.tv_sec != 0) {
    stat.has_birth = true;
    stat.birth_sec = info->btime_ts.tv_sec;
  }
  stat.dev = st.st_dev;
  stat.ino = st.st_ino;
  return stat;
}

int ListShareFolder(SMBCCTX* context, const std::string& url, ShareListing& out,
                    ShareEntrySink each, void* to) {
  out.Clear();
  errno = 0;
  SMBCFILE* dir = smbc_getFunctionOpendir(context)(context, url.c_str());
  // EIO stands in when errno was left at 0, since returning 0 would mean success.
  if (dir == nullptr) return errno != 0 ? errno : EIO;
  auto readdir = smbc_getFunctionReaddirPlus2(context);
  struct stat st;
  FolderEntry entry;
  std::optional<FileStat> facts;
  errno = 0;
  while (const libsmb_file_info* info = readdir(context, dir, &st)) {
    entry.name = info->name;
    if (entry.name == ".") {
      // The "." entry carries the folder's own id and is not listed.
      out.self = {static_cast<std::uint64_t>(st.st_dev), st.st_ino};
      errno = 0;
      continue;
    }
    if (entry.name == ".." || entry.name.empty()) {
      errno = 0;
      continue;
    }
    // entry and facts are reused for each name, so the previous one's values must go.
    entry.id = {};
    facts.reset();
    if (S_ISDIR(st.st_mode)) {
      entry.kind = EntryKind::kFolder;
      entry.id = {static_cast<std::uint64_t>(st.st_dev), st.st_ino};
    } else if (S_ISREG(st.st_mode)) {
      entry.kind = EntryKind::kFile;
      facts = ShareFacts(st, info);
    } else {
      entry.kind = EntryKind::kOther;
    }
    if (each != nullptr) {
      // Entries handed over here are not taken back if a later read fails; the sink's owner must
      // heed the return value.
      each(to, entry, facts);
    } else {
      out.entries.push_back(std::move(entry));
      out.facts.push_back(facts);
    }
    errno = 0;
  }
  // The end of the folder and a failed read look alike but for errno.
  int read_error = errno;
  // Closing may change errno, hence the copy taken first.
  smbc_getFunctionClosedir(context)(context, dir);
  // ENOENT counts as the end of the folder here.
  if (read_error != 0 && read_error != ENOENT) {
    out.Clear();
    return read_error;
  }
  return 0;
}

}  // namespace velmora
