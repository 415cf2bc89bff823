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

std::string LinkPath(const std::string& path) {
  // Only a share's folder starts so: local paths are cleaned of doubled
  // "/". A link of the page hands the share's address to the desktop.
  return path.starts_with("//") ? "smb:" + path : path;
}

std::string FolderLinkLine(const Session& session, std::size_t index) {
  const FolderView& view = session.view;
  return "<A href=\" " + EscapeLinkTarget(LinkPath(view.FullFilePath(index))) + " \">" +
         EscapeHtmlText(view.File1Entry(index)) + "</A><BR>";
}

std::string HeadingLine(const std::string& folder) {
  return EscapeHtmlText(LastFolderNameOf(folder)) + "     <FONT size=-2>(" +
         EscapeHtmlText(folder) + ")</FONT><BR>";
}

void WriteFolderPage(Session& session, TextSink& sink) {
  FolderView& view = session.view;
  WriteHead(view.Dir1Path(), sink);
  CivilDate today = session.today();
  for (std::size_t i = 0; i < view.File1Count(); ++i) {
    // Dir1 may have been read long before (the window keeps it): each file
    // is asked, so that one removed meanwhile is skipped and named.
    ListedResult result = IsListedFile(view, session.day, i, today, FactText::kNone);
    if (result.error != 0)
      session.skips.Add(view.FullFilePath(i), result.error);
    else if (result.listed)
      sink.WriteLine(FolderLinkLine(session, i));
  }
  WriteTail(sink);
}

namespace {

// The tree page's body after its first rule, one file at a time in the
// walk's order: a folder's heading comes with its first file (the folder's
// piece of the link targets escaped once for its group), a rule between
// groups and after the last, and the one heading of no folder when nothing
// was listed.
class TreePageGroups {
 public:
  explicit TreePageGroups(TextSink& sink) : sink_(sink) {}

  void Add(std::string_view name, const std::string& folder) {
    if (!any_ || folder != folder_) {
      if (any_) sink_.WriteLine("<HR>");
      sink_.WriteLine(HeadingLine(folder));
      folder_ = folder;
      link_folder_.assign("<A href= \" ");
      AppendLinkTarget(link_folder_, LinkPath(folder_), /*ends_target=*/false);
      if (folder_.empty() || folder_.back() != '/') link_folder_ += '/';
      any_ = true;
    }
    // The target JoinPath(folder, name), escaped in its two pieces.
    line_.assign(link_folder_);
    if (EscapesKeep(name)) {
      line_.append(name).append(" \">").append(name);
    } else {
      AppendLinkTarget(line_, name);
      line_.append(" \">");
      AppendHtmlText(line_, name);
    }
    line_.append("</A><BR>");
    sink_.WriteLine(line_);
  }

  void Finish() { sink_.WriteLine(any_ ? "<HR>" : HeadingLine("")); }

 private:
  TextSink& sink_;
  bool any_ = false;
  std::string folder_;       // of the group being written
  std::string link_folder_;  // its link targets' first piece, escaped
  std::string line_;         // one buffer for every line
};

}  // namespace

void WriteTreePage(const Session& session, TextSink& sink) {
  const CollectionLists& lists = session.lists;
  WriteHead(session.view.Dir1Path(), sink);
  sink.WriteLine("<HR>");
  TreePageGroups groups(sink);
  for (std::size_t k = 0; k < lists.Count(); ++k) groups.Add(lists.List2(k), lists.List3(k));
  groups.Finish();
  WriteTail(sink);
}

namespace {

// WalkToHtmlLists and WriteTreePage in one: each listed file's line is
// written when the walk lists it.
void WalkToTreePage(Session& session, TextSink& sink) {
  const std::string start = session.view.Dir1Path();
  WriteHead(start, sink);
  sink.WriteLine("<HR>");
  TreePageGroups groups(sink);
  WalkToHtmlLists(session, start, [&groups](std::string_view name, const std::string& folder) {
    groups.Add(name, folder);
  });
  groups.Finish();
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
