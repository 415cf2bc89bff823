#include "platform/calc/sheet_run.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/calc/interrupt_hold.h"
#include "platform/calc/office_link.h"
#include "platform/calc/uno_text.h"

namespace velmora::calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Clock = std::chrono::steady_clock;

namespace {

// A position past the last sheet appends.
constexpr sal_Int16 kAppend = 0x7fff;

// The title of a run's step in the document's undo history.
constexpr char kUndoTitle[] = "シートの出力";

// The view's setting that shows the sheet tabs.
constexpr char kSheetTabs[] = "HasSheetTabs";

// How often the run's thread looks whether a signal handler waits.
constexpr std::chrono::milliseconds kSignalLook{20};

// A name no folder is likely to have: a prefix without letters whose case
// another script folds (k, s, i) and twelve random digits. A folder that
// has it anyway is handled: the prepared sheet then takes another.
rtl::OUString PreparedName() {
  static std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> digits(0, 999999999999ULL);
  char number[16];
  std::snprintf(number, sizeof number, "%012llu", static_cast<unsigned long long>(digits(random)));
  return rtl::OUString::createFromAscii("velmora-template-") +
         rtl::OUString::createFromAscii(number);
}

}  // namespace

void SendColumnSettings(OfficeLink& link, const Reference<css::sheet::XSpreadsheet>& sheet,
                        const ColumnSettings& settings) {
  if (settings.empty()) return;
  Reference<css::table::XColumnRowRange> whole(sheet, UNO_QUERY_THROW);
  const Reference<css::table::XTableColumns> all(whole->getColumns(), css::uno::UNO_SET_THROW);
  for (const auto& [column, setting] : settings) {
    // A column is a cell range of its own: its width and its cells' number
    // format go in one call.
    Reference<css::beans::XMultiPropertySet> properties(all->getByIndex(column - 1),
                                                        UNO_QUERY_THROW);
    std::vector<rtl::OUString> names;
    std::vector<Any> values;
    if (setting.has_format) {
      names.push_back("NumberFormat");
      values.push_back(Any(setting.format));
    }
    if (setting.has_width && setting.width == 0) {
      names.push_back("IsVisible");
      values.push_back(Any(false));
    } else if (setting.has_width) {
      names.push_back("Width");
      values.push_back(Any(setting.width));
    }
    properties->setPropertyValues(
        Sequence<rtl::OUString>(names.data(), static_cast<sal_Int32>(names.size())),
        Sequence<Any>(values.data(), static_cast<sal_Int32>(values.size())));
    link.Rearm();
  }
}

SheetRun::SheetRun(OfficeLink& link) : link_(link), keeper_([this] { KeepLoop(); }) {}

SheetRun::~SheetRun() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    EndLocked();
    stop_ = true;
  }
  wake_.notify_all();
  keeper_.join();
  DropLocked();
}

void SheetRun::KeepLoop() {
  // The signals wait for this thread, so it never takes one.
  sigset_t block;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (open_ && !keeper_holds_) {
      Holds().hold();
      keeper_holds_ = true;
      wake_.notify_all();
    } else if (!open_ && keeper_holds_) {
      // A signal that came meanwhile is handled from here on.
      Holds().release();
      keeper_holds_ = false;
      wake_.notify_all();
    }
    if (stop_ && !open_) return;
    if (!open_) {
      wake_.wait(lock);
      continue;
    }
    // No send holds the run while this thread has the lock: a run that
    // is old enough has waited for the program long enough, and one that
    // a signal handler waits for ends now.
    const Clock::time_point until = opened_ + RunLength();
    if (Clock::now() >= until || Holds().handler_waiting()) {
      EndLocked();
      continue;
    }
    wake_.wait_until(lock, std::min(until, Clock::now() + kSignalLook));
  }
}

sal_Int32 SheetRun::CountSheets(const Reference<css::sheet::XSpreadsheetDocument>& document,
                                const Reference<css::sheet::XSpreadsheets>& sheets) {
  // Under the run's lock: the run's thread may remove the prepared sheet
  // meanwhile.
  std::unique_lock<std::mutex> lock(mutex_);
  const sal_Int32 count =
      Reference<css::container::XIndexAccess>(sheets, UNO_QUERY_THROW)->getCount();
  const bool holds_prepared = !prepared_.isEmpty() && document_.get() == document.get();
  return holds_prepared ? count - 1 : count;
}

Clock::duration SheetRun::RunLength() const {
  return std::max<Clock::duration>(kRunLength, kOverheadTimes * overhead_);
}

void SheetRun::End() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  EndLocked();
}

void SheetRun::Forget() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  DropLocked();
}

void SheetRun::DropLocked() noexcept {
  try {
    open_ = false;
    controllers_locked_ = action_locked_ = grouped_ = false;
    hid_tabs_of_.clear();
    to_show_.clear();
    prepared_.clear();
    prepared_settings_.clear();
    view_.clear();
    sheets_.clear();
    undo_.clear();
    lockable_.clear();
    model_.clear();
    document_.clear();
    has_last_settings_ = false;
  } catch (...) {
  }
  wake_.notify_all();
}

void SheetRun::RemovePrepared() noexcept {
  if (prepared_.isEmpty() || !sheets_.is()) return;
  const rtl::OUString name = prepared_;
  prepared_.clear();
  prepared_settings_.clear();
  link_.Quietly([&] { sheets_->removeByName(name); });
}

void SheetRun::EndLocked() noexcept {
  if (!open_) return;
  open_ = false;
  const Clock::time_point ending = Clock::now();
  if (link_.gone()) {
    DropLocked();
    return;
  }
  // Shown before the locks go, so the office draws once.
  if (to_show_.is()) {
    const Reference<css::sheet::XSpreadsheet> sheet = to_show_;
    to_show_.clear();
    bool shown = view_.is() && link_.Quietly([&] { view_->setActiveSheet(sheet); });
    if (!shown && !link_.gone() && model_.is()) {
      // The view asked for last is closed: the current one is asked anew.
      link_.Quietly([&] {
        view_.set(model_->getCurrentController(), UNO_QUERY);
        if (view_.is()) view_->setActiveSheet(sheet);
      });
    }
  }
  // Inside the undo step, so that no undo brings the prepared sheet back.
  RemovePrepared();
  // Shown again while the controllers are still locked: the tab bar is
  // laid out once, with the sheet shown last, and drawn at the unlock.
  if (hid_tabs_of_.is()) {
    const Reference<css::beans::XPropertySet> view = hid_tabs_of_;
    hid_tabs_of_.clear();
    link_.Quietly([&] { view->setPropertyValue(kSheetTabs, Any(true)); });
  }
  if (grouped_) {
    grouped_ = false;
    link_.Quietly([&] { undo_->leaveUndoContext(); });
  }
  if (action_locked_) {
    action_locked_ = false;
    link_.Quietly([&] { lockable_->removeActionLock(); });
  }
  if (controllers_locked_) {
    controllers_locked_ = false;
    link_.Quietly([&] { model_->unlockControllers(); });
  }
  overhead_ = open_took_ + (Clock::now() - ending);
  if (link_.gone()) DropLocked();
  wake_.notify_all();
}

void SheetRun::HideSheetTabs() {
  Reference<css::beans::XPropertySet> view(view_, UNO_QUERY);
  if (!view.is()) return;
  bool shown = false;
  try {
    if (!(view->getPropertyValue(kSheetTabs) >>= shown) || !shown) return;
  } catch (const css::uno::RuntimeException&) {
    throw;
  } catch (const css::uno::Exception&) {
    return;  // a view without the setting
  }
  // Recorded first: the office may have taken the setting when the call
  // fails on the way back.
  hid_tabs_of_ = view;
  view->setPropertyValue(kSheetTabs, Any(false));
}

void SheetRun::Open(const Reference<css::sheet::XSpreadsheetDocument>& document,
                    std::unique_lock<std::mutex>& lock) {
  if (open_ && document_.get() != document.get()) EndLocked();
  if (open_) return;
  if (document_.get() != document.get()) {
    DropLocked();
    // The document is taken on only with all of its parts: one that failed
    // is asked for again at the next send.
    Reference<css::frame::XModel> model(document, UNO_QUERY_THROW);
    Reference<css::document::XActionLockable> lockable(document, UNO_QUERY);
    Reference<css::sheet::XSpreadsheets> sheets(document->getSheets(), css::uno::UNO_SET_THROW);
    Reference<css::document::XUndoManagerSupplier> supplier(document, UNO_QUERY);
    Reference<css::document::XUndoManager> undo;
    if (supplier.is()) undo = supplier->getUndoManager();
    view_.set(model->getCurrentController(), UNO_QUERY);
    model_ = model;
    lockable_ = lockable;
    sheets_ = sheets;
    undo_ = undo;
    document_ = document;
  }
  // The signals wait from here on, for the run's thread once the send is
  // over; without the handlers in place a signal would end the program at
  // once between two sends.
  Holds().install();
  open_ = true;
  opened_ = Clock::now();
  wake_.notify_all();
  wake_.wait(lock, [this] { return keeper_holds_ || stop_; });
  const Clock::time_point opening = Clock::now();
  try {
    if (model_.is()) {
      model_->lockControllers();
      controllers_locked_ = true;
    }
    if (lockable_.is()) {
      lockable_->addActionLock();
      action_locked_ = true;
    }
    // The tab bar lays out every tab again for each sheet added, which
    // costs the more the more sheets the document has: it is hidden while
    // the run lasts, when the view shows it.
    HideSheetTabs();
    if (undo_.is()) {
      try {
        undo_->enterUndoContext(Utf16(kUndoTitle));
        grouped_ = true;
      } catch (const css::uno::RuntimeException&) {
        throw;
      } catch (const css::uno::Exception&) {
        // A document whose undo history takes no step: the run goes on
        // without a prepared sheet.
      }
    }
    open_took_ = Clock::now() - opening;
  } catch (...) {
    EndLocked();
    throw;
  }
}

SheetRun::Send::Send(SheetRun& run, const Reference<css::sheet::XSpreadsheetDocument>& document)
    : run_(run), lock_(run.mutex_) {
  // A signal handler waits for the program to give everything back: the
  // send goes in on its own, under no lock and with no prepared sheet.
  if (Holds().handler_waiting()) {
    run_.EndLocked();
    return;
  }
  run_.Open(document, lock_);
}

SheetRun::Send::~Send() {
  if (!run_.open_) return;
  if (run_.link_.gone()) {
    run_.DropLocked();
  } else if (Clock::now() - run_.opened_ >= run_.RunLength()) {
    run_.EndLocked();
  }
}

rtl::OUString SheetRun::Send::Prepared(const ColumnSettings& settings,
                                       const rtl::OUString* wanted) {
  SheetRun& run = run_;
  if (!run.grouped_ || settings.empty()) return {};
  if (!run.prepared_.isEmpty()) {
    if (run.prepared_settings_ == settings &&
        (wanted == nullptr || !run.prepared_.equalsIgnoreAsciiCase(*wanted))) {
      return run.prepared_;
    }
    run.RemovePrepared();
  }
  // Only the second sheet in a row with the same settings pays for one.
  if (!run.has_last_settings_ || run.last_settings_ != settings) return {};
  // What the prepared sheet takes counts as the run's own cost.
  const Clock::time_point making = Clock::now();
  rtl::OUString name = PreparedName();
  while (wanted != nullptr && name.equalsIgnoreAsciiCase(*wanted)) name = PreparedName();
  // Recorded before the insert: the office may have made it when the call
  // fails.
  run.made_.insert(name);
  try {
    run.sheets_->insertNewByName(name, kAppend);
  } catch (const css::uno::RuntimeException&) {
    // Taken (by a sheet a killed program left behind): none this time.
    if (!run.link_.Answers()) throw;
    return {};
  }
  run.prepared_ = name;
  run.prepared_settings_ = settings;
  Reference<css::sheet::XSpreadsheet> prepared;
  if (!(run.sheets_->getByName(name) >>= prepared) || !prepared.is()) {
    throw css::uno::RuntimeException();
  }
  SendColumnSettings(run.link_, prepared, settings);
  run.open_took_ += Clock::now() - making;
  return name;
}

void SheetRun::Send::Added(const Reference<css::sheet::XSpreadsheet>& sheet,
                           const ColumnSettings& settings) {
  if (!run_.open_) {
    // Outside a run (see above) the sheet is shown at once.
    if (run_.view_.is()) run_.link_.Quietly([&] { run_.view_->setActiveSheet(sheet); });
    return;
  }
  run_.to_show_ = sheet;
  run_.has_last_settings_ = true;
  run_.last_settings_ = settings;
}

}  // namespace velmora::calc
