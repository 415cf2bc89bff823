/*
 * Writes the folder or tree page to the one file myTempPage and points the browser at it. Both
 * page commands first check the file's folder, and both navigate even if writing reported a
 * problem. Saving copies that file, so it yields the last page written and not what the browser
 * has moved on to.
 */
#include "ui/commands/html_commands.h"

#include <filesystem>

#include "core/error_message.h"
#include "output/html_page.h"
#include "platform/path.h"
#include "platform/user_folders.h"

namespace velmora {
namespace {

// The page file lies in the program's own data folder: never in a folder
// another user can change, where a link they planted would be followed
// (as when HOME or XDG_DATA_HOME leads into their folder).
bool PageFolderIsOwn(WindowContext& context) {
  SysError error = MakeOwnFolder(FolderOfPath(context.myTempPage()));
  // Only a foreign folder stops the command; after any other error the page is still attempted,
  // and MakeFolderPage or MakeTreePage returns its own problem text.
  if (error.refusal != Refusal::kForeignFolder) return true;
  context.messages().Show(std::string(kPageFailMessage) + "\n" + SysErrorText(error));
  return false;
}

}  // namespace

void ShowFolderPage(WindowContext& context) {
  if (!PageFolderIsOwn(context)) return;
  std::string problem = MakeFolderPage(context.session, context.myTempPage());
  if (!problem.empty()) context.messages().Show(problem);
  context.show_tab_frame(2);
  context.browser.Navigate2(context.myTempPage());
}

void ShowTreePage(WindowContext& context) {
  if (!PageFolderIsOwn(context)) return;
  std::string problem;
  {
    // The inner block ends the read-ahead as soon as the walk is done, before a message box can
    // hold the command up.
    WideReadAhead read_ahead(context.session);
    problem = MakeTreePage(context.session, context.myTempPage());
  }
  if (!problem.empty()) context.messages().Show(problem);
  context.browser.Navigate2(context.myTempPage());
  if (context.page_sent) context.page_sent();
}

std::string CopyPageFile(FileSystem& fs, FileCopier& copier, const std::string& page,
                         const std::string& destination) {
  FileStat stat;
  if (fs.StatFile(page, stat) != 0) return std::string(kNoPageYetMessage) + "\n" + page;
  std::error_code error;
  // Two spellings or a link can name the same file, which comparing the strings would miss, and
  // copying a file onto itself could destroy it. If the destination does not exist yet, this
  // yields false and the copy goes ahead.
  if (std::filesystem::equivalent(page, destination, error)) return "";
  SysError failed = copier.CopyFile(page, destination);
  if (!failed) return "";
  return std::string(kPageCopyFailMessage) + "\n" + SysErrorText(failed);
}

void WebCtrlButtonClick(WindowContext& context, int index) {
  switch (index) {
    case 0:
      context.browser.GoBack();
      break;
    case 1:
      context.browser.GoForward();
      break;
    case 2: {
      context.dialog().SetFilter(kPageFilter);
      if (!context.dialog().ShowSave()) return;
      std::string problem = CopyPageFile(context.fs(), context.copier(), context.myTempPage(),
                                         context.dialog().FileName());
      if (!problem.empty()) context.messages().Show(problem);
      break;
    }
    default:
      break;
  }
}

}  // namespace velmora
