#pragma once
// The cancel protocol. A command runs inside the command frame: its start
// step shows the Cancel button Command3, makes it the window's cancel button
// (so Esc presses it) and clears gblnCancelFlag; its end step takes the Esc
// role away and hides it. The Cancel button sets the flag, which a walk tests
// on entering each folder.
#include <atomic>
#include <functional>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kCancelMessage = "作業を中止します。";

// The cancel flag: a Boolean to its users. Setting it true first tells a
// running walk (its hook), so that the walk's readers stop opening folders
// before the flag reads true; it may be read from the walk's reader threads.
class CancelFlag {
 public:
  CancelFlag& operator=(bool value) {
    if (value && on_set_) on_set_();
    value_.store(value);
    return *this;
  }
  operator bool() const { return value_.load(); }
  // Called, on the thread that sets the flag, before it becomes true.
  void SetHook(std::function<void()> on_set) { on_set_ = std::move(on_set); }

 private:
  std::atomic<bool> value_{false};
  std::function<void()> on_set_;
};

class CommandFrame {
 public:
  CancelFlag gblnCancelFlag;

  void StartStep();
  void EndStep();

  // The cancel rule (a click of Command3, or Esc while it is the cancel
  // button): sets the flag. The caller then shows kCancelMessage.
  void CancelRule() { gblnCancelFlag = true; }

  bool Command3Visible() const { return visible_; }
  bool Command3IsCancel() const { return is_cancel_; }

  // Called after every change of the button's state.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  bool visible_ = false;
  bool is_cancel_ = false;
  std::function<void()> listener_;
};

}  // namespace velmora
