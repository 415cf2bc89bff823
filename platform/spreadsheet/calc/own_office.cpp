#include "platform/spreadsheet/calc/own_office.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/spreadsheet/calc/office_link.h"
#include "platform/spreadsheet/calc/office_process.h"
#include "platform/spreadsheet/calc/uno_text.h"

namespace velmora {

using calc::OfficeLink;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<Reference<css::lang::XComponent>> Components(const OfficeLink& link) {
  std::vector<Reference<css::lang::XComponent>> found;
  Reference<css::container::XEnumerationAccess> all(link.desktop()->getComponents(),
                                                    css::uno::UNO_SET_THROW);
  Reference<css::container::XEnumeration> components(all->createEnumeration(),
                                                     css::uno::UNO_SET_THROW);
  while (components->hasMoreElements()) {
    Reference<css::lang::XComponent> component(components->nextElement(), UNO_QUERY);
    if (component.is()) found.push_back(component);
  }
  return found;
}

// Closes every document unsaved (an office with a modified document would
// ask whether to save it instead of ending), then tells the office to end.
// False when the office could not be told.
bool CloseAllAndTerminate(OfficeLink& link) {
  link.Run([&] {
    for (const Reference<css::lang::XComponent>& component : Components(link)) {
      try {
        Reference<css::util::XModifiable> modifiable(component, UNO_QUERY);
        if (modifiable.is()) modifiable->setModified(false);
        Reference<css::util::XCloseable> closeable(component, UNO_QUERY);
        if (closeable.is()) {
          closeable->close(true);
        } else {
          component->dispose();
        }
      } catch (const css::uno::RuntimeException&) {
        if (!link.Answers()) throw;
      } catch (const css::uno::Exception&) {
        // A document that will not close: terminate ends it all the same.
      }
    }
    return SheetStatus::kOk;
  });
  if (link.gone()) return false;
  // The office may end before it answers; that is what was asked for.
  link.Run([&] {
    link.desktop()->terminate();
    return SheetStatus::kOk;
  });
  return true;
}

}  // namespace

std::vector<std::string> HeadlessOfficeArgs(const std::string& profile_dir) {
  std::error_code error;
  std::filesystem::create_directories(profile_dir, error);
  return {"--headless",
          "--invisible",
          "--norestore",
          "--nologo",
          "--nodefault",
          "--nolockcheck",
          "-env:UserInstallation=" + calc::Utf8(calc::FileUrl(profile_dir))};
}

void EndOffice(const std::string& pipe_name, int pid, std::chrono::milliseconds grace) {
  std::shared_ptr<OfficeLink> link;
  bool told = false;
  if (OfficeLink::Connect(pipe_name, std::chrono::seconds(10), link) ==
      OfficeLink::ConnectResult::kConnected) {
    told = CloseAllAndTerminate(*link);
    link.reset();
  }
  if (pid <= 0) return;
  std::vector<std::string> sockets = calc::GroupSocketPaths(pid);
  // An office that could not be told to end is not waited for.
  if (!told || !calc::WaitForGroupEnd(pid, grace)) calc::KillGroup(pid);
  calc::RemoveDeadSockets(sockets);
}

SheetStatus OwnOffice::Start(const std::string& work_dir, std::unique_ptr<OwnOffice>& office,
                             std::chrono::milliseconds deadline) {
  static std::atomic<int> counter{0};
  const std::string number = std::to_string(getpid()) + "-" + std::to_string(counter++);
  const std::string home = work_dir + "/own-office-" + number;
  std::unique_ptr<OwnOffice> made(new OwnOffice);
  // 128 random bits: another user cannot bind the pipe before the office.
  unsigned char random[16];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    return SheetStatus::kFailed;
  }
  made->pipe_name_ = "velmora-own-";
  for (unsigned char byte : random) {
    static const char kHex[] = "0123456789abcdef";
    made->pipe_name_ += kHex[byte >> 4];
    made->pipe_name_ += kHex[byte & 15];
  }
  made->home_ = home;
  made->profile_args_ = HeadlessOfficeArgs(home + "/profile");
  std::vector<std::string> args = made->profile_args_;
  args.push_back("--accept=pipe,name=" + made->pipe_name_ + ";urp;StarOffice.ComponentContext");
  // The office's own temporary files go into its folder and go with it.
  std::error_code made_tmp;
  std::filesystem::create_directories(home + "/tmp", made_tmp);
  std::vector<std::string> env;
  if (!made_tmp) env = {"TMPDIR=" + home + "/tmp", "TMP=" + home + "/tmp"};
  if (calc::SpawnOffice(VELMORA_SOFFICE, args, home + "/office.log", made->pid_, env) != 0) {
    made->pid_ = -1;
    return SheetStatus::kFailed;
  }
  const Clock::time_point until = Clock::now() + deadline;
  for (;;) {
    int exit_code = 0;
    if (calc::ProcessEnded(made->pid_, exit_code)) break;
    if (OfficeLink::Connect(made->pipe_name_, std::chrono::seconds(30), made->link_) ==
        OfficeLink::ConnectResult::kConnected) {
      // Known now, while the office runs: a killed office leaves them.
      made->sockets_ = calc::GroupSocketPaths(made->pid_);
      office = std::move(made);
      return SheetStatus::kOk;
    }
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::string> sockets = calc::GroupSocketPaths(made->pid_);
  calc::KillGroup(made->pid_);
  calc::RemoveDeadSockets(sockets);
  made->pid_ = -1;
  return SheetStatus::kFailed;
}

OwnOffice::~OwnOffice() { ShutDown(); }

CalcOptions OwnOffice::LayerOptions() const {
  CalcOptions options = DefaultCalcOptions();
  options.pipe_name = pipe_name_;
  options.may_start_office = false;
  return options;
}

void OwnOffice::ShutDown() {
  if (pid_ < 0) return;
  // A link cut by a deadline is of no more use; the office may answer anew.
  if (link_ == nullptr || link_->gone()) {
    link_.reset();
    OfficeLink::Connect(pipe_name_, std::chrono::seconds(10), link_);
  }
  for (std::string& path : calc::GroupSocketPaths(pid_)) sockets_.push_back(std::move(path));
  bool told = false;
  if (link_ != nullptr) {
    // Documents close with nothing of a run of sheets left open in them.
    link_->EndSheetRun();
    told = CloseAllAndTerminate(*link_);
    link_.reset();
  }
  // An office that could not be told to end is not waited for.
  if (!told || !calc::WaitForGroupEnd(pid_, std::chrono::seconds(15))) {
    calc::KillGroup(pid_);
    // A killed office leaves its pipe's socket file behind.
    for (const char* folder : {"/tmp", "/var/tmp"}) {
      const std::string socket =
          std::string(folder) + "/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe_name_;
      struct stat info;
      if (lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(socket.c_str());
    }
  }
  // Also when the office was killed from outside before: its sockets stay.
  calc::RemoveDeadSockets(sockets_);
  sockets_.clear();
  pid_ = -1;
}

SheetStatus OwnOffice::SaveAsXlsx(const std::string& path) {
  if (link_ == nullptr) return SheetStatus::kOfficeGone;
  // The workbook as the user sees it once the layer is done.
  link_->EndSheetRun();
  // Written into a new file of a name nobody can guess beside the target
  // and renamed over it, so that a failed save leaves an earlier file
  // whole. The office replaces that file with the workbook.
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::absolute(path, error).parent_path();
  if (error || !std::filesystem::is_directory(parent, error)) return SheetStatus::kFailed;
  std::string temporary = (parent / ".velmora-XXXXXX.xlsx").string();
  const int fd = mkostemps(temporary.data(), 5, O_CLOEXEC);
  if (fd < 0) return SheetStatus::kFailed;
  close(fd);
  SheetStatus status = link_->Run([&] {
    Reference<css::frame::XStorable> workbook;
    for (const Reference<css::lang::XComponent>& component : Components(*link_)) {
      Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY);
      if (!document.is()) continue;
      if (workbook.is()) return SheetStatus::kFailed;  // which one?
      workbook.set(document, UNO_QUERY);
    }
    if (!workbook.is()) return SheetStatus::kFailed;
    css::uno::Sequence<css::beans::PropertyValue> args(2);
    args.getArray()[0].Name = "FilterName";
    args.getArray()[0].Value <<= rtl::OUString("Calc MS Excel 2007 XML");
    args.getArray()[1].Name = "Overwrite";
    args.getArray()[1].Value <<= true;
    workbook->storeToURL(calc::FileUrl(temporary), args);
    return SheetStatus::kOk;
  });
  if (status == SheetStatus::kOk && std::rename(temporary.c_str(), path.c_str()) != 0) {
    status = SheetStatus::kFailed;
  }
  if (status != SheetStatus::kOk) std::remove(temporary.c_str());
  return status;
}

}  // namespace velmora
