/*
 * Drives a running office over UNO for tests, opening and closing documents and reading back
 * sheets, cells and view state. The calls follow one pattern: give up when there is no link, end a
 * run of sheets still open, then do the UNO work in a lambda handed to the link's Run, which fills
 * a result captured by reference. Whatever reads or changes a workbook finds it through
 * OnlyWorkbook, so a test must have exactly one spreadsheet open by then. A reader that fails
 * leaves its result at the starting value, apart from what it had already filled in.
 */
#include "office_probe.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <thread>

#include "platform/calc/office_link.h"
#include "platform/calc/uno_text.h"

namespace velmora::testing {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Copies the enumeration into a vector before anything is done with it, so CloseAllDocuments can
// close documents while it walks the result. Elements without XComponent are skipped.
std::vector<Reference<css::lang::XComponent>> Components(calc::OfficeLink& link) {
  std::vector<Reference<css::lang::XComponent>> found;
  Reference<css::container::XEnumeration> all =
      link.desktop()->getComponents()->createEnumeration();
  while (all->hasMoreElements()) {
    Reference<css::lang::XComponent> component(all->nextElement(), UNO_QUERY);
    if (component.is()) found.push_back(component);
  }
  return found;
}

// Empty for no spreadsheet and also for two or more, since the second one found ends the search.
// Other kinds of document do not count: a spreadsheet beside a text document is still the only
// workbook.
Reference<css::sheet::XSpreadsheetDocument> OnlyWorkbook(calc::OfficeLink& link) {
  Reference<css::sheet::XSpreadsheetDocument> only;
  for (const auto& component : Components(link)) {
    Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY);
    if (!document.is()) continue;
    if (only.is()) return {};
    only = document;
  }
  return only;
}

}  // namespace

OfficeProbe::OfficeProbe(const std::string& pipe_name) {
  if (calc::OfficeLink::Connect(pipe_name, std::chrono::seconds(30), link_) !=
      calc::OfficeLink::ConnectResult::kConnected) {
    // A null link_ is the one sign of a failed connection: connected() reports it and the other
    // methods test it before doing anything.
    link_.reset();
  }
}

OfficeProbe::~OfficeProbe() = default;

void OfficeProbe::CloseAllDocuments() {
  if (!link_) return;
  link_->EndSheetRun();
  link_->Run([&] {
    for (const auto& component : Components(*link_)) {
      Reference<css::util::XModifiable> modifiable(component, UNO_QUERY);
      // Unsaved changes are dropped on purpose: the document is marked unmodified and closed
      // without being stored.
      if (modifiable.is()) modifiable->setModified(false);
      // With true, whoever vetoes the close takes over the duty of closing the document later. A
      // component that cannot be closed throws here, and the ones after it are not reached.
      Reference<css::util::XCloseable>(component, UNO_QUERY_THROW)->close(true);
    }
    return SheetStatus::kOk;
  });
}

int OfficeProbe::SpreadsheetCount() {
  int count = -1;
  if (!link_) return count;
  link_->EndSheetRun();
  link_->Run([&] {
    // Set only once the lambda runs, so 0 means the office was asked and has no spreadsheet, while
    // -1 means it could not be asked.
    count = 0;
    for (const auto& component : Components(*link_)) {
      if (Reference<css::sheet::XSpreadsheetDocument>(component, UNO_QUERY).is()) ++count;
    }
    return SheetStatus::kOk;
  });
  return count;
}

void OfficeProbe::OpenWorkbook() { Open("private:factory/scalc"); }

// The loader takes URLs, not paths, hence the conversion first.
void OfficeProbe::OpenFile(const std::string& path) { Open(calc::Utf8(calc::FileUrl(path))); }

void OfficeProbe::Open(const std::string& url) {
  if (!link_) return;
  link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::lang::XComponent> opened =
        link_->desktop()->loadComponentFromURL(calc::Utf16(url), "_blank", 0, {});
    // A loaded document becomes the current one a moment later, when the
    // office gets to activating its frame; a user would see it by then.
    Reference<css::uno::XInterface> wanted(opened, UNO_QUERY);
    // The wait is bounded: 500 polls 20 ms apart, about 10 seconds, after which the method returns
    // all the same.
    for (int i = 0; i < 500; ++i) {
      // UNO defines the identity of an object on XInterface, so both sides are held as that
      // interface for the comparison.
      Reference<css::uno::XInterface> current(link_->desktop()->getCurrentComponent(), UNO_QUERY);
      if (current == wanted) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return SheetStatus::kOk;
  });
}

void OfficeProbe::LeaveNoCurrentDocument() {
  if (!link_) return;
  link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::lang::XComponent> passing =
        link_->desktop()->loadComponentFromURL("private:factory/scalc", "_blank", 0, {});
    // Closed straight after loading, without Open's wait for it to become current. Other open
    // documents are not touched.
    Reference<css::util::XCloseable>(passing, UNO_QUERY_THROW)->close(true);
    return SheetStatus::kOk;
  });
}

std::vector<std::string> OfficeProbe::SheetNames() {
  std::vector<std::string> names;
  if (!link_) return names;
  link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> workbook = OnlyWorkbook(*link_);
    // Run's status is not passed on, so the caller sees only an empty list.
    if (!workbook.is()) return SheetStatus::kFailed;
    for (const rtl::OUString& name : workbook->getSheets()->getElementNames()) {
      names.push_back(calc::Utf8(name));
    }
    return SheetStatus::kOk;
  });
  return names;
}

int OfficeProbe::ColumnWidth(const std::string& sheet, int column) {
  int width = -1;
  if (!link_) return width;
  link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> workbook = OnlyWorkbook(*link_);
    if (!workbook.is()) return SheetStatus::kFailed;
    // An unknown sheet name throws here, which leaves width at -1.
    Reference<css::table::XColumnRowRange> named(
        workbook->getSheets()->getByName(calc::Utf16(sheet)), UNO_QUERY_THROW);
    // Columns count from 1 for the caller and from 0 in UNO: column 2 is index 1.
    Reference<css::beans::XPropertySet> properties(named->getColumns()->getByIndex(column - 1),
                                                   UNO_QUERY_THROW);
    bool visible = false;
    properties->getPropertyValue("IsVisible") >>= visible;
    sal_Int32 value = 0;
    // Visibility is asked first, so a hidden column gives -1 whatever width it has stored.
    if (visible && (properties->getPropertyValue("Width") >>= value)) width = value;
    return SheetStatus::kOk;
  });
  return width;
}

std::string OfficeProbe::CellText(const std::string& sheet, int row, int column) {
  std::string text;
  if (!link_) return text;
  link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> workbook = OnlyWorkbook(*link_);
    if (!workbook.is()) return SheetStatus::kFailed;
    Reference<css::table::XCellRange> cells(workbook->getSheets()->getByName(calc::Utf16(sheet)),
                                            UNO_QUERY_THROW);
    // UNO takes the column before the row, both from 0: row 5, column 2 becomes position (1, 4).
    Reference<css::text::XText> cell(cells->getCellByPosition(column - 1, row - 1),
                                     UNO_QUERY_THROW);
    text = calc::Utf8(cell->getString());
    return SheetStatus::kOk;
  });
  return text;
}

OfficeProbe::WorkbookState OfficeProbe::State(bool end_run) {
  // Both locks start out true, so a state that could not be read does not pass for an unlocked
  // workbook.
  WorkbookState state;
  if (!link_) return state;
  if (end_run) link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> workbook = OnlyWorkbook(*link_);
    if (!workbook.is()) return SheetStatus::kFailed;
    for (const rtl::OUString& name : workbook->getSheets()->getElementNames()) {
      state.names.push_back(calc::Utf8(name));
    }
    Reference<css::frame::XModel> model(workbook, UNO_QUERY_THROW);
    state.controllers_locked = model->hasControllersLocked();
    state.action_locked =
        Reference<css::document::XActionLockable>(workbook, UNO_QUERY_THROW)->isActionLocked();
    // A plain query, because a document may have no spreadsheet view: active then stays empty and
    // sheet_tabs false, and the undo title is still read.
    Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
    if (view.is()) {
      state.active = calc::Utf8(
          Reference<css::container::XNamed>(view->getActiveSheet(), UNO_QUERY_THROW)->getName());
      Reference<css::beans::XPropertySet>(view, UNO_QUERY_THROW)
          ->getPropertyValue("HasSheetTabs") >>= state.sheet_tabs;
    }
    Reference<css::document::XUndoManager> undo =
        Reference<css::document::XUndoManagerSupplier>(workbook, UNO_QUERY_THROW)->getUndoManager();
    // Asking for the title throws when there is nothing to undo, so that is checked first.
    if (undo->isUndoPossible()) state.undo_title = calc::Utf8(undo->getCurrentUndoActionTitle());
    return SheetStatus::kOk;
  });
  return state;
}

void OfficeProbe::ShowSheetTabs(bool shown) {
  if (!link_) return;
  link_->EndSheetRun();
  link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> workbook = OnlyWorkbook(*link_);
    if (!workbook.is()) return SheetStatus::kFailed;
    Reference<css::frame::XModel> model(workbook, UNO_QUERY_THROW);
    // Unlike State, this needs a view: without a controller the query throws and nothing is set.
    Reference<css::beans::XPropertySet>(model->getCurrentController(), UNO_QUERY_THROW)
        ->setPropertyValue("HasSheetTabs", css::uno::Any(shown));
    return SheetStatus::kOk;
  });
}

bool OfficeProbe::UndoOrRedo(bool undo) {
  if (!link_) return false;
  link_->EndSheetRun();
  // Here Run's status is the answer. undo() and redo() throw on an empty history, so kOk is
  // returned only after a step was really taken.
  return link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> workbook = OnlyWorkbook(*link_);
    if (!workbook.is()) return SheetStatus::kFailed;
    Reference<css::document::XUndoManager> manager =
        Reference<css::document::XUndoManagerSupplier>(workbook, UNO_QUERY_THROW)->getUndoManager();
    if (undo) {
      manager->undo();
    } else {
      manager->redo();
    }
    return SheetStatus::kOk;
  }) == SheetStatus::kOk;
}

}  // namespace velmora::testing
