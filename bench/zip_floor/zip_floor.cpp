// The floor of a workbook file: given its parts uncompressed, the raw
// deflate of every part at one level (on up to N threads, one part to a
// thread, since one deflate stream does not split) and one write of the
// compressed bytes.
//
//   zip_floor PARTS OUT LEVEL THREADS RUNS
//
// PARTS holds the parts one after another, each after its length as eight
// bytes (little-endian); it is read whole before the clock starts. Prints
// the median seconds of RUNS timings, the compressed and the raw bytes.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Deflate(const std::string& data, int level) {
  z_stream z = {};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: zip_floor PARTS OUT LEVEL THREADS RUNS\n");
    return 2;
  }
  const int level = std::atoi(argv[3]);
  const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[4])));
  const int runs = std::max(1, std::atoi(argv[5]));
  std::vector<std::string> parts;
  std::size_t raw = 0;
  {
    FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    std::uint64_t size = 0;
    while (std::fread(&size, sizeof size, 1, in) == 1) {
      std::string part(size, '\0');
      if (std::fread(part.data(), 1, size, in) != size) return 1;
      raw += size;
      parts.push_back(std::move(part));
    }
    std::fclose(in);
  }
  // The largest first, so that no thread takes the longest part last.
  std::sort(parts.begin(), parts.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::vector<double> timings;
  std::size_t packed_size = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> packed(parts.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < parts.size();)
          packed[i] = Deflate(parts[i], level);
      });
    }
    for (std::thread& thread : pool) thread.join();
    std::string blob;
    for (const std::string& p : packed) blob += p;
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    for (std::size_t at = 0; at < blob.size();) {
      const ssize_t wrote = write(fd, blob.data() + at, blob.size() - at);
      if (wrote <= 0) return 1;
      at += static_cast<std::size_t>(wrote);
    }
    close(fd);
    timings.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    packed_size = blob.size();
  }
  unlink(argv[2]);
  std::sort(timings.begin(), timings.end());
  std::printf("%.4f %zu %zu\n", timings[timings.size() / 2], packed_size, raw);
  return 0;
}
