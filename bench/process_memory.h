#pragma once
// The resident and peak memory of a process, as the window drivers report
// them (bench/window_bench, bench/viewer_bench).
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace velmora::bench {

// VmRSS and VmHWM of a process, in MiB.
inline std::pair<double, double> Memory(long long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  double rss = 0, peak = 0;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    double kib = 0;
    fields >> key >> kib;
    if (key == "VmRSS:") rss = kib / 1024;
    if (key == "VmHWM:") peak = kib / 1024;
  }
  return {rss, peak};
}

}  // namespace velmora::bench
