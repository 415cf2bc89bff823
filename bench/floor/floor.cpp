// floor: what this machine needs at least for a listing, to measure the
// program against.
//
//   floor walk FOLDER [--stat] [--threads N]
//   floor write FILE OUT
//
// walk reads every folder below FOLDER with getdents64 (folders opened by
// name from their open parent, links never entered), with --stat also one
// statx per entry that is not a folder, on N threads (default 1) taking
// folders from one shared stack; no order, no output beyond a count. An
// entry of unknown type is asked with statx, as any walk must. write reads
// FILE into memory and writes its bytes to OUT (made new) in one write.
// Each prints what it counted and its own time in seconds, the last field.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A folder still to read: its name in its open parent.
struct Pending {
  std::shared_ptr<Fd> parent;
  std::string name;
};

class Walker {
 public:
  Walker(bool stat, unsigned threads) : stat_(stat), threads_(threads) {}

  void Run(const char* start) {
    int fd = open(start, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(start);
      std::exit(1);
    }
    ReadFolder(std::make_shared<Fd>(fd));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads_; ++i) pool.emplace_back([this] { Work(); });
    Work();
    for (std::thread& t : pool) t.join();
  }

  std::atomic<long long> folders{0}, entries{0}, stats{0};

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (stack_.empty() && busy_ > 0) ready_.wait(lock);
      if (stack_.empty()) {
        ready_.notify_all();
        return;
      }
      Pending next = std::move(stack_.back());
      stack_.pop_back();
      ++busy_;
      lock.unlock();
      int fd = openat(next.parent->fd, next.name.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      next.parent.reset();
      if (fd >= 0) ReadFolder(std::make_shared<Fd>(fd));
      lock.lock();
      --busy_;
      if (stack_.empty() && busy_ == 0) ready_.notify_all();
    }
  }

  void ReadFolder(const std::shared_ptr<Fd>& folder) {
    thread_local std::unique_ptr<char[]> buffer(new char[256 * 1024]);
    std::vector<Pending> found;
    long long count = 0, asked = 0;
    for (;;) {
      long got = getdents64(folder->fd, buffer.get(), 256 * 1024);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        auto* entry = reinterpret_cast<dirent64*>(buffer.get() + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        ++count;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN || (stat_ && type != DT_DIR)) {
          struct statx stx;
          ++asked;
          if (statx(folder->fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_SIZE,
                    &stx) == 0 &&
              S_ISDIR(stx.stx_mode))
            type = DT_DIR;
        }
        if (type == DT_DIR) found.push_back({folder, name});
      }
    }
    folders += 1;
    entries += count;
    stats += asked;
    if (found.empty()) return;
    std::lock_guard<std::mutex> hold(mutex_);
    for (Pending& p : found) stack_.push_back(std::move(p));
    ready_.notify_all();
  }

  const bool stat_;
  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Pending> stack_;
  unsigned busy_ = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: floor walk FOLDER [--stat] [--threads N]\n"
               "       floor write FILE OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "walk") == 0) {
    bool stat = false;
    unsigned threads = 1;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--stat") == 0) {
        stat = true;
      } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
        threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
      } else {
        return Usage();
      }
    }
    auto start = std::chrono::steady_clock::now();
    Walker walker(stat, threads);
    walker.Run(argv[2]);
    std::printf("folders %lld entries %lld statx %lld seconds %.6f\n", walker.folders.load(),
                walker.entries.load(), walker.stats.load(), Seconds(start));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    int in = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
      std::perror(argv[2]);
      return 1;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
      ssize_t got = read(in, bytes.data() + have, bytes.size() - have);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    close(in);
    unlink(argv[3]);
    auto start = std::chrono::steady_clock::now();
    int out = open(argv[3], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
      std::perror(argv[3]);
      return 1;
    }
    for (std::size_t done = 0; done < have;) {
      ssize_t put = write(out, bytes.data() + done, have - done);
      if (put <= 0) {
        std::perror(argv[3]);
        return 1;
      }
      done += static_cast<std::size_t>(put);
    }
    close(out);
    std::printf("bytes %zu seconds %.6f\n", have, Seconds(start));
    return 0;
  }
  return Usage();
}
