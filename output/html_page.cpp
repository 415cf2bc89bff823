#include "output/html_page.h"

#include "core/error_message.h"
#include "core/paths.h"
#include "core/walk.h"
#include "output/folder_path.h"
#include "output/html_escape.h"
#include "platform/path.h"
#include "platform/sys_error.h"
#include "platform/user_folders.h"

namespace velmora {
namespace {

void WriteHead(const std::string& folder, TextSink& sink) {
  std::string f = EscapeHtmlText(folder);
  sink.WriteLine("<html><head><title> Quillet(" + f + ")</title></head>");
  sink.WriteLine("<body bgcolor=#FFFFFF><p >" + f + "</P></TD>");
  sink.WriteLine("<!MyLink Start Position>");
}

void WriteTail(TextSink& sink) {
  sink.WriteLine("<FONT size=-2><BR>from Quillet Application</P></FONT>");
  sink.WriteLine("</body></html>");
}

std::string WritePageFile(const std::string& page_path,
                          const std::function<void(TextSink&)>& write) {
  // The page's own folder is made when missing (the working folder and the
  // root exist already).
  MakeFolders(FolderOfPath(page_path));
  auto sink = CreateTextFile(page_path);
  write(*sink);
  SysError error = sink->Finish();
  return !error ? "" : std::string(kPageFailMessage) + "\n" + SysErrorText(error);
}

}  // namespace

std::string PagePath() { return DataFolder() + "/tempHTML.html"; }

std::string FolderLinkLine(const Session& session, std::size_t index) {
  const FolderView& view = session.view;
  return "<A href=\" " + EscapeLinkTarget(view.FullFilePath(index)) + " \">" +
         EscapeHtmlText(view.File1Entry(index)) + "</A><BR>";
}

namespace {

// One line of the tree page for the collection lists' entry k, appended to
// line: the writer reuses one buffer for every line of the page.
void AppendTreeLinkLine(std::string& line, const Session& session, std::size_t k) {
  const std::string& name = session.lists.List2(k);
  const std::string& folder = session.lists.List3(k);
  line.append("<A href= \" ");
  // The target JoinPath(folder, name), escaped in its two pieces.
  AppendLinkTarget(line, folder, /*ends_target=*/false);
  if (folder.empty() || folder.back() != '/') line += '/';
  AppendLinkTarget(line, name);
  line.append(" \">");
  AppendHtmlText(line, name);
  line.append("</A><BR>");
}

}  // namespace

std::string HeadingLine(const std::string& folder) {
  return EscapeHtmlText(LastFolderNameOf(folder)) + "     <FONT size=-2>(" +
         EscapeHtmlText(folder) + ")</FONT><BR>";
}

void WriteFolderPage(Session& session, TextSink& sink) {
  FolderView& view = session.view;
  WriteHead(view.Dir1Path(), sink);
  CivilDate today = session.today();
  for (std::size_t i = 0; i < view.File1Count(); ++i) {
    ListedResult result = IsListedFile(view, session.day, i, today, FactText::kNone);
    if (result.error != 0)
      session.skips.Add(view.FullFilePath(i), result.error);
    else if (result.listed)
      sink.WriteLine(FolderLinkLine(session, i));
  }
  WriteTail(sink);
}

void WriteTreePage(const Session& session, TextSink& sink) {
  const CollectionLists& lists = session.lists;
  WriteHead(session.view.Dir1Path(), sink);
  sink.WriteLine("<HR>");
  sink.WriteLine(HeadingLine(lists.List3(0)));
  std::size_t n = lists.Count();
  std::string line;
  for (std::size_t k = 0; k < n; ++k) {
    line.clear();
    AppendTreeLinkLine(line, session, k);
    sink.WriteLine(line);
    const std::string& next = lists.List3(k + 1);
    if (next == lists.List3(k)) continue;
    sink.WriteLine("<HR>");
    if (k + 1 < n) sink.WriteLine(HeadingLine(next));
  }
  WriteTail(sink);
}

namespace {

// WalkToHtmlLists and WriteTreePage in one: each listed file's line is
// written when the walk lists it. A group's heading comes with its first
// file; a page without files has the one heading of no folder.
void WalkToTreePage(Session& session, TextSink& sink) {
  const std::string start = session.view.Dir1Path();
  WriteHead(start, sink);
  sink.WriteLine("<HR>");
  bool any = false;
  std::string folder;       // of the group being written
  std::string link_folder;  // its link target's first piece, escaped once
  std::string line;
  WalkToHtmlLists(session, start, [&](const std::string& name, const std::string& from) {
    if (!any || from != folder) {
      if (any) sink.WriteLine("<HR>");
      sink.WriteLine(HeadingLine(from));
      folder = from;
      link_folder.assign("<A href= \" ");
      AppendLinkTarget(link_folder, folder, /*ends_target=*/false);
      if (folder.empty() || folder.back() != '/') link_folder += '/';
      any = true;
    }
    line.assign(link_folder);
    AppendLinkTarget(line, name);
    line.append(" \">");
    AppendHtmlText(line, name);
    line.append("</A><BR>");
    sink.WriteLine(line);
  });
  sink.WriteLine(any ? "<HR>" : HeadingLine(""));
  WriteTail(sink);
}

}  // namespace

std::string MakeTreePageAsWalked(Session& session, const std::string& page_path) {
  session.lists.Clear();
  return WritePageFile(page_path, [&](TextSink& sink) { WalkToTreePage(session, sink); });
}

std::string MakeFolderPage(Session& session, const std::string& page_path) {
  session.lists.Clear();
  return WritePageFile(page_path, [&](TextSink& sink) { WriteFolderPage(session, sink); });
}

std::string MakeTreePage(Session& session, const std::string& page_path) {
  session.lists.Clear();
  WalkToHtmlLists(session, session.view.Dir1Path());
  return WritePageFile(page_path, [&](TextSink& sink) { WriteTreePage(session, sink); });
}

}  // namespace velmora
