#pragma once
// The window's outside services for the benchmark drivers, none of which
// asks a person anything: messages go to standard error, dialogs and the
// folder picker answer nothing, help and the desktop do nothing. Services()
// fills the rest the way the program does, with the settings, the page and
// the help in the driver's own folder.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.h"
#include "platform/settings_store.h"
#include "settings/settings.h"
#include "ui/widgets/tab_form.h"

namespace velmora::bench {

class StderrMessages : public MessageBox {
 public:
  void Show(const std::string& text) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
};
class NoDialog : public CommonDialog {
 protected:
  std::optional<SaveAnswer> AskSaveName(const std::vector<DialogChoice>&,
                                        const std::string&) override {
    return std::nullopt;
  }
};
class NoPicker : public FolderPicker {
 public:
  std::string BrowseFolder(const std::string&) override { return ""; }
};
class NoHelp : public HelpViewer {
 public:
  void ShowHelp(const std::string&) override {}
};
class NoDesktop : public DesktopOpener {
 public:
  bool Open(const std::string&) override { return false; }
};

struct QuietWindow {
  StderrMessages messages;
  NoDialog dialog;
  NoPicker picker;
  NoHelp help;
  NoDesktop desktop;

  TabFormServices Services(SettingsStore& store, SheetsCommands& sheets,
                           const std::string& folder) {
    TabFormServices services;
    services.store = &store;
    services.messages = &messages;
    services.dialog = &dialog;
    services.picker = &picker;
    services.help = &help;
    services.sheets = &sheets;
    services.fs = &RealFileSystem();
    services.copier = &RealFileCopier();
    services.desktop = &desktop;
    services.page_path = folder + "/tempHTML.html";
    services.help_folders = {folder};
    services.now = LocalNow;
    services.today = SystemToday;
    return services;
  }
};

}  // namespace velmora::bench
