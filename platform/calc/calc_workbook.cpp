#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/calc/calc_objects.h"
#include "platform/calc/office_link.h"

namespace velmora::calc {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// True while the document is among the office's open components.
bool StillOpen(const Reference<css::frame::XDesktop2>& desktop,
               const Reference<css::sheet::XSpreadsheetDocument>& document) {
  Reference<css::container::XEnumerationAccess> all(desktop->getComponents(),
                                                    css::uno::UNO_SET_THROW);
  Reference<css::container::XEnumeration> components(all->createEnumeration(),
                                                     css::uno::UNO_SET_THROW);
  Reference<css::uno::XInterface> wanted(document, UNO_QUERY);
  while (components->hasMoreElements()) {
    Reference<css::uno::XInterface> component(components->nextElement(), UNO_QUERY);
    if (component == wanted) return true;
  }
  return false;
}

template <typename Names>
bool NameTaken(const Names& names, const rtl::OUString& name) {
  for (const rtl::OUString& taken : names) {
    if (taken.equalsIgnoreAsciiCase(name)) return true;
  }
  return false;
}

}  // namespace

SheetStatus CalcApplication::PutVisible(bool visible) {
  link_->EndSheetRun();
  return link_->Run([&] {
    // A headless office has windows of no kind; this then changes nothing.
    Reference<css::container::XIndexAccess> frames(link_->desktop()->getFrames(), UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < frames->getCount(); ++i) {
      Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
      if (!frame.is()) continue;
      Reference<css::awt::XWindow> window = frame->getContainerWindow();
      if (window.is()) window->setVisible(visible);
    }
    return SheetStatus::kOk;
  });
}

SheetStatus CalcApplication::GetActiveWorkbook(std::unique_ptr<Workbook>& workbook) {
  workbook.reset();
  return link_->Run([&] {
    Reference<css::sheet::XSpreadsheetDocument> document(link_->desktop()->getCurrentComponent(),
                                                         UNO_QUERY);
    // A headless office, or one whose windows lost the focus, may have no
    // current component: the workbook this program added last is then the
    // active one, as long as it is open.
    if (!document.is() && link_->last_added_workbook.is()) {
      if (StillOpen(link_->desktop(), link_->last_added_workbook)) {
        document = link_->last_added_workbook;
      } else {
        link_->last_added_workbook.clear();
      }
    }
    if (document.is()) {
      workbook = std::make_unique<CalcWorkbook>(link_, document);
    }
    return SheetStatus::kOk;
  });
}

SheetStatus CalcApplication::WorkbooksAdd(std::unique_ptr<Workbook>& workbook) {
  workbook.reset();
  link_->EndSheetRun();
  return link_->Run([&] {
    Reference<css::lang::XComponent> component =
        link_->desktop()->loadComponentFromURL("private:factory/scalc", "_default", 0, {});
    Reference<css::sheet::XSpreadsheetDocument> document(component, UNO_QUERY_THROW);
    link_->last_added_workbook = document;
    workbook = std::make_unique<CalcWorkbook>(link_, document);
    return SheetStatus::kOk;
  });
}

CalcWorkbook::CalcWorkbook(std::shared_ptr<OfficeLink> link,
                           Reference<css::sheet::XSpreadsheetDocument> document)
    : link_(std::move(link)), document_(std::move(document)) {}

CalcWorkbook::~CalcWorkbook() {
  try {
    document_.clear();
  } catch (...) {
  }
}

SheetStatus CalcWorkbook::SheetsAdd(std::unique_ptr<Worksheet>& sheet) {
  sheet.reset();
  return link_->Run([&] {
    OfficeLink::DocumentParts& parts = link_->Parts(document_);
    if (!parts.sheets.is()) parts.sheets.set(document_->getSheets(), css::uno::UNO_SET_THROW);
    // A closed document has no sheets. The count, not the names: a
    // workbook of thousands of sheets would send them all for every sheet.
    const sal_Int32 count = link_->sheet_run().CountSheets(document_, parts.sheets);
    if (count <= 0) return SheetStatus::kFailed;
    // The sheet is added at its first send, with the name it is given by
    // then: a sheet added and then renamed is laid out twice by the office.
    sheet = std::make_unique<CalcWorksheet>(link_, document_, nullptr, count);
    return SheetStatus::kOk;
  });
}

namespace {

// Names the office refuses in any case: empty, with one of its reserved
// characters, or beginning or ending with an apostrophe.
bool NeverTaken(const rtl::OUString& name) {
  if (name.isEmpty() || name[0] == '\'' || name[name.getLength() - 1] == '\'') return true;
  for (sal_Int32 i = 0; i < name.getLength(); ++i) {
    switch (name[i]) {
      case '[':
      case ']':
      case '*':
      case '?':
      case ':':
      case '/':
      case '\\':
        return true;
      default:
        break;
    }
  }
  return false;
}

// A copy whose name the office refused stays under a name of the office's
// own, the copied sheet's name and "_" and a number: such copies of the
// prepared sheet are removed.
void RemoveRefusedCopies(const Reference<css::sheet::XSpreadsheets>& sheets,
                         const rtl::OUString& prepared) {
  const rtl::OUString start = prepared + "_";
  for (const rtl::OUString& name : sheets->getElementNames()) {
    if (!name.startsWith(start) || name.getLength() == start.getLength()) continue;
    bool digits = true;
    for (sal_Int32 i = start.getLength(); i < name.getLength(); ++i) {
      digits = digits && name[i] >= '0' && name[i] <= '9';
    }
    if (digits) sheets->removeByName(name);
  }
}

// For the benchmark (VELMORA_ROUND_TRIPS set): one line on standard error
// for each sheet added, with the round trips so far, so that the time of
// every hundred sheets can be told.
void MarkSheetAdded() {
  static const bool wanted = [] {
    const char* report = std::getenv("VELMORA_ROUND_TRIPS");
    return report != nullptr && *report != '\0';
  }();
  if (!wanted) return;
  static unsigned long long added = 0;
  std::fprintf(stderr, "sheet added: %llu round trips: %llu\n", ++added,
               static_cast<unsigned long long>(OfficeLink::RoundTrips()));
}

}  // namespace

Reference<css::sheet::XSpreadsheet> AddSheet(
    OfficeLink& link, const Reference<css::sheet::XSpreadsheetDocument>& document,
    sal_Int32 count_at_add, const rtl::OUString* wanted, const rtl::OUString& prepared,
    const std::set<rtl::OUString>& made, bool& took_wanted) {
  took_wanted = false;
  OfficeLink::DocumentParts& parts = link.Parts(document);
  if (!parts.sheets.is()) parts.sheets.set(document->getSheets(), css::uno::UNO_SET_THROW);
  const Reference<css::sheet::XSpreadsheets> sheets = parts.sheets;
  // A position past the last sheet appends.
  constexpr sal_Int16 kAppend = 0x7fff;
  // A refused name throws, as at an insert; a copy whose name was refused
  // is removed first.
  auto add = [&](const rtl::OUString& name) {
    if (prepared.isEmpty()) {
      sheets->insertNewByName(name, kAppend);
      return;
    }
    try {
      sheets->copyByName(prepared, name, kAppend);
    } catch (const css::uno::RuntimeException&) {
      if (link.Answers()) RemoveRefusedCopies(sheets, prepared);
      throw;
    }
  };
  rtl::OUString name;
  if (wanted != nullptr) {
    // The office refuses the names it would refuse at a rename, the same
    // way: the sheet then gets the name it would have had at the add. A
    // copy is not tried under a name the office is sure to refuse: one it
    // never takes, or one a sheet has (the office compares them in its own
    // way, beyond ASCII).
    const bool sure_refused =
        !prepared.isEmpty() && (NeverTaken(*wanted) || sheets->hasByName(*wanted));
    if (!sure_refused) {
      try {
        add(*wanted);
        name = *wanted;
        took_wanted = true;
      } catch (const css::uno::RuntimeException&) {
        if (!link.Answers()) throw;
      }
    }
  }
  if (!took_wanted) {
    // The name the sheet would have had when it was asked for, among the
    // names now, without the prepared sheets.
    std::vector<rtl::OUString> names;
    for (const rtl::OUString& taken : sheets->getElementNames()) {
      if (made.count(taken) == 0) names.push_back(taken);
    }
    const sal_Int32 count = count_at_add >= 0 ? count_at_add : static_cast<sal_Int32>(names.size());
    const rtl::OUString prefix = link.SheetNamePrefix();
    // The office's own rule: the prefix and the first number from the
    // count of sheets plus one that gives a name no sheet has. The office
    // compares names in its own way, so it may still refuse one.
    int refused = 0;
    for (sal_Int32 number = count + 1;; ++number) {
      name = prefix + rtl::OUString::number(number);
      if (NameTaken(names, name)) continue;
      try {
        add(name);
        break;
      } catch (const css::uno::RuntimeException&) {
        if (++refused == 100 || !link.Answers()) throw;
      }
    }
  }
  Reference<css::sheet::XSpreadsheet> added;
  if (!(sheets->getByName(name) >>= added) || !added.is()) throw css::uno::RuntimeException();
  MarkSheetAdded();
  return added;
}

SheetStatus CalcWorkbook::GetActiveSheet(std::unique_ptr<Worksheet>& sheet) {
  sheet.reset();
  // The sheet added last is shown when the run ends.
  link_->EndSheetRun();
  return link_->Run([&] {
    Reference<css::sheet::XSpreadsheet> active;
    Reference<css::frame::XModel> model(document_, UNO_QUERY);
    if (model.is()) {
      Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
      if (view.is()) active = view->getActiveSheet();
    }
    if (!active.is()) {
      // A document without a view: its first sheet is the one shown first.
      Reference<css::container::XIndexAccess> sheets(document_->getSheets(), UNO_QUERY_THROW);
      active.set(sheets->getByIndex(0), UNO_QUERY_THROW);
    }
    sheet = std::make_unique<CalcWorksheet>(link_, document_, active);
    return SheetStatus::kOk;
  });
}

}  // namespace velmora::calc
