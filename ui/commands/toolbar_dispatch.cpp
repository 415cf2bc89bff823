/*
 * Runs the toolbar rows and the separate command buttons. The commands that do work share one
 * pattern: return if a command is running, hold a RunningCommand for the rest of the function,
 * empty the skips and progress, work, then report the skips. Resetting first keeps one command's
 * skipped names and counts out of the next one's report.
 */
#include "ui/commands/toolbar_dispatch.h"

#include "copy/copy_tools.h"
#include "copy/share_copy.h"
#include "platform/smb/share_address.h"
#include "ui/commands/html_commands.h"
#include "ui/commands/list_commands.h"

namespace velmora {
namespace {

constexpr const char* kShareCopyUnavailable =
    "共有フォルダのコピーは、このウィンドウではできません。";

// Has its own frame steps because Command7Click calls it without any; from toolbar row 0 they nest
// inside those of zToolButtonClick.
void SheetWalk(WindowContext& context) {
  Session& session = context.session;
  session.frame.StartStep();
  WalkToExcel(session, session.view.Dir1Path(), context.sheets().WalkToExcelAction(session));
  // AfterWalk comes before EndStep because its work belongs inside the command frame.
  context.sheets().AfterWalk(session);
  session.frame.EndStep();
}

}  // namespace

void ReportSkips(WindowContext& context) {
  SkipList& skips = context.session.skips;
  if (skips.empty()) return;
  std::string text = skips.Message();
  // The text is taken first because it is built from the list being cleared.
  skips.Clear();
  context.messages().Show(text);
}

void CopyCommand(WindowContext& context, CopyKind kind) {
  std::string dest = context.picker().BrowseFolder(context.session.view.Dir1Path());
  if (dest.empty()) return;
  Session& session = context.session;
  // One end on a share is enough: a local tree copied to a share address also takes the share
  // route.
  bool share = IsShareAddress(session.view.Dir1Path()) || IsShareAddress(dest);
  if (share && !context.services.share) {
    context.messages().Show(kShareCopyUnavailable);
    return;
  }
  // A tree or a destination on a share is copied through the share's own
  // file system, with the same rules.
  CopyReport report =
      share
          ? RunShareCopyCommand(session, context.all_files, kind, dest, context.services.share())
          : RunCopyCommand(session, context.all_files, kind, dest, context.fs(), context.copier());
  context.messages().Show(report.Message());
}

void zToolButtonClick(WindowContext& context, int index) {
  if (context.command_running) return;
  RunningCommand running(context);
  Session& session = context.session;
  session.skips.Clear();
  session.progress.Reset();
  session.frame.StartStep();
  switch (index) {
    case 0:
      SheetWalk(context);
      break;
    case 1:
      context.sheets().ExportFolderSheet(session);
      break;
    case 2:
      ShowTreePage(context);
      break;
    case 3:
      ShowFolderPage(context);
      break;
    case 4:
      ListCommand(context);
      break;
    case 5:
      context.sheets().ExportListSheet(session, context.all_files);
      break;
    case 6:
      CopyCommand(context, CopyKind::kListedFiles);
      break;
    case 7:
      CopyCommand(context, CopyKind::kListedPages);
      break;
    default:
      break;
  }
  // Reached for every index, and also when CopyCommand returns early on a cancelled picker, so the
  // frame's start step is matched. The skips are reported only after the frame has ended.
  session.frame.EndStep();
  ReportSkips(context);
}

void Command4Click(WindowContext& context) {
  // Checks for a running command but holds no RunningCommand of its own, as it only opens the
  // about display.
  if (context.command_running) return;
  context.show_about();
}

void Command6Click(WindowContext& context) {
  if (context.command_running) return;
  RunningCommand running(context);
  context.session.skips.Clear();
  context.session.progress.Reset();
  // The same page as toolbar row 2, but without the frame's start and end steps.
  ShowTreePage(context);
  ReportSkips(context);
}

void Command7Click(WindowContext& context) {
  if (context.command_running) return;
  RunningCommand running(context);
  context.session.skips.Clear();
  context.session.progress.Reset();
  SheetWalk(context);
  ReportSkips(context);
}

}  // namespace velmora
