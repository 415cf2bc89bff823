#pragma once
// One workbook file being made: its sheets' names and cells, the output it
// goes to, and the threads that pack finished sheets into the archive
// (platform/spreadsheet/xlsx/pack_pipeline.h). The spreadsheet interface
// (platform/spreadsheet/xlsx/xlsx_spreadsheet.h) is a thin layer on it.
#include <atomic>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/spreadsheet/spreadsheet.h"
#include "platform/spreadsheet/xlsx/cell_formats.h"
#include "platform/spreadsheet/xlsx/pack_pipeline.h"
#include "platform/spreadsheet/xlsx/sheet_data.h"
#include "platform/spreadsheet/xlsx/sheet_names.h"
#include "platform/spreadsheet/xlsx/zip_writer.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace velmora::xlsx {

class Book {
 public:
  explicit Book(std::string path) : path_(std::move(path)) {}
  // A workbook not saved: the packer stops before the archive and the
  // output (its temporary removed) go.
  ~Book();
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  bool HasWorkbook() const { return zip_ != nullptr || saved_; }
  std::size_t current() const { return names_.size() - 1; }
  // True for the sheet being filled of a workbook not yet saved.
  bool Writable(std::size_t index) const {
    return zip_ != nullptr && !names_.empty() && index == current();
  }
  SheetData& data() { return pending_; }
  const std::string& name(std::size_t index) const { return names_[index]; }

  // Opens the output (see XlsxSpreadsheet::Open); once.
  SysError Open();
  // The workbook and its first sheet; kFailed for a second workbook or an
  // output that cannot be opened.
  SheetStatus AddWorkbook();
  // A sheet after the last; the one being filled goes to the packer.
  SheetStatus AddSheet();
  // Renames the sheet being filled; kFailed (old name kept) when the name
  // is not allowed or another sheet has it.
  SheetStatus Rename(std::size_t index, const std::string& wanted);
  // A number format as given, kept for the workbook's life.
  const std::string* Format(const std::string& code) { return formats_.Keep(code); }
  SysError Save();

 private:
  SysError Sink(std::string_view bytes);
  SysError Patch(std::uint64_t at, std::string_view bytes);
  bool Failed(SysError error);
  void Emit();
  void Pack(SheetData& data, std::size_t number);
  void FinishPacking();
  void Fail(SysError error);
  SysError WriteCompressed(bool all);
  void WriteParts();

  std::string path_;
  SheetNames names_;
  std::size_t emitted_ = 0;  // sheets in the archive
  SheetData pending_;
  // Given formats are kept by the caller's thread; cell formats are made
  // only on the packer's until it is finished.
  CellFormats formats_;
  std::unique_ptr<OutputFile> out_;  // the target, until the workbook is saved
  UniqueFd staging_;                 // where the archive goes first, when not out_
  std::unique_ptr<ZipWriter> zip_;   // the workbook being written
  std::time_t created_ = 0;
  SysError error_;  // the first failure
  bool saved_ = false;
  SysError pack_error_;  // the packer's first failure, its own until it is finished
  std::atomic<bool> pack_failed_{false};
  std::unique_ptr<CompressPool> pool_;            // after the packer, that waits for it
  std::deque<std::shared_ptr<PoolJob>> in_pool_;  // the packer's, in sheet order
  std::vector<std::string> spare_parts_;          // written jobs' buffers, the packer's
  std::unique_ptr<Packer> packer_;
};

}  // namespace velmora::xlsx
