/*
 * Exports a folder, a walk over folders or the file list to a live spreadsheet from the Calc
 * module, and offers an .xlsx workbook when no office can be had. A single export tries Live
 * first, and only kNoOffice leads on to OfferWorkbook, which runs the same export again into the
 * workbook. A walk takes two calls: WalkToExcelAction gives the action for each folder, and
 * AfterWalk, called once the walk has ended, makes the offer that the action noted.
 */
#include "ui/widgets/calc_sheets_commands.h"

#include <sys/stat.h>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "core/error_message.h"
#include "platform/spreadsheet/xlsx/xlsx_spreadsheet.h"
#include "platform/sys_error.h"
#include "ui/commands/desktop_commands.h"
#include "ui/widgets/qt_message_box.h"

namespace velmora {
namespace {

class QtQuestionBox final : public QuestionBox {
 public:
  // No is the preset button, so pressing Enter at once declines.
  bool Ask(const std::string& question) override {
    return QMessageBox::question(owner_, QString::fromUtf8(kMessageCaption),
                                 QString::fromUtf8(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }
  // Becomes null when the window is destroyed, and the question then simply has no parent.
  QPointer<QWidget> owner_;
};

// Ignores ASCII case, so Book.XLSX passes and does not get a second ending.
bool EndsWithXlsx(const std::string& path) {
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 5);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".xlsx";
}

}  // namespace

CalcSheetsCommands::CalcSheetsCommands(MessageBox& messages, CommonDialog& dialog,
                                       DesktopOpener& desktop, QuestionBox* question,
                                       std::optional<CalcOptions> options)
    : messages_(messages),
      dialog_(dialog),
      desktop_(desktop),
      question_(question),
      options_(std::move(options)) {
  if (question_ == nullptr) {
    own_question_ = std::make_unique<QtQuestionBox>();
    question_ = own_question_.get();
  }
}

void CalcSheetsCommands::SetOwner(QWidget* owner) {
  // The constructor fills own_question_ with a QtQuestionBox, so the cast holds; a box passed in
  // by the caller is left alone.
  if (own_question_ != nullptr) static_cast<QtQuestionBox&>(*own_question_).owner_ = owner;
}

CalcSheetsCommands::~CalcSheetsCommands() = default;

Spreadsheet* CalcSheetsCommands::Live() {
  // Set before the attempt, so a failed load is not tried again and later calls return the same
  // null.
  if (!loaded_) {
    loaded_ = true;
    if (CalcModule* module = LoadCalcModule(why_); module != nullptr) {
      live_ = module->NewSpreadsheet(options_ ? *options_ : DefaultCalcOptions());
    }
  }
  return live_.get();
}

void CalcSheetsCommands::Report(SheetExport result) {
  if (const char* message = SheetExportMessage(result); *message != '\0') messages_.Show(message);
}

void CalcSheetsCommands::OfferWorkbook(
    const std::function<SheetExport(Spreadsheet&)>& export_into) {
  // The loader's reason is shown only when there is no live spreadsheet and a reason was given.
  const std::string why = live_ != nullptr || why_.empty() ? kNoOfficeMessage : why_;
  if (!question_->Ask(why + "\n" + kWorkbookQuestion)) return;
  dialog_.SetFilter(kWorkbookFilter);
  if (!dialog_.ShowSave()) return;
  std::string path = dialog_.FileName();
  // Done before the check for an existing file, which must look at the completed name: report
  // becomes report.xlsx.
  if (!EndsWithXlsx(path)) path += ".xlsx";
  struct stat info;
  if (stat(path.c_str(), &info) == 0 &&
      !question_->Ask(path + " は既にあります。置き換えますか？")) {
    return;
  }
  XlsxSpreadsheet book(path);
  if (SysError error = book.Open()) {
    messages_.Show("ブックを書けません: " + SysErrorText(error));
    return;
  }
  // Save is reached only after an export that made a sheet, so an empty result is reported instead
  // of saved.
  if (export_into(book) != SheetExport::kMade || !book.HasWorkbook()) {
    messages_.Show("シートが作られなかったため、" + path + " は書きませんでした。");
    return;
  }
  if (SysError error = book.Save()) {
    messages_.Show("ブックを保存できませんでした: " + SysErrorText(error));
    return;
  }
  // As a link the browser cannot show: the desktop's program for it.
  if (!desktop_.Open(path)) messages_.Show(std::string(kOpenFileFailMessage) + "\n" + path);
}

void CalcSheetsCommands::ExportFolderSheet(Session& session) {
  Spreadsheet* live = Live();
  // Without velmora:: the name would find this member function and not the free one.
  const SheetExport result =
      live != nullptr ? velmora::ExportFolderSheet(session, *live, list1_) : SheetExport::kNoOffice;
  if (result != SheetExport::kNoOffice) {
    Report(result);
    return;
  }
  OfferWorkbook(
      [&](Spreadsheet& book) { return velmora::ExportFolderSheet(session, book, list1_); });
}

FolderAction CalcSheetsCommands::WalkToExcelAction(Session& session) {
  // Starts each walk from fresh state. The returned action writes to these members through this,
  // so this object must outlive the walk.
  walk_ = SheetWalk();
  walk_start_ = session.view.Dir1Path();
  offer_after_walk_ = false;
  Spreadsheet* live = Live();
  if (live == nullptr) {
    // No office at all: the walk ends at its first folder, and the
    // workbook is offered once it has ended.
    return [this, &session](const std::string&) {
      offer_after_walk_ = true;
      session.frame.gblnCancelFlag = true;
    };
  }
  FolderAction action = SheetsFolderAction(session, *live, list1_, walk_);
  // The action ends the walk when the office cannot be had or goes away;
  // the user hears of it once, at that folder.
  return [this, action](const std::string& folder) {
    action(folder);
    if (walk_.ended == SheetExport::kMade) return;
    const SheetExport ended = walk_.ended;
    // Put back to kMade so that the same ending is not reported again at a later folder.
    walk_.ended = SheetExport::kMade;
    // If the office goes away after 3 sheets, the ending is reported and no workbook is offered.
    if (ended == SheetExport::kNoOffice && walk_.sheets_made == 0) {
      offer_after_walk_ = true;
    } else {
      Report(ended);
    }
  };
}

void CalcSheetsCommands::AfterWalk(Session& session) {
  if (!offer_after_walk_) return;
  offer_after_walk_ = false;
  const std::string start = walk_start_;
  // The no-office action ended the first walk by raising gblnCancelFlag, so it is lowered before
  // the repeat.
  OfferWorkbook([&](Spreadsheet& book) {
    // The same walk from the same folder, into the workbook.
    session.frame.gblnCancelFlag = false;
    SheetWalk walk;
    WalkToExcel(session, start, SheetsFolderAction(session, book, list1_, walk));
    // One sheet is enough to have the book saved, even if the walk was cut short; with none,
    // OfferWorkbook reports that nothing was written.
    return walk.sheets_made > 0 ? SheetExport::kMade : SheetExport::kNoSheet;
  });
}

void CalcSheetsCommands::ExportListSheet(Session& session, const AllFileList& list) {
  Spreadsheet* live = Live();
  const SheetExport result =
      live != nullptr ? velmora::ExportListSheet(session, *live, list) : SheetExport::kNoOffice;
  if (result != SheetExport::kNoOffice) {
    Report(result);
    return;
  }
  // Borrowing session and list by reference is enough, since OfferWorkbook runs the export before
  // it returns.
  OfferWorkbook([&](Spreadsheet& book) { return velmora::ExportListSheet(session, book, list); });
}

}  // namespace velmora
