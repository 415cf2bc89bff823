#pragma once
// Stand-ins for the modal dialogs that a person answers, and a recorder in
// place of the spreadsheet.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/common_dialog.h"
#include "platform/desktop_opener.h"
#include "platform/folder_picker.h"
#include "platform/help_viewer.h"
#include "platform/message_box.h"
#include "platform/sign_in_dialog.h"
#include "ui/commands/sheets_commands.h"

namespace velmora::testing {

class FakeMessageBox : public MessageBox {
 public:
  void Show(const std::string& text) override {
    texts.push_back(text);
    if (on_show) on_show(text);
  }
  std::vector<std::string> texts;
  std::function<void(const std::string&)> on_show;
};

// Answers the save box from a queue: a path, or nothing for a cancel (also
// when the queue is empty), under the choice of file type from its own queue
// (the first choice when that is empty).
class FakeCommonDialog : public CommonDialog {
 public:
  std::deque<std::optional<std::string>> answers;
  std::deque<std::size_t> choice_answers;
  std::vector<std::string> offered;  // the name field of each box
  std::vector<std::vector<DialogChoice>> choices;

 protected:
  std::optional<SaveAnswer> AskSaveName(const std::vector<DialogChoice>& asked,
                                        const std::string& initial_name) override {
    offered.push_back(initial_name);
    choices.push_back(asked);
    std::size_t choice = 0;
    if (!choice_answers.empty()) {
      choice = choice_answers.front();
      choice_answers.pop_front();
    }
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (!answer) return std::nullopt;
    return SaveAnswer{*answer, choice};
  }
};

// Answers the folder picker from a queue; empty text (a cancel) when empty.
class FakeFolderPicker : public FolderPicker {
 public:
  std::string BrowseFolder(const std::string& start_folder) override {
    ++calls;
    starts.push_back(start_folder);
    if (on_browse) on_browse();
    if (answers.empty()) return "";
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::string> answers;
  int calls = 0;
  std::vector<std::string> starts;  // the folder each call opened on
  std::function<void()> on_browse;
};

// Answers the sign-in question for a share with `password` (a cancel when
// it is nullopt), recording each question as "share user".
class FakeSignInDialog : public SignInDialog {
 public:
  std::optional<std::string> AskPassword(const std::string& share,
                                         const std::string& user) override {
    asked.push_back(share + " " + user);
    return password;
  }
  std::optional<std::string> password;
  std::vector<std::string> asked;
};

// Records what is handed to the desktop; refuses the paths in `refused`.
class FakeDesktopOpener : public DesktopOpener {
 public:
  bool Open(const std::string& path) override {
    opened.push_back(path);
    for (const std::string& no : refused)
      if (no == path) return false;
    return true;
  }
  std::vector<std::string> opened;
  std::vector<std::string> refused;
};

class FakeHelpViewer : public HelpViewer {
 public:
  void ShowHelp(const std::string& help_file) override { shown.push_back(help_file); }
  std::vector<std::string> shown;
};

// Records each sheet call and the folders the sheet walk gave its action.
class RecordingSheets : public SheetsCommands {
 public:
  void ExportFolderSheet(Session& session) override {
    calls.push_back("folder:" + session.view.Dir1Path());
    if (on_call) on_call();
  }
  FolderAction WalkToExcelAction(Session&) override {
    return [this](const std::string& folder) {
      calls.push_back("walk:" + folder);
      if (on_call) on_call();
    };
  }
  void ExportListSheet(Session&, const AllFileList& list) override {
    calls.push_back("list:" + std::to_string(list.Count()));
    if (on_call) on_call();
  }
  std::vector<std::string> calls;
  std::function<void()> on_call;
};

}  // namespace velmora::testing
