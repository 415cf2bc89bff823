#include "core/walk.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "core/walk_reader.h"

namespace velmora {
namespace {

using NodePtr = WalkReader::NodePtr;

WalkReader::Options ReaderOptions(Session& session, const std::string& start, WalkFacts facts) {
  WalkReader::Options options;
  options.read_facts = facts == WalkFacts::kRead || session.day.gintCheckOn != 0;
  options.threads = session.walk.threads;
  if (options.threads == 0) options.threads = session.view.file_system().ReadersFor(start);
  options.max_threads = options.threads;
  if (options.threads == 0) {
    // One reader per core, and up to four per core (at most 64) while the
    // file system keeps them waiting.
    options.threads = UsableCores();
    options.max_threads = std::min(4 * options.threads, std::max(64u, options.threads));
  }
  options.ahead_folders = session.walk.ahead_folders;
  options.ahead_bytes = session.walk.ahead_bytes;
  options.descriptor_budget = WalkDescriptorBudget();
  options.excludes = session.view.excludes();
  options.one_file_system = session.walk.one_file_system;
  options.pattern = session.view.File1PatternMatcher();
  options.while_waiting = session.yield_while_waiting;
  return options;
}

// The walk's folders on their way down: the one entered last and those
// above it that still have subfolders to walk.
struct Frame {
  NodePtr node;
  std::size_t j = 0;  // the next subfolder to walk
};

// Facts of a file in a folder the walk holds, read from its open folder.
class HeldFacts : public FolderView::HeldFacts {
 public:
  HeldFacts(WalkReader& reader, const NodePtr& current, const std::vector<Frame>& stack)
      : reader_(reader), current_(current), stack_(stack) {}

  bool StatHeld(const FolderView::Listing& listing, const std::string& name, FileStat& stat,
                int& error) override {
    const NodePtr* node = nullptr;
    if (current_ && current_->listing.get() == &listing) node = &current_;
    for (auto it = stack_.rbegin(); node == nullptr && it != stack_.rend(); ++it)
      if (it->node->listing.get() == &listing) node = &it->node;
    if (node == nullptr) return false;
    error = reader_.Stat(*node, name, stat).error;
    return true;
  }

 private:
  WalkReader& reader_;
  const NodePtr& current_;
  const std::vector<Frame>& stack_;
};

}  // namespace

void Walk(Session& session, const std::string& start_path, YieldPlace yield_place,
          const FolderAction& action, WalkFacts facts) {
  // A copy: callers pass Dir1's own path, which the walk's first step
  // replaces.
  const std::string start = start_path;
  FolderView& view = session.view;
  WalkReader reader(view.file_system(), ReaderOptions(session, start, facts));
  std::vector<Frame> stack;
  NodePtr current;
  HeldFacts held(reader, current, stack);
  // While the walk runs, the view reads held folders' facts through the
  // reader, and a Cancel stops the reader before the flag is set, ending
  // the file system's requests that wait (view.file_system(), the reader's).
  struct Hooks {
    Session& session;
    Hooks(Session& s, FolderView::HeldFacts& held, WalkReader& reader) : session(s) {
      session.view.SetHeldFacts(&held);
      session.frame.gblnCancelFlag.SetHook([&reader] { reader.Cancel(); });
    }
    ~Hooks() {
      session.view.SetHeldFacts(nullptr);
      session.frame.gblnCancelFlag.SetHook(nullptr);
    }
  } hooks(session, held, reader);

  // Steps 1 to 6 for one folder (the start, or parent's k-th subfolder);
  // pushes it when it has subfolders to walk.
  auto enter = [&](const NodePtr& parent, std::size_t k) {
    if (session.frame.gblnCancelFlag) {
      reader.Stop();
      return;
    }
    if (yield_place == YieldPlace::kBeforeEnter) session.Yield();
    current = parent ? reader.Take(parent, k) : reader.TakeStart(start);
    if (!current) return;  // nobody read it before the Cancel
    if (const SysError& error = current->error) {
      bool other_file_system = error.error == EXDEV && session.walk.one_file_system;
      // A read that the Cancel ended is no folder that could not be read.
      bool abandoned = error.error == ECANCELED && session.frame.gblnCancelFlag;
      if (parent && IsSwappedFolderError(error.error)) {
        session.skips.Add(current->folder.path, kSwappedFolderReason);
      } else if (!other_file_system && !abandoned) {
        session.skips.Add(current->folder.path, error.error);
      }
      reader.Retire(std::move(current));
      return;
    }
    view.RestoreDir1(current->listing);
    session.progress.FolderEntered();
    if (yield_place == YieldPlace::kAfterEnter) session.Yield();
    if (action) action(current->folder.path);
    reader.FilesDone(current);
    if (!current->children.empty()) {
      stack.push_back({std::move(current), 0});
    } else {
      reader.Retire(std::move(current));
    }
  };
  auto restore = [&](const FolderView::ListingPtr& parent) {
    if (view.Dir1Listing() != parent) view.RestoreDir1(parent);
  };

  enter(nullptr, 0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.j == top.node->children.size()) {
      reader.Retire(std::move(top.node));
      stack.pop_back();
      if (!stack.empty()) restore(stack.back().node->listing);
      continue;
    }
    std::size_t k = top.j++;
    NodePtr parent = top.node;  // top may move on push
    std::size_t depth = stack.size();
    enter(parent, k);
    if (stack.size() == depth) restore(parent->listing);
  }
}

void WalkToHtmlLists(Session& session, const std::string& start) {
  WalkToHtmlLists(session, start, [&session](std::string_view name, const std::string& folder) {
    session.lists.Add(name, folder);
  });
}

void WalkToHtmlLists(Session& session, const std::string& start, const CollectFile& collect) {
  auto each_folder = [&](const std::string& p) {
    FolderView& view = session.view;
    CivilDate today = session.today();
    for (std::size_t i = 0; i < view.File1Count(); ++i) {
      // The page shows no times: none are formatted.
      ListedResult result = IsListedFile(view, session.day, i, today, FactText::kUnused);
      if (result.error != 0) {
        session.skips.Add(JoinPath(p, view.File1Entry(i)), result.error);
      } else if (result.listed) {
        collect(view.File1Entry(i), p);
        session.progress.FileListed();
      }
    }
  };
  Walk(session, start, YieldPlace::kBeforeEnter, each_folder, WalkFacts::kUnused);
}

namespace {

void WalkWithFiles(Session& session, const std::string& start, const FolderAction& action,
                   WalkFacts facts = WalkFacts::kRead) {
  Walk(
      session, start, YieldPlace::kAfterEnter,
      [&](const std::string& p) {
        if (session.view.File1Count() > 0) action(p);
      },
      facts);
}

}  // namespace

void WalkToList(Session& session, const std::string& start, const FolderAction& action,
                WalkFacts facts) {
  WalkWithFiles(session, start, action, facts);
}

void WalkToExcel(Session& session, const std::string& start, const FolderAction& action) {
  WalkWithFiles(session, start, [&](const std::string& p) {
    action(p);
    session.progress.SheetMade();
  });
}

}  // namespace velmora
