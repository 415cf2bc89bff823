// The window's commands without a window: the command line, the walk's
// count, the clipboard text, what goes to the desktop, dropped folders and
// the folder picker's start, on real folders with stand-ins for the dialogs
// and the desktop.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes.h"
#include "output/all_file_list.h"
#include "platform/file_copy.h"
#include "support/temp_tree.h"
#include "ui/commands/desktop_commands.h"
#include "ui/commands/folder_commands.h"
#include "ui/commands/html_commands.h"
#include "ui/commands/list_commands.h"
#include "ui/commands/progress_text.h"
#include "ui/commands/toolbar_dispatch.h"
#include "ui/commands/window_arguments.h"

namespace velmora::testing {
namespace {

// Keeps the paths it is told to show, in order, and does nothing on back and forward.
class NoBrowser : public Browser {
 public:
  void Navigate2(const std::string& path) override { shown.push_back(path); }
  void GoBack() override {}
  void GoForward() override {}
  std::vector<std::string> shown;
};

// A window's context on real folders, without the window.
struct Commands {
  // This filter also lets through names without a dot: the test with the files f0 to f999 counts
  // on it.
  Commands() { session.view.SetStrFilterText("*.*"); }

  // Declared first, so it is built before services asks it for a path and is removed after the
  // other members are gone.
  TempTree tree;
  Session session;
  AllFileList all_files;
  FakeMessageBox messages;
  FakeCommonDialog dialog;
  FakeFolderPicker picker;
  NoBrowser browser;
  FakeHelpViewer help;
  RecordingSheets sheets;
  FakeDesktopOpener desktop;
  std::vector<int> frames_shown;
  WindowServices services = [this] {
    WindowServices given;
    given.messages = &messages;
    given.dialog = &dialog;
    given.picker = &picker;
    given.help = &help;
    given.sheets = &sheets;
    given.fs = &RealFileSystem();
    given.copier = &RealFileCopier();
    given.desktop = &desktop;
    given.page_path = tree.Path("page/tempHTML.html");
    return given;
  }();
  WindowContext context{
      session, all_files, services, browser, [this](int index) { frames_shown.push_back(index); },
      [] {}};
};

TEST(WindowArgumentsTest, FolderHelpVersionAndErrors) {
  using Action = WindowArguments::Action;
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string folder;
  };
  // After "--" a leading dash belongs to the folder's name. More than one folder is an error, and
  // so is help or version together with a folder, in either order. An empty argument is an error
  // too, unlike no argument at all, which runs without a folder.
  const Case cases[] = {
      {{}, Action::kRun, ""},
      {{"/data/photos"}, Action::kRun, "/data/photos"},
      {{"relative/folder"}, Action::kRun, "relative/folder"},
      {{"--", "-starts-with-dash"}, Action::kRun, "-starts-with-dash"},
      {{"-"}, Action::kRun, "-"},  // a plain "-" is a folder's name
      {{"--help"}, Action::kHelp, ""},
      {{"-h"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"-V"}, Action::kVersion, ""},
      {{"--bogus"}, Action::kError, ""},
      {{"-x"}, Action::kError, ""},
      {{"a", "b"}, Action::kError, ""},
      {{"--help", "a"}, Action::kError, ""},
      {{"a", "--version"}, Action::kError, ""},
      {{""}, Action::kError, ""},
      {{"--", "a", "b"}, Action::kError, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep an empty argument visible in a failure: {""} prints as [] and {} prints as
    // nothing.
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    WindowArguments parsed = ParseWindowArguments(c.args);
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(parsed.folder, c.folder) << shown;
    // The error text is filled exactly when the action is kError.
    EXPECT_EQ(parsed.error.empty(), c.action != Action::kError) << shown;
  }
  EXPECT_NE(ParseWindowArguments({"--bogus"}).error.find("--bogus"), std::string::npos);
}

TEST(WindowArgumentsTest, HelpListsEveryArgumentAndVersionIsTheBuilds) {
  std::string help = WindowHelpText();
  for (const char* word : {"velmora [FOLDER]", "FOLDER", "--help", "--version", "-h", "-V"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  // The version is written out here, so this line has to change together with the program's
  // version.
  EXPECT_EQ(WindowVersionText(), "velmora 1.2.10\n");
  std::string usage = WindowUsageErrorText("x");
  // rfind with position 0 can match only at the start, which makes this a check of the prefix.
  EXPECT_EQ(usage.rfind("velmora: x\n", 0), 0u);
  EXPECT_NE(usage.find("--help"), std::string::npos);
}

TEST(WindowArgumentsTest, AbsoluteFolderFromTheWorkingFolder) {
  TempTree tree;
  std::string work = tree.MakeFolder("work");
  std::string error;
  // The path is tidied as text: the "." part, the doubled slash and the last slash go, and the
  // folder need not exist.
  EXPECT_EQ(AbsoluteFolder("/a/./b//c/", error), "/a/b/c");
  // The working folder belongs to the whole process, so the old one is kept and restored at the
  // end; later tests would otherwise run in a removed folder. getcwd allocates the text here,
  // hence the free.
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(work.c_str()), 0);
  // work has no folder "sub", so ".." has to be resolved from the text, without asking the file
  // system.
  EXPECT_EQ(AbsoluteFolder("sub/../x", error), work + "/x");
  EXPECT_EQ(AbsoluteFolder(".", error), work);
  // A working folder that was removed: a message, not a loop.
  RemoveTree(work);
  EXPECT_EQ(AbsoluteFolder("x", error), "");
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

TEST(ProgressTextTest, GroupedCounts) {
  const std::pair<std::size_t, const char*> numbers[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {56789, "56,789"}, {1234567, "1,234,567"}};
  for (auto [value, text] : numbers) EXPECT_EQ(GroupedNumber(value), text);
  WalkProgress progress;
  progress.folders = 1234;
  progress.files = 56789;
  progress.sheets = 12;
  // One progress record holds all three counts; the second argument chooses whether files or
  // sheets stand next to the folders. The gap between the two parts is a full-width space.
  EXPECT_EQ(ProgressText(progress, ProgressCounting::kFiles), "1,234 フォルダ　56,789 件");
  EXPECT_EQ(ProgressText(progress, ProgressCounting::kSheets), "1,234 フォルダ　12 シート");
}

TEST(ProgressTextTest, WalksCountFoldersFilesAndSheets) {
  Commands c;
  c.tree.MakeFile("root/a.txt");
  c.tree.MakeFile("root/s1/b.txt");
  c.tree.MakeFile("root/s1/c.txt");
  c.tree.MakeFolder("root/s1/empty");
  c.tree.MakeFolder("root/s2");
  // The walk enters root, s1, s1/empty and s2, four folders in all. Only root and s1 hold files
  // directly, which gives the two sheets expected at the end.
  ASSERT_EQ(c.session.view.SetDir1Folder(c.tree.Path("root")), 0);
  int changes = 0;
  c.session.progress.on_change = [&] { ++changes; };

  // The list row: four folders entered, three files listed.
  zToolButtonClick(c.context, 4);
  EXPECT_EQ(c.session.progress.folders, 4u);
  EXPECT_EQ(c.session.progress.files, 3u);
  EXPECT_EQ(c.session.progress.sheets, 0u);
  // At least one notice for each folder entered; the exact number is left open.
  EXPECT_GE(changes, 4);
  // The tree page starts again from nothing.
  zToolButtonClick(c.context, 2);
  // Counts carried over from the list walk would make this 8 folders and 6 files.
  EXPECT_EQ(c.session.progress.folders, 4u);
  EXPECT_EQ(c.session.progress.files, 3u);
  // The sheet walk: a sheet for each folder with files.
  zToolButtonClick(c.context, 0);
  EXPECT_EQ(c.session.progress.folders, 4u);
  EXPECT_EQ(c.session.progress.sheets, 2u);
}

TEST(ProgressTextTest, OneBigFolderNotifiesAsItsFilesAreListed) {
  Commands c;
  for (int i = 0; i < 1000; ++i) c.tree.MakeFile("big/f" + std::to_string(i));
  ASSERT_EQ(c.session.view.SetDir1Folder(c.tree.Path("big")), 0);
  std::vector<std::size_t> seen;
  // Each notice records the file count at that moment. With 1000 files the next step after 768
  // would be 1024, so the last 232 files bring no notice of their own.
  c.session.progress.on_change = [&] { seen.push_back(c.session.progress.files); };
  zToolButtonClick(c.context, 4);
  // Entering the folder, then every 256 files.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 256, 512, 768}));
}

TEST(EntriesTextTest, SelectedRowsInListOrderOneALine) {
  AllFileList list;
  list.AddListEntry("a.txt", "/x");
  list.AddListEntry("b.txt", "/x/y");
  list.AddListEntry("c.txt", "/z");
  // Rows 2, 0, 2 come out as 0 and 2: sorted into list order, with the repeated row written once.
  // Line breaks stand only between rows, so the text does not end with one.
  EXPECT_EQ(EntriesText(list, {2, 0, 2}), "/x   a.txt\n/z   c.txt");
  EXPECT_EQ(EntriesText(list, {1}), "/x/y   b.txt");
  EXPECT_EQ(EntriesText(list, {}), "");
  EXPECT_EQ(EntriesText(list, {1, 7}), "/x/y   b.txt");  // a row the list lost
}

TEST(DesktopCommandsTest, HoldingFolder) {
  // The cut is made at a slash in the text, without looking at the disk. One slash at the end is
  // passed over, so "/a/b/" gives "/a", but a doubled slash inside loses only one, so "/a//b"
  // gives "/a/". The root stays the root, and a name without a slash comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c.txt", "/a/b"}, {"/c.txt", "/"},  {"/a/b/", "/a"}, {"/", "/"},
      {"name", "name"},       {"/a//b", "/a/"},
  };
  for (auto [path, folder] : cases) EXPECT_EQ(HoldingFolder(path), folder) << path;
}

TEST(DesktopCommandsTest, PageAndLinkFolderGoToTheDesktopOrAreNamed) {
  Commands c;
  // No page yet: said so, nothing handed over.
  OpenPageInDesktopBrowser(c.context);
  ASSERT_EQ(c.messages.texts.size(), 1u);
  EXPECT_NE(c.messages.texts[0].find(kNoPageYetMessage), std::string::npos);
  EXPECT_TRUE(c.desktop.opened.empty());

  // This is the path that services.page_path names, so from here on the page exists and the same
  // command succeeds.
  std::string page = c.tree.MakeFile("page/tempHTML.html", "<html></html>");
  OpenPageInDesktopBrowser(c.context);
  EXPECT_EQ(c.desktop.opened, std::vector<std::string>{page});
  EXPECT_EQ(c.messages.texts.size(), 1u);

  std::string target = c.tree.MakeFile("docs/名前 with space.pdf");
  OpenLinkFolder(c.context, target);
  // The desktop is given the folder that holds the file, not the file itself.
  EXPECT_EQ(c.desktop.opened.back(), c.tree.Path("docs"));
  EXPECT_EQ(c.messages.texts.size(), 1u);

  // What the desktop refuses is named.
  c.desktop.refused = {page, c.tree.Path("docs"), target};
  OpenPageInDesktopBrowser(c.context);
  OpenLinkFolder(c.context, target);
  OpenWithDesktop(c.context, target);
  // One message is left from the call before the page existed; the three refusals follow it in
  // call order, at 1 to 3.
  ASSERT_EQ(c.messages.texts.size(), 4u);
  EXPECT_EQ(c.messages.texts[1], std::string(kOpenPageFailMessage) + "\n" + page);
  // The folder is named here and not the target, since the folder is what the desktop was asked to
  // open.
  EXPECT_EQ(c.messages.texts[2],
            std::string(kOpenLinkFolderFailMessage) + "\n" + c.tree.Path("docs"));
  EXPECT_EQ(c.messages.texts[3], std::string(kOpenFileFailMessage) + "\n" + target);
}

TEST(DesktopCommandsTest, DroppedFolderOrFileShowsItsFolder) {
  Commands c;
  std::string folder = c.tree.MakeFolder("drop/inner");
  std::string file = c.tree.MakeFile("drop/file.txt");
  ShowDroppedPath(c.context, folder);
  EXPECT_EQ(c.session.view.Dir1Path(), folder);
  EXPECT_EQ(c.session.view.File1Folder(), folder);
  ShowDroppedPath(c.context, file);
  EXPECT_EQ(c.session.view.Dir1Path(), c.tree.Path("drop"));
  EXPECT_TRUE(c.messages.texts.empty());

  // Gone: named, the view stays. While a command runs: nothing.
  ShowDroppedPath(c.context, c.tree.Path("gone"));
  ASSERT_EQ(c.messages.texts.size(), 1u);
  EXPECT_NE(c.messages.texts[0].find(c.tree.Path("gone")), std::string::npos);
  EXPECT_EQ(c.session.view.Dir1Path(), c.tree.Path("drop"));
  // The flag is set by hand to stand for a running command. The folder dropped next still exists,
  // so only the flag can keep the view on "drop".
  c.context.command_running = true;
  ShowDroppedPath(c.context, folder);
  EXPECT_EQ(c.session.view.Dir1Path(), c.tree.Path("drop"));
}

TEST(ListSaveTest, TheChoiceOfFileTypeGivesTheEncoding) {
  Commands c;
  c.all_files.AddListEntry("日本.txt", "/d");
  c.all_files.AddListEntry("smile-\xF0\x9F\x98\x80.txt", "/d");  // not in CP932
  const std::string plain = "/d   日本.txt\r\n/d   smile-\xF0\x9F\x98\x80.txt\r\n";
  struct Case {
    std::size_t choice;
    std::string bytes;
    // The number of messages expected after the save.
    std::size_t reported;
  };
  // Choices 0 and 1 write the same UTF-8 bytes, and choice 2 puts a byte order mark before them.
  // Choice 3 writes CP932: the row that does not fit is left out whole, and a single message names
  // it. Lines end in CR LF, the last one too, unlike the clipboard text.
  const Case cases[] = {
      {0, plain, 0},
      {1, plain, 0},
      {2, "\xEF\xBB\xBF" + plain, 0},
      {3, "/d   \x93\xFA\x96\x7B.txt\r\n", 1},
  };
  for (const Case& k : cases) {
    std::string path = c.tree.Path("list" + std::to_string(k.choice) + ".txt");
    c.dialog.answers = {path};
    c.dialog.choice_answers = {k.choice};
    // Messages from an earlier choice would otherwise be counted with this one's.
    c.messages.texts.clear();
    FileListButClick(c.context);
    // Four types are offered, so the cases 0 to 3 cover the whole list.
    EXPECT_EQ(c.dialog.choices.back().size(), 4u);
    EXPECT_EQ(ReadBytes(path), k.bytes) << k.choice;
    ASSERT_EQ(c.messages.texts.size(), k.reported) << k.choice;
    if (k.reported) {
      EXPECT_NE(c.messages.texts[0].find("smile-"), std::string::npos) << c.messages.texts[0];
    }
  }
}

TEST(FolderPickerStartTest, BrowseAndCopyOpenOnTheFolderShown) {
  Commands c;
  std::string shown = c.tree.MakeFolder("shown");
  c.tree.MakeFile("shown/a.txt");
  std::string dest = c.tree.MakeFolder("dest");
  ASSERT_EQ(c.session.view.SetDir1Folder(shown), 0);
  Command1Click(c.context, 0);  // cancelled
  c.picker.answers = {dest};
  zToolButtonClick(c.context, 6);
  // Both openings start at the folder shown. The second start also tells that the cancelled browse
  // left the view where it was.
  EXPECT_EQ(c.picker.starts, (std::vector<std::string>{shown, shown}));
}

}  // namespace
}  // namespace velmora::testing
