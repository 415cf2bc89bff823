#include "platform/spreadsheet/calc/calc_spreadsheet.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/spreadsheet/calc/calc_objects.h"
#include "platform/spreadsheet/calc/office_link.h"
#include "platform/spreadsheet/calc/office_process.h"

namespace velmora {

using calc::OfficeLink;
using Clock = std::chrono::steady_clock;

struct CalcSpreadsheet::State {
  CalcOptions options;
  std::shared_ptr<OfficeLink> link;        // the office attached to
  std::shared_ptr<OfficeLink> new_office;  // started by a failed attach
  std::vector<int> unreaped;               // started offices still running

  // A link that answered a moment ago is not asked again: within a walk
  // every folder attaches anew.
  bool LinkAnswers() const {
    return link != nullptr && !link->gone() && (link->AnsweredJustNow() || link->Answers());
  }

  void Reap() {
    std::erase_if(unreaped, [](int pid) {
      int exit_code = 0;
      return calc::ProcessEnded(pid, exit_code);
    });
  }

  // Runs the office program with --accept on the pipe and connects to what
  // listens there, until the connect deadline. handed_over tells whether
  // the run only passed --accept on to an office that was running already:
  // such a run ends at once, a new office keeps running.
  OfficeLink::ConnectResult StartAndConnect(std::shared_ptr<OfficeLink>& got, bool& handed_over,
                                            std::vector<int>& started) {
    std::vector<std::string> args = options.soffice_args;
    args.push_back("--accept=pipe,name=" + options.pipe_name + ";urp;StarOffice.ComponentContext");
    int pid = -1;
    if (calc::SpawnOffice(options.soffice.empty() ? VELMORA_SOFFICE : options.soffice, args, "",
                          pid) != 0) {
      return OfficeLink::ConnectResult::kFailed;
    }
    const Clock::time_point until = Clock::now() + options.connect_deadline;
    bool ended = false;
    int exit_code = 0;
    for (;;) {
      if (!ended) ended = calc::ProcessEnded(pid, exit_code);
      // A run that ends with a failure (no such program, an office that
      // cannot start) gives no office.
      if (ended && exit_code != 0) return OfficeLink::ConnectResult::kFailed;
      std::shared_ptr<OfficeLink> link;
      const OfficeLink::ConnectResult connected =
          OfficeLink::Connect(options.pipe_name, options.call_deadline, link);
      if (connected == OfficeLink::ConnectResult::kImpostor) return connected;
      if (connected == OfficeLink::ConnectResult::kConnected) {
        // A handing-over run ends right after the office starts listening.
        const Clock::time_point grace = Clock::now() + std::chrono::milliseconds(1000);
        while (!ended && Clock::now() < grace) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          ended = calc::ProcessEnded(pid, exit_code);
        }
        handed_over = ended;
        if (!ended) {
          unreaped.push_back(pid);
          started.push_back(pid);
        }
        got = std::move(link);
        return OfficeLink::ConnectResult::kConnected;
      }
      if (Clock::now() >= until) {
        if (!ended) {
          unreaped.push_back(pid);
          started.push_back(pid);
        }
        return OfficeLink::ConnectResult::kFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
};

CalcSpreadsheet::CalcSpreadsheet(CalcOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  if (state_->options.pipe_name.empty()) {
    state_->options.pipe_name = DefaultPipeName();
  }
}

CalcSpreadsheet::~CalcSpreadsheet() { state_->Reap(); }

SheetStatus CalcSpreadsheet::Attach(std::unique_ptr<SpreadsheetApplication>& app) {
  app.reset();
  state_->Reap();
  if (!state_->LinkAnswers()) {
    state_->link.reset();
    std::shared_ptr<OfficeLink> link;
    switch (OfficeLink::Connect(state_->options.pipe_name, state_->options.call_deadline, link)) {
      case OfficeLink::ConnectResult::kConnected:
        break;
      case OfficeLink::ConnectResult::kFailed:
        return SheetStatus::kFailed;
      case OfficeLink::ConnectResult::kImpostor:
        return SheetStatus::kRefused;
      case OfficeLink::ConnectResult::kNothingListens: {
        if (!state_->options.may_start_office) return SheetStatus::kFailed;
        bool handed_over = false;
        if (state_->StartAndConnect(link, handed_over, started_) !=
            OfficeLink::ConnectResult::kConnected) {
          return SheetStatus::kFailed;
        }
        if (!handed_over) {
          // No office was running: this one is new, for Create.
          state_->new_office = std::move(link);
          return SheetStatus::kFailed;
        }
        break;
      }
    }
    state_->link = std::move(link);
  }
  app = std::make_unique<calc::CalcApplication>(state_->link);
  return SheetStatus::kOk;
}

SheetStatus CalcSpreadsheet::Create(std::unique_ptr<SpreadsheetApplication>& app) {
  app.reset();
  state_->Reap();
  if (state_->new_office != nullptr) {
    state_->link = std::move(state_->new_office);
    state_->new_office.reset();
  } else if (!state_->LinkAnswers()) {
    state_->link.reset();
    std::shared_ptr<OfficeLink> link;
    OfficeLink::ConnectResult result =
        OfficeLink::Connect(state_->options.pipe_name, state_->options.call_deadline, link);
    if (result == OfficeLink::ConnectResult::kNothingListens && state_->options.may_start_office) {
      bool handed_over = false;
      result = state_->StartAndConnect(link, handed_over, started_);
    }
    if (result == OfficeLink::ConnectResult::kImpostor) return SheetStatus::kRefused;
    if (result != OfficeLink::ConnectResult::kConnected) {
      return SheetStatus::kFailed;
    }
    state_->link = std::move(link);
  }
  app = std::make_unique<calc::CalcApplication>(state_->link);
  return SheetStatus::kOk;
}

}  // namespace velmora
