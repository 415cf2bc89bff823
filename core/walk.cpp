#include "core/walk.h"

#include <vector>

#include "core/paths.h"

namespace velmora {

void Walk(Session& session, const std::string& start_path,
          YieldPlace yield_place, const FolderAction& action) {
  // A copy: callers pass Dir1's own path, which the walk's first step
  // replaces.
  const std::string start = start_path;
  FolderView& view = session.view;
  struct Frame {
    FolderView::ListingPtr listing;
    std::size_t n;
    std::size_t j;
  };
  std::vector<Frame> stack;
  // The folders the walk reads are held open for their facts and
  // subfolders until the walk ends, however it ends.
  struct Release {
    FolderView& view;
    ~Release() { view.ReleaseFolders(); }
  } release{view};

  // Steps 1 to 6 for one folder; pushes it when it has subfolders to walk.
  auto enter = [&](const std::string& path) {
    if (session.frame.gblnCancelFlag) return;
    if (yield_place == YieldPlace::kBeforeEnter) session.Yield();
    if (int error = view.SetDir1Folder(path, /*hold_for_facts=*/true); error != 0) {
      session.skips.Add(path, error);
      return;
    }
    session.progress.FolderEntered();
    if (yield_place == YieldPlace::kAfterEnter) session.Yield();
    if (action) action(path);
    std::size_t n = view.Dir1SubfolderCount();
    if (n > 0) stack.push_back({view.Dir1Listing(), n, 0});
  };
  auto restore = [&](const FolderView::ListingPtr& parent) {
    if (view.Dir1Listing() != parent) view.RestoreDir1(parent);
  };

  enter(start);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.j == top.n) {
      stack.pop_back();
      if (!stack.empty()) restore(stack.back().listing);
      continue;
    }
    std::size_t j = top.j++;
    const FolderView::Subfolder& sub = top.listing->subfolders[j];
    if (sub.is_link) continue;
    FolderView::ListingPtr parent = top.listing;  // top may move on push
    std::size_t depth = stack.size();
    enter(JoinPath(parent->path, sub.name));
    if (stack.size() == depth) restore(parent);
  }
}

void WalkToHtmlLists(Session& session, const std::string& start) {
  Walk(session, start, YieldPlace::kBeforeEnter, [&](const std::string& p) {
    FolderView& view = session.view;
    CivilDate today = session.today();
    for (std::size_t i = 0; i < view.File1Count(); ++i) {
      ListedResult result = IsListedFile(view, session.day, i, today);
      if (result.error != 0) {
        session.skips.Add(JoinPath(p, view.File1Entry(i)), result.error);
      } else if (result.listed) {
        session.lists.Add(view.File1Entry(i), p);
        session.progress.FileListed();
      }
    }
  });
}

namespace {

void WalkWithFiles(Session& session, const std::string& start,
                   const FolderAction& action) {
  Walk(session, start, YieldPlace::kAfterEnter, [&](const std::string& p) {
    if (session.view.File1Count() > 0) action(p);
  });
}

}  // namespace

void WalkToList(Session& session, const std::string& start,
                const FolderAction& action) {
  WalkWithFiles(session, start, action);
}

void WalkToExcel(Session& session, const std::string& start,
                 const FolderAction& action) {
  WalkWithFiles(session, start, [&](const std::string& p) {
    action(p);
    session.progress.SheetMade();
  });
}

}  // namespace velmora
