#pragma once
// One connection to an office over its named pipe, with a deadline on every
// call: a watchdog thread cuts the connection when a call has not returned
// in time, which makes the waiting call fail at once. From then on, and
// from the moment the office is found gone, every call through the link
// fails with kOfficeGone without reaching the office.
#include <atomic>
#include <chrono>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/spreadsheet/calc/interrupt_hold.h"
#include "platform/spreadsheet/calc/sheet_run.h"
#include "platform/spreadsheet/spreadsheet.h"

namespace velmora::calc {

class OfficeLink {
 public:
  enum class ConnectResult { kConnected, kNothingListens, kFailed, kImpostor };

  // Connects to the office that listens on the pipe and takes its desktop.
  // Before a word is sent, the pipe's socket file and the process that
  // listens on it (SO_PEERCRED) must belong to the user who runs the
  // program: otherwise kImpostor, at once.
  // A link to that pipe that still answers is shared instead: one office,
  // one connection in the program.
  static ConnectResult Connect(const std::string& pipe_name,
                               std::chrono::milliseconds call_deadline,
                               std::shared_ptr<OfficeLink>& link);

  ~OfficeLink();
  OfficeLink(const OfficeLink&) = delete;
  OfficeLink& operator=(const OfficeLink&) = delete;

  // Runs body, which makes office calls and returns a status, under the
  // call deadline, and turns what it throws into a status: kOfficeGone when
  // the office no longer answers, else kFailed. Calls may nest; the
  // deadline then runs from the innermost start.
  // Interrupting signals wait while a call is out: the office's reply, and
  // what a run of sheets must give back, never depend on a thread that a
  // signal handler stopped. Once a handler waits, kFailed at once.
  template <typename Body>
  SheetStatus Run(Body&& body) noexcept;

  // Runs body under the call deadline for a thread other than the
  // program's: false when it threw or the deadline passed. A link found
  // gone here is left for the program's next call to find.
  template <typename Body>
  bool Quietly(Body&& body) noexcept;

  // Restarts the deadline of the running call: for a long run of calls
  // (a sheet's cell blocks) each of which must keep to the deadline.
  void Rearm();

  // Answers received from offices by every link of the program so far: one
  // for each round trip.
  static std::uint64_t RoundTrips();

  // False once the link is cut; otherwise asks the office (one round trip).
  bool Answers() noexcept;
  bool gone() const { return gone_; }

  const css::uno::Reference<css::uno::XComponentContext>& context() const { return context_; }
  const css::uno::Reference<css::frame::XDesktop2>& desktop() const { return desktop_; }

  // What a link remembers for its office: the workbook this program added
  // last, and the prefix that the office gives the names of new sheets.
  css::uno::Reference<css::sheet::XSpreadsheetDocument> last_added_workbook;
  rtl::OUString SheetNamePrefix();

  // What a link remembers of a document so as not to ask again: the size
  // of its sheets (the same for all of them) and the keys of the number
  // formats asked for. Documents are told apart by their proxy, which the
  // runtime keeps one of per remote object.
  bool KnownEdges(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document, int& rows,
                  int& columns);
  void RememberEdges(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
                     int rows, int columns);
  bool KnownFormat(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
                   const rtl::OUString& code, sal_Int32& key);
  void RememberFormat(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
                      const rtl::OUString& code, sal_Int32 key);

  // The interfaces of a document that every sheet uses, asked for once.
  struct DocumentParts {
    css::uno::Reference<css::sheet::XSpreadsheets> sheets;
    css::uno::Reference<css::frame::XModel> model;
    css::uno::Reference<css::document::XActionLockable> lockable;
    css::uno::Reference<css::sheet::XSpreadsheetView> view;  // its current view when last asked
  };
  DocumentParts& Parts(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document);

  // The run of sheet sends of this link (platform/spreadsheet/calc/sheet_run.h), made on
  // first need; EndSheetRun ends an open one.
  SheetRun& sheet_run();
  void EndSheetRun() noexcept;

  // True when a call through the link came back within the last second:
  // the office is then taken to be there without asking.
  bool AnsweredJustNow() const;

 private:
  explicit OfficeLink(std::chrono::milliseconds call_deadline);
  void Arm();
  void Disarm();
  void WatchLoop();
  void Cut() noexcept;
  SheetStatus Lost() noexcept;
  // Lets go of every proxy of the office's objects; never throws.
  void DropProxies() noexcept;

  std::chrono::milliseconds call_deadline_;
  css::uno::Reference<css::connection::XConnection> connection_;
  css::uno::Reference<css::bridge::XBridge> bridge_;
  css::uno::Reference<css::uno::XComponentContext> context_;
  css::uno::Reference<css::frame::XDesktop2> desktop_;
  std::atomic<bool> gone_{false};
  rtl::OUString sheet_name_prefix_;
  struct DocumentFacts {
    css::uno::Reference<css::sheet::XSpreadsheetDocument> document;
    int rows = 0;
    int columns = 0;
    std::map<rtl::OUString, sal_Int32> formats;
    DocumentParts parts;
  };
  DocumentFacts* Facts(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
                       bool make);
  std::vector<DocumentFacts> documents_;
  std::atomic<std::int64_t> last_answer_ns_{0};
  std::unique_ptr<SheetRun> sheet_run_;

  std::mutex mutex_;
  std::condition_variable wake_;
  int depth_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool stop_ = false;
  bool expired_ = false;
  std::thread watchdog_;
};

template <typename Body>
SheetStatus OfficeLink::Run(Body&& body) noexcept {
  if (gone_) return SheetStatus::kOfficeGone;
  // The program is about to end by a signal, once the steps under way are
  // over: no new one begins.
  if (Holds().handler_waiting()) return SheetStatus::kFailed;
  HeldInterrupts held;
  SheetStatus status = SheetStatus::kFailed;
  bool threw = false;
  Arm();
  try {
    status = body();
  } catch (...) {
    threw = true;
  }
  Disarm();
  bool expired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    expired = expired_;
  }
  if (expired) return Lost();
  if (!threw) {
    last_answer_ns_ = std::chrono::steady_clock::now().time_since_epoch().count();
    return status;
  }
  return Answers() ? SheetStatus::kFailed : Lost();
}

template <typename Body>
bool OfficeLink::Quietly(Body&& body) noexcept {
  if (gone_) return false;
  bool done = false;
  Arm();
  try {
    body();
    done = true;
  } catch (...) {
  }
  Disarm();
  std::lock_guard<std::mutex> lock(mutex_);
  if (done && !expired_) {
    last_answer_ns_ = std::chrono::steady_clock::now().time_since_epoch().count();
  }
  return done && !expired_;
}

}  // namespace velmora::calc
