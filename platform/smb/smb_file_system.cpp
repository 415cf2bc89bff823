#include "platform/smb/smb_file_system.h"

#include <dlfcn.h>
#include <libsmbclient.h>
#include <netdb.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>

#include "platform/path.h"
#include "platform/smb/share_address.h"
#include "platform/smb/share_facts_cache.h"
#include "platform/smb/share_listing.h"
#include "platform/smb/share_readers.h"

namespace velmora {
namespace {

std::string Trimmed(std::string text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  std::size_t last = text.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::string LoginName() {
  if (const char* user = getenv("USER"); user != nullptr && *user != '\0') return user;
  if (passwd* pw = getpwuid(getuid()); pw != nullptr) return pw->pw_name;
  return "";
}

// Making and freeing contexts reads and changes the library's process-wide
// configuration: one file system at a time.
std::shared_mutex& LibraryLock() {
  static std::shared_mutex lock;
  return lock;
}

// The library keeps its per-call scratch memory in one place per process
// unless it is given thread-local storage and locks; the function that
// takes them lives in its utility library, which it loads. With them, each
// context can be used on its own thread at the same time as the others.
struct ThreadFunctions {
  int (*create_mutex)(const char*, void**, const char*);
  void (*destroy_mutex)(void*, const char*);
  int (*lock_mutex)(void*, int, const char*);
  int (*create_tls)(const char*, void**, const char*);
  void (*destroy_tls)(void**, const char*);
  int (*set_tls)(void*, const void*, const char*);
  void* (*get_tls)(void*, const char*);
};

// The library keeps most of its locks and keys for the life of the
// process: they are held here, where they stay reachable, until it gives
// one back.
struct KeptObjects {
  std::mutex mutex;
  std::set<void*> objects;
};

KeptObjects& Kept() {
  static auto* kept = new KeptObjects;  // never freed: the library may lock at exit
  return *kept;
}

template <typename T>
T* Keep(T* made) {
  std::lock_guard<std::mutex> hold(Kept().mutex);
  Kept().objects.insert(made);
  return made;
}

template <typename T>
void Drop(T* made) {
  {
    std::lock_guard<std::mutex> hold(Kept().mutex);
    Kept().objects.erase(made);
  }
  delete made;
}

bool GiveLibraryThreads() {
  static const ThreadFunctions functions = {
      [](const char*, void** lock, const char*) {
        auto* mutex = Keep(new pthread_mutex_t);
        pthread_mutex_init(mutex, nullptr);
        *lock = mutex;
        return 0;
      },
      [](void* lock, const char*) {
        pthread_mutex_destroy(static_cast<pthread_mutex_t*>(lock));
        Drop(static_cast<pthread_mutex_t*>(lock));
      },
      [](void* lock, int type, const char*) {
        auto* mutex = static_cast<pthread_mutex_t*>(lock);
        return type == 1 ? pthread_mutex_lock(mutex) : pthread_mutex_unlock(mutex);
      },
      [](const char*, void** key, const char*) {
        if (*key != nullptr) return 0;
        auto* made = Keep(new pthread_key_t);
        if (pthread_key_create(made, nullptr) != 0) {
          Drop(made);
          return -1;
        }
        *key = made;
        return 0;
      },
      [](void** key, const char*) {
        auto* made = static_cast<pthread_key_t*>(*key);
        if (made == nullptr) return;
        pthread_key_delete(*made);
        Drop(made);
        *key = nullptr;
      },
      // The library asks for its storage before it has made the key.
      [](void* key, const void* value, const char*) {
        return key == nullptr ? EINVAL
                              : pthread_setspecific(*static_cast<pthread_key_t*>(key), value);
      },
      [](void* key, const char*) {
        return key == nullptr ? nullptr : pthread_getspecific(*static_cast<pthread_key_t*>(key));
      },
  };
  using SetFunctions = int (*)(const ThreadFunctions*);
  auto set = reinterpret_cast<SetFunctions>(dlsym(RTLD_DEFAULT, "smb_thread_set_functions"));
  return set != nullptr && set(&functions) == 0;
}

}  // namespace

int ReadCredentialsFile(const std::string& path, ShareCredentials& out) {
  std::ifstream in(path);
  if (!in) return errno != 0 ? errno : ENOENT;
  out = ShareCredentials{};
  std::string line;
  while (std::getline(in, line)) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = Trimmed(line.substr(0, equals));
    std::string value = Trimmed(line.substr(equals + 1));
    if (name == "username") {
      if (std::size_t slash = value.find('\\'); slash != std::string::npos) {
        out.domain = value.substr(0, slash);
        value = value.substr(slash + 1);
      }
      out.user = value;
    } else if (name == "password") {
      out.password = value;
    } else if (name == "domain") {
      out.domain = value;
    }
  }
  return 0;
}

struct SmbFileSystem::Impl {
  SmbOptions options;
  // The program's own calls go one at a time (see Run), on one context;
  // the walk's readers read in processes of their own (ShareReaders).
  std::mutex one_at_a_time;
  SMBCCTX* context = nullptr;  // guarded by one_at_a_time
  // The walk's folder reads, side by side, once a share is signed in to.
  std::unique_ptr<ShareReaders> readers;

  std::mutex mutex;  // guards everything below
  ShareCredentials credentials;
  std::uint64_t credentials_generation = 1;  // counts the changes of credentials
  int prompts = 0;
  // Shares a sign-in has reached: a refusal there is the folder's own.
  std::set<std::string> signed_in;
  ShareFactsCache facts;  // of the folders read, by their shown paths

  // The user signed in as: the one given, else the login name. The caller
  // holds mutex.
  std::string SignInUser() const {
    return credentials.user.empty() ? LoginName() : credentials.user;
  }

  static void Auth(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroup_size,
                   char* user, int user_size, char* password, int password_size) {
    auto* self = static_cast<Impl*>(smbc_getOptionUserData(context));
    std::lock_guard<std::mutex> hold(self->mutex);
    const ShareCredentials& given = self->credentials;
    if (!given.domain.empty()) CopyForLibrary(given.domain, workgroup, workgroup_size);
    CopyForLibrary(self->SignInUser(), user, user_size);
    CopyForLibrary(given.password, password, password_size);
  }

  // The program's one context, made on the first call (under the library
  // lock: making one changes the library's process-wide configuration).
  SMBCCTX* Context() {
    if (context == nullptr) {
      std::unique_lock<std::shared_mutex> alone(LibraryLock());
      context = NewShareContext(this, &Impl::Auth, options.timeout_ms);
    }
    return context;
  }

  // Why the first call on a share failed, told apart where the library
  // gives one errno for several causes.
  int Explained(SMBCCTX* context, const ShareAddress& address, int error) {
    std::string share = ShareName(address);
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (signed_in.count(share) != 0) return error;
    }
    if (error == EINVAL) {
      // The library says no more when it cannot find the server, nor when
      // it had no password to offer.
      addrinfo* found = nullptr;
      if (getaddrinfo(address.server.c_str(), nullptr, nullptr, &found) != 0)
        return kShareServerUnknown;
      freeaddrinfo(found);
      std::lock_guard<std::mutex> hold(mutex);
      return credentials.password.empty() ? kShareSignInRefused : error;
    }
    if (error != EACCES && error != EPERM) return error;
    // The server's own pipe share takes anyone who signed in: refused
    // there, it is the sign-in that was refused, else the share.
    ShareAddress pipe = address;
    pipe.share = "IPC$";
    pipe.names.clear();
    SMBCFILE* dir = smbc_getFunctionOpendir(context)(context, ShareUrl(pipe).c_str());
    int pipe_error = dir == nullptr ? errno : 0;
    if (dir != nullptr) smbc_getFunctionClosedir(context)(context, dir);
    return pipe_error == EACCES || pipe_error == EPERM ? kShareSignInRefused : EACCES;
  }

  // Runs call with a context; a refused sign-in asks the prompt for a
  // password and tries again.
  template <typename Call>
  int Run(const ShareAddress& address, Call call) {
    for (int attempt = 1;; ++attempt) {
      int error = 0;
      {
        // One call into the library at a time, whatever the readers: with
        // calls side by side, even on contexts of their own and with the
        // library's locks handed to it, a walk of many readers now and then
        // ended in a crash inside the library or two threads spinning in
        // its memory pools after the server had gone.
        std::lock_guard<std::mutex> serial(one_at_a_time);
        SMBCCTX* context = Context();
        if (context == nullptr) return ENOMEM;
        errno = 0;
        error = call(context);
        if (error == 0) {
          std::lock_guard<std::mutex> hold(mutex);
          signed_in.insert(ShareName(address));
          return 0;
        }
        // The library has been seen to fail a call on a share it is signed
        // in to with one of these now and then, the same call then
        // working: tried again, a few times.
        if ((error == EINVAL || error == ENOMEM) && attempt < kAttempts && SignedIn(address))
          continue;
        error = Explained(context, address, error);
        // Connections made with a refused password are not reused.
        if (error == kShareSignInRefused) smbc_getFunctionPurgeCachedServers(context)(context);
      }
      if (error != kShareSignInRefused || !AskPassword(address)) return error;
    }
  }

  static constexpr int kAttempts = 3;

  bool SignedIn(const ShareAddress& address) {
    std::lock_guard<std::mutex> hold(mutex);
    return signed_in.count(ShareName(address)) != 0;
  }

  bool AskPassword(const ShareAddress& address) {
    std::unique_lock<std::mutex> hold(mutex);
    if (!options.prompt || prompts >= kMaxPrompts) return false;
    ++prompts;
    std::string user = SignInUser();
    hold.unlock();
    std::optional<std::string> password = options.prompt(ShareName(address), user);
    hold.lock();
    if (!password) {
      prompts = kMaxPrompts;
      return false;
    }
    credentials.user = user;
    credentials.password = *password;
    ++credentials_generation;
    return true;
  }

  // A folder's read: in a share reader once the share is signed in to (the
  // sign-in, and its prompt, are the program's own), else here.
  int Read(const std::string& path, std::vector<FolderEntry>& entries, FolderId* id) {
    entries.clear();
    ShareAddress address;
    if (!ParseShareAddress(path, address)) return EINVAL;
    std::string url = ShareUrl(address);
    ShareListing listing;
    int error = ReadInReader(address, url, listing);
    if (error < 0) {
      error =
          Run(address, [&](SMBCCTX* context) { return ListShareFolder(context, url, listing); });
    }
    if (error != 0) return error;
    if (id != nullptr) *id = listing.self;
    facts.Keep(ShownAddress(address), listing.entries, std::move(listing.facts));
    entries = std::move(listing.entries);
    return 0;
  }

  // The read's errno value from a share reader, or -1 when the program is
  // to read the folder itself: before the share is signed in to, when no
  // reader can read, and for errors that may be a refused sign-in's or the
  // library's passing failures, which Run tells apart.
  int ReadInReader(const ShareAddress& address, const std::string& url, ShareListing& listing) {
    if (!SignedIn(address)) return -1;
    WireSignIn sign_in;
    std::uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> hold(mutex);
      sign_in.user = SignInUser();
      sign_in.password = credentials.password;
      sign_in.domain = credentials.domain;
      sign_in.timeout_ms = options.timeout_ms;
      sign_in.idle_ms = options.reader_idle_ms;
      generation = credentials_generation;
    }
    std::optional<int> read = readers->Read(url, sign_in, generation, listing);
    Wipe(sign_in.password);
    if (!read) return -1;
    if (*read == EACCES || *read == EPERM || *read == EINVAL || *read == ENOMEM) return -1;
    return *read;
  }
};

SmbFileSystem::SmbFileSystem(SmbOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->readers = std::make_unique<ShareReaders>(
      impl_->options.reader_program.empty() ? ShareReaderProgram() : impl_->options.reader_program);
  if (impl_->options.credentials) impl_->credentials = *impl_->options.credentials;
  // The library's locks and thread storage, handed to it once.
  static const bool given = GiveLibraryThreads();
  (void)given;
}

SmbFileSystem::~SmbFileSystem() {
  std::unique_lock<std::shared_mutex> alone(LibraryLock());
  if (impl_->context != nullptr) smbc_free_context(impl_->context, 1);
  // The password leaves memory with the object.
  std::fill(impl_->credentials.password.begin(), impl_->credentials.password.end(), '\0');
}

int SmbFileSystem::ReadFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  return impl_->Read(path, entries, nullptr);
}

int SmbFileSystem::StatFile(const std::string& path, FileStat& stat) {
  ShareAddress address;
  if (!ParseShareAddress(path, address) || address.names.empty()) return EINVAL;
  std::string name = address.names.back();
  address.names.pop_back();
  std::string folder = ShownAddress(address);
  int kept = impl_->facts.Find(folder, name, stat);
  if (kept >= 0) return kept;
  // The folder's read brings the same facts as a file's own would, birth
  // time included, and those of its neighbours, which a walk asks next.
  std::vector<FolderEntry> entries;
  if (int error = impl_->Read(folder, entries, nullptr); error != 0) return error;
  kept = impl_->facts.Find(folder, name, stat);
  return kept < 0 ? ENOENT : kept;
}

SysError SmbFileSystem::OpenHeld(const std::string& path, HeldFolder& out) {
  out = HeldFolder{};
  out.path = path;
  ShareAddress address;
  if (!ParseShareAddress(path, address)) return SysError::Of(EINVAL, path);
  std::string url = ShareUrl(address);
  struct stat st;
  int error = impl_->Run(address, [&](SMBCCTX* context) {
    if (smbc_getFunctionStat(context)(context, url.c_str(), &st) != 0)
      return errno != 0 ? errno : EIO;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  });
  if (error != 0) return SysError::Of(error, path);
  out.id = {static_cast<std::uint64_t>(st.st_dev), st.st_ino};
  out.open = true;
  return SysError::Ok();
}

SysError SmbFileSystem::OpenHeldSubfolder(const HeldFolder& parent, const std::string& name,
                                          const FolderId& id, HeldFolder& out) {
  // Nothing is held open on a share: the folder is read by its address,
  // and a read that finds another folder there is refused (ReadHeld).
  out = HeldFolder{};
  out.path = JoinPath(parent.path, name);
  if (!parent.open) return SysError::Of(EBADF, parent.path);
  out.id = id;
  out.open = true;
  return SysError::Ok();
}

SysError SmbFileSystem::ReadHeld(const HeldFolder& folder, std::vector<FolderEntry>& entries) {
  if (!folder.open) return SysError::Of(EBADF, folder.path);
  FolderId found;
  int error = impl_->Read(folder.path, entries, &found);
  if (error == 0 && folder.id.Known() && found.Known() && found != folder.id) {
    entries.clear();
    error = ESTALE;
  }
  return SysError::Of(error, folder.path);
}

bool SmbFileSystem::IsRealFolder(const std::string& path) {
  ShareAddress address;
  if (!ParseShareAddress(path, address)) return false;
  std::string url = ShareUrl(address);
  struct stat st;
  int error = impl_->Run(address, [&](SMBCCTX* context) {
    return smbc_getFunctionStat(context)(context, url.c_str(), &st) == 0 ? 0 : errno;
  });
  return error == 0 && S_ISDIR(st.st_mode);
}

int SmbFileSystem::MakeFolder(const std::string& path) {
  ShareAddress address;
  if (!ParseShareAddress(path, address) || address.names.empty()) return EINVAL;
  std::string url = ShareUrl(address);
  return impl_->Run(address, [&](SMBCCTX* context) {
    return smbc_getFunctionMkdir(context)(context, url.c_str(), 0777) == 0 ? 0 : errno;
  });
}

bool SmbFileSystem::FolderHoldsData(const std::string& path) {
  std::vector<std::string> pending{path};
  std::vector<FolderEntry> entries;
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    if (impl_->Read(folder, entries, nullptr) != 0) continue;
    for (const FolderEntry& entry : entries) {
      if (entry.kind == EntryKind::kFolder) {
        pending.push_back(JoinPath(folder, entry.name));
      } else if (entry.kind == EntryKind::kFile) {
        FileStat stat;
        if (impl_->facts.Find(folder, entry.name, stat) == 0 && stat.size > 0) return true;
      }
    }
  }
  return false;
}

void SmbFileSystem::AbandonWaits() { impl_->readers->AbandonWaits(); }

int SmbFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int error = ReadFileTo(path, [&](std::string_view piece) {
    bytes.append(piece);
    return 0;
  });
  if (error != 0) bytes.clear();
  return error;
}

int SmbFileSystem::ReadFileTo(const std::string& path,
                              const std::function<int(std::string_view)>& sink, FileStat* facts) {
  ShareAddress address;
  if (!ParseShareAddress(path, address) || address.names.empty()) return EINVAL;
  std::string url = ShareUrl(address);
  bool started = false;
  return impl_->Run(address, [&](SMBCCTX* context) {
    // Once bytes went to the sink, a failure is not tried again.
    if (started) return EIO;
    SMBCFILE* file = smbc_getFunctionOpen(context)(context, url.c_str(), O_RDONLY, 0);
    if (file == nullptr) return errno != 0 ? errno : EIO;
    struct stat st;
    int error = 0;
    if (smbc_getFunctionFstat(context)(context, file, &st) != 0)
      error = errno != 0 ? errno : EIO;
    else if (!S_ISREG(st.st_mode))
      error = EINVAL;
    else if (facts != nullptr)
      *facts = ShareFacts(st, nullptr);
    static constexpr std::size_t kPiece = 1 << 20;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPiece);
    while (error == 0) {
      ssize_t got = smbc_getFunctionRead(context)(context, file, buffer.get(), kPiece);
      if (got < 0) error = errno != 0 ? errno : EIO;
      if (got <= 0) break;
      started = true;
      error = sink(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
    smbc_getFunctionClose(context)(context, file);
    return error;
  });
}

int SmbFileSystem::WriteFile(const std::string& path, const std::string& bytes,
                             std::int64_t mtime_sec) {
  std::size_t at = 0;
  return WriteFileFrom(
      path,
      [&](char* buffer, std::size_t size) {
        std::size_t n = std::min(size, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      mtime_sec);
}

int SmbFileSystem::WriteFileFrom(const std::string& path,
                                 const std::function<long(char*, std::size_t)>& source,
                                 std::int64_t mtime_sec) {
  ShareAddress address;
  if (!ParseShareAddress(path, address) || address.names.empty()) return EINVAL;
  std::string url = ShareUrl(address);
  // A temporary of a name no one guesses, made only where none is.
  ShareAddress temporary = address;
  std::random_device random;
  temporary.names.back() = ".velmora-tmp." + std::to_string(random()) + std::to_string(random());
  std::string temporary_url = ShareUrl(temporary);
  bool started = false;
  return impl_->Run(address, [&](SMBCCTX* context) {
    if (started) return EIO;
    SMBCFILE* file = smbc_getFunctionOpen(context)(context, temporary_url.c_str(),
                                                   O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file == nullptr) return errno != 0 ? errno : EIO;
    started = true;
    static constexpr std::size_t kPiece = 1 << 20;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kPiece);
    int error = 0;
    for (;;) {
      long got = source(buffer.get(), kPiece);
      if (got < 0) error = static_cast<int>(-got);
      if (got <= 0) break;
      for (long at = 0; at < got && error == 0;) {
        ssize_t put = smbc_getFunctionWrite(context)(context, file, buffer.get() + at,
                                                     static_cast<std::size_t>(got - at));
        if (put <= 0)
          error = errno != 0 ? errno : EIO;
        else
          at += put;
      }
      if (error != 0) break;
    }
    if (smbc_getFunctionClose(context)(context, file) != 0 && error == 0)
      error = errno != 0 ? errno : EIO;
    if (error == 0 && mtime_sec >= 0) {
      struct timeval times[2] = {{static_cast<time_t>(mtime_sec), 0},
                                 {static_cast<time_t>(mtime_sec), 0}};
      if (smbc_getFunctionUtimes(context)(context, temporary_url.c_str(), times) != 0)
        error = errno != 0 ? errno : EIO;
    }
    if (error == 0 &&
        smbc_getFunctionRename(context)(context, temporary_url.c_str(), context, url.c_str()) != 0)
      error = errno != 0 ? errno : EIO;
    if (error != 0) smbc_getFunctionUnlink(context)(context, temporary_url.c_str());
    return error;
  });
}

}  // namespace velmora
