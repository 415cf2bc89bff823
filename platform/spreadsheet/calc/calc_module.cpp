/*
 * Loads the Calc module's shared library on the first call and hands the same instance to every
 * caller, or null with a reason. Callers get a wrapper, not the module's own object: it forwards
 * each call, and puts each office that starts into an owner holding interrupt cleanups for the
 * process group, the folder and the socket files. A failed load is remembered and not tried again,
 * even if the missing file appears later. Builds without the module compile only a stub that
 * returns null.
 */
#include "platform/spreadsheet/calc/calc_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/interrupt_cleanup.h"
#include "platform/program_files.h"

namespace velmora {

#ifndef VELMORA_CALC_MODULE_INSTALLED

CalcModule* LoadCalcModule(std::string& reason) {
  reason = "このプログラムは LibreOffice Calc を使う機能なしで作られています。";
  return nullptr;
}

#else

namespace {

// The module's entry point: its one instance.
using EntryPoint = CalcModule* (*)(void (*)(), void (*)(), void (*)(), bool (*)());
constexpr const char* kEntryName = "velmora_calc_module_v3";

std::string ModulePath() {
  return ProgramFile(VELMORA_BUILD_ROOT, VELMORA_CALC_MODULE_BUILT, VELMORA_CALC_MODULE_INSTALLED);
}

// The office started through the module, ended on an interrupting signal
// by this program's own handler: the module has none of its own.
class GuardedOffice final : public StartedOffice {
 public:
  // Members are initialised in the order they are declared, so office_ must stay first: the
  // cleanups after it read the process id, folder and pipe name through it. With a writable /tmp,
  // user id 1000 and pipe name "p1", the socket path is /tmp/OSL_PIPE_1000_p1.
  explicit GuardedOffice(std::unique_ptr<StartedOffice> office)
      : office_(std::move(office)),
        kill_(InterruptCleanup::KillGroup(office_->process_id())),
        remove_(InterruptCleanup::RemoveTree(office_->folder())),
        // A killed office leaves its pipe's socket file behind.
        socket_(InterruptCleanup::UnlinkFile(
            std::string(access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp") + "/OSL_PIPE_" +
            std::to_string(getuid()) + "_" + office_->pipe_name())) {
    for (const std::string& path : office_->socket_paths())
      own_sockets_.push_back(InterruptCleanup::UnlinkFile(path));
  }
  ~GuardedOffice() override { ShutDown(); }

  const std::string& pipe_name() const override { return office_->pipe_name(); }
  CalcOptions LayerOptions() const override { return office_->LayerOptions(); }
  int process_id() const override { return office_->process_id(); }
  const std::string& folder() const override { return office_->folder(); }
  const std::vector<std::string>& socket_paths() const override { return office_->socket_paths(); }
  void ShutDown() override {
    // The office ends before the kill cleanup is dropped, so a signal arriving during a slow
    // shutdown still ends the process group.
    office_->ShutDown();
    kill_.Drop();
    socket_.Drop();
    own_sockets_.clear();
  }

 private:
  std::unique_ptr<StartedOffice> office_;
  InterruptCleanup kill_;
  InterruptCleanup remove_;
  InterruptCleanup socket_;
  std::vector<InterruptCleanup> own_sockets_;
};

class Guarded final : public CalcModule {
 public:
  explicit Guarded(CalcModule* inner) : inner_(inner) {}
  std::unique_ptr<Spreadsheet> NewSpreadsheet(const CalcOptions& options) override {
    return inner_->NewSpreadsheet(options);
  }
  SheetStatus StartOffice(const std::string& work_dir,
                          std::unique_ptr<StartedOffice>& office) override {
    // Received in a local first, so the caller's office stays as it was when the start fails.
    std::unique_ptr<StartedOffice> started;
    SheetStatus status = inner_->StartOffice(work_dir, started);
    if (status == SheetStatus::kOk) {
      office = std::make_unique<GuardedOffice>(std::move(started));
    }
    return status;
  }
  std::uint64_t RoundTrips() override { return inner_->RoundTrips(); }

 private:
  CalcModule* inner_;
};

}  // namespace

CalcModule* LoadCalcModule(std::string& reason) {
  static std::once_flag once;
  static CalcModule* module = nullptr;
  static std::string why;
  std::call_once(once, [] {
    const std::string path = ModulePath();
    if (access(path.c_str(), F_OK) != 0) {
      why = "LibreOffice Calc を使う部品 " + path +
            " がありません（velmora-cli パッケージに入っています）。";
      return;
    }
    // The UNO libraries from the office's own folder, where they find the
    // office libraries they need; the module then takes these by name.
    // Never unloaded: objects of the module may live until the end.
    void* handle = dlopen(VELMORA_LO_PROGRAM_DIR "/libuno_cppuhelpergcc3.so.3", RTLD_NOW);
    // Reusing handle lets one null check cover both loads, and dlerror then describes whichever
    // failed. RTLD_NOW makes an unresolved symbol fail here, not in the middle of a later call.
    if (handle != nullptr) handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      why =
          "LibreOffice Calc を使う部品を読み込めません（LibreOffice がインストールされて"
          "いないかもしれません）: " +
          std::string(error != nullptr ? error : path);
      return;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, kEntryName));
    // The module gets this program's interrupt functions as pointers, so both work on one
    // interrupt state.
    CalcModule* inner = entry != nullptr
                            ? entry(&HoldInterrupts, &ReleaseInterrupts, &InstallInterruptHandlers,
                                    &InterruptHandlerWaiting)
                            : nullptr;
    if (inner == nullptr) {
      why = "LibreOffice Calc を使う部品が壊れています: " + path;
      return;
    }
    // Built only once the module has answered, so module stays null on every failing path; being
    // static, it outlives this lambda.
    static Guarded guarded(inner);
    module = &guarded;
  });
  // After a successful load why is empty, so this also clears any old text in reason.
  reason = why;
  return module;
}

#endif

}  // namespace velmora
