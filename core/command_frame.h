#pragma once
// The cancel protocol. A command runs inside the command frame: its start
// step shows the Cancel button Command3, makes it the window's cancel button
// (so Esc presses it) and clears gblnCancelFlag; its end step takes the Esc
// role away and hides it. The Cancel button sets the flag, which a walk tests
// on entering each folder.
#include <functional>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kCancelMessage = "作業を中止します。";

class CommandFrame {
 public:
  bool gblnCancelFlag = false;

  void StartStep();
  void EndStep();

  // The cancel rule (a click of Command3, or Esc while it is the cancel
  // button): sets the flag. The caller then shows kCancelMessage.
  void CancelRule() { gblnCancelFlag = true; }

  bool Command3Visible() const { return visible_; }
  bool Command3IsCancel() const { return is_cancel_; }

  // Called after every change of the button's state.
  void SetListener(std::function<void()> listener) {
    listener_ = std::move(listener);
  }

 private:
  bool visible_ = false;
  bool is_cancel_ = false;
  std::function<void()> listener_;
};

}  // namespace velmora
