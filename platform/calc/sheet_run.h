#pragma once
// A run of sheet sends into one document, kept open across sheets for a
// moment: the document's controllers locked and an action lock taken, so
// that the office neither redraws nor recalculates until the run ends, and
// the whole run one step of the document's undo history. A sheet added in
// the run becomes the active one when the run ends: nothing is drawn
// before, so the user sees the same.
//
// Within a run, a sheet with the column settings of the sheet added before
// it is copied from a prepared sheet of the run's own, which carries those
// settings (one call instead of three per column). The prepared sheet lives
// only inside the run: it is made after the locks are taken and removed
// before they are given back, inside the same undo step, so the user's
// document never shows it and an undo never brings it back.
//
// A run ends at the end of a send once it is older than kRunLength, by a
// thread of its own when no send came for that long, before anything else
// is asked of the document, and when the link goes. While a run is open its
// thread holds interrupting signals back (platform/interrupt_cleanup.h): a
// signal ends the program only after the run has given everything back.
#include <chrono>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace velmora::calc {

class OfficeLink;

// A column's settings as a sheet gathers them: a width in 1/100 mm (0:
// hidden) and a number format key, each when set.
struct ColumnSetting {
  bool has_width = false;
  sal_Int32 width = 0;
  bool has_format = false;
  sal_Int32 format = 0;
  bool operator==(const ColumnSetting&) const = default;
};
using ColumnSettings = std::map<int, ColumnSetting>;  // by column, from 1

// Applies the settings to the sheet's columns, one call per column. Throws
// what the office throws.
void SendColumnSettings(OfficeLink& link,
                        const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                        const ColumnSettings& settings);

class SheetRun {
 public:
  // A run lasts this long at least, and at least kOverheadTimes as long
  // as opening and ending the run before took: in a workbook of thousands
  // of sheets the office takes longer to show its tabs again.
  static constexpr std::chrono::milliseconds kRunLength{400};
  static constexpr int kOverheadTimes = 4;

  explicit SheetRun(OfficeLink& link);
  // Ends an open run.
  ~SheetRun();
  SheetRun(const SheetRun&) = delete;
  SheetRun& operator=(const SheetRun&) = delete;

  // One send into a document, made inside a call of the link (OfficeLink::
  // Run): the run is held meanwhile, opened first when none is open (a run
  // on another document is ended first). Throws what the office throws.
  class Send {
   public:
    Send(SheetRun& run, const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document);
    // Ends the run when it is old enough or the office is gone.
    ~Send();
    Send(const Send&) = delete;
    Send& operator=(const Send&) = delete;

    // The name of a prepared sheet with exactly these settings, made now
    // when the sheet added before had them too; empty when there is none
    // (the new sheet is then added and set up on its own). The prepared
    // sheet never carries the name wanted, which the new sheet asks for.
    rtl::OUString Prepared(const ColumnSettings& settings, const rtl::OUString* wanted);
    // A sheet was added with these settings: it is shown when the run ends.
    void Added(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
               const ColumnSettings& settings);
    // The names of every prepared sheet made so far.
    const std::set<rtl::OUString>& MadePrepared() const { return run_.made_; }

   private:
    SheetRun& run_;
    std::unique_lock<std::mutex> lock_;
  };

  // The number of the document's sheets, without a prepared sheet the run
  // holds in it now. Throws what the office throws.
  sal_Int32 CountSheets(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
                        const css::uno::Reference<css::sheet::XSpreadsheets>& sheets);

  // Ends an open run now: the last sheet added shown, the prepared sheet
  // removed, the undo step closed, the locks given back. Never throws.
  void End() noexcept;
  // The office is gone: lets go of every reference without a call.
  void Forget() noexcept;

 private:
  void Open(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document,
            std::unique_lock<std::mutex>& lock);
  void EndLocked() noexcept;
  void HideSheetTabs();
  std::chrono::steady_clock::duration RunLength() const;
  void DropLocked() noexcept;
  void RemovePrepared() noexcept;
  void KeepLoop();

  OfficeLink& link_;
  std::mutex mutex_;
  std::condition_variable wake_;

  // The document of the last run and its interfaces, asked for once.
  css::uno::Reference<css::sheet::XSpreadsheetDocument> document_;
  css::uno::Reference<css::frame::XModel> model_;
  css::uno::Reference<css::document::XActionLockable> lockable_;
  css::uno::Reference<css::document::XUndoManager> undo_;
  css::uno::Reference<css::sheet::XSpreadsheets> sheets_;
  css::uno::Reference<css::sheet::XSpreadsheetView> view_;
  // The settings of the sheet added last to that document.
  bool has_last_settings_ = false;
  ColumnSettings last_settings_;

  // The open run.
  bool open_ = false;
  std::chrono::steady_clock::time_point opened_;
  std::chrono::steady_clock::duration open_took_{};  // this run's opening
  std::chrono::steady_clock::duration overhead_{};   // opening and ending the last run
  bool controllers_locked_ = false;
  bool action_locked_ = false;
  bool grouped_ = false;  // an undo step is open
  // The view whose sheet tabs the run hid (they were shown when it
  // opened), to be shown again when it ends.
  css::uno::Reference<css::beans::XPropertySet> hid_tabs_of_;
  css::uno::Reference<css::sheet::XSpreadsheet> to_show_;
  rtl::OUString prepared_;  // the prepared sheet's name, empty: none
  ColumnSettings prepared_settings_;
  std::set<rtl::OUString> made_;

  bool keeper_holds_ = false;  // the thread holds the signals back
  bool stop_ = false;
  std::thread keeper_;
};

}  // namespace velmora::calc
