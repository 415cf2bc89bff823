#pragma once
// One folder of a share as a single read of it gives it: its entries and,
// for each, the facts the read brought (sizes, times, which file it is), so
// that a walk's stats of the listed files need no further request. Used by
// the program itself and by its share readers (share_reader_service), which
// read folders in processes of their own.
#include <libsmbclient.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velmora {

struct ShareListing {
  FolderId self;  // of the folder read, where the server tells it
  std::vector<FolderEntry> entries;
  // One for each entry: the file's facts, nullopt for what is not a
  // regular file.
  std::vector<std::optional<FileStat>> facts;

  void Clear() {
    self = {};
    entries.clear();
    facts.clear();
  }
};

// How a client context is set up: a ticket first, then the password given
// by the context's sign-in callback, never a silent anonymous sign-in
// (which would show another user's view of the share).
SMBCCTX* NewShareContext(void* user_data, smbc_get_auth_data_with_context_fn sign_in,
                         int timeout_ms);

// Reads the folder at url (the library's form) with context; 0 or an errno
// value, the listing then empty. A read that fails part way fails whole.
// each, when given, is handed every entry as it is read (with its facts),
// and the listing then keeps none of them.
using ShareEntrySink = void (*)(void* to, FolderEntry& entry, std::optional<FileStat>& facts);
int ListShareFolder(SMBCCTX* context, const std::string& url, ShareListing& out,
                    ShareEntrySink each = nullptr, void* to = nullptr);

// Puts text into a buffer of size bytes that the library's sign-in
// callback hands over, cut to fit, always ended by a NUL.
void CopyForLibrary(const std::string& text, char* to, int size);

// The facts of a file as the library reports them.
FileStat ShareFacts(const struct stat& st, const libsmb_file_info* info);

}  // namespace velmora
