// A program that saves the settings as the window does, so that a test can
// interrupt the save in a process that starts as the window starts (no
// handler state from the test program's own earlier writes). With a second
// path it first writes and commits a text file there, as the window writes
// a page or a list before it saves the settings on closing.
//
//   settings_write_child SETTINGS_PATH [EARLIER_OUTPUT_PATH]
#include <cstdio>
#include <string>

#include "platform/settings_store.h"
#include "platform/text_file.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  if (argc == 3) {
    auto earlier = velmora::CreateTextFile(argv[2]);
    earlier->WriteLine("written before the settings");
    if (earlier->Finish()) return 1;
  }
  // Large enough that the save takes a while and can be caught mid-write.
  velmora::IniSettingsStore store(argv[1]);
  if (store.Write({{{"Path", "File"}, std::string(64 << 20, 'p')}})) return 1;
  return 0;
}
