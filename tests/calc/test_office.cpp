/*
 * Keeps one office and one temporary folder for the whole test program in a gtest global
 * environment, each made on first request. The free functions all reach them through that single
 * object.
 */
#include "test_office.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace velmora::testing {
namespace {

class OfficeEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    // The office ends before the folder holding its profile and pipe is removed.
    if (office_) office_->ShutDown();
    office_.reset();
    temp_.reset();
  }

  OwnOffice* Office() {
    // One attempt only: after a failed start, later calls get nullptr at once.
    if (!tried_) {
      tried_ = true;
      if (OwnOffice::Start(TempDir(), office_) != SheetStatus::kOk) office_.reset();
    }
    return office_.get();
  }

  const std::string& TempDir() {
    if (!temp_) temp_ = std::make_unique<TempTree>();
    return temp_->root();
  }

 private:
  std::unique_ptr<TempTree> temp_;
  std::unique_ptr<OwnOffice> office_;
  bool tried_ = false;
};

OfficeEnvironment* environment =
    static_cast<OfficeEnvironment*>(::testing::AddGlobalTestEnvironment(new OfficeEnvironment));

}  // namespace

OwnOffice* TestOffice() { return environment->Office(); }

const std::string& ProgramTempDir() { return environment->TempDir(); }

std::unique_ptr<CalcSpreadsheet> LayerOnTestOffice() {
  OwnOffice* office = TestOffice();
  CalcOptions options = DefaultCalcOptions();
  // Used only without a test office; the layer may not start one itself.
  options.pipe_name = "velmora-no-test-office";
  options.may_start_office = false;
  return std::make_unique<CalcSpreadsheet>(office ? office->LayerOptions() : options);
}

}  // namespace velmora::testing
