/*
 * Turns each failure into finished text as it is added, then joins the entries in the order of
 * adding, Message being FormatSkips with a counting headline.
 */
#include "core/skip_list.h"

#include "platform/sys_error.h"

namespace velmora {

void SkipList::Add(std::string path, int error_number) {
  items_.push_back({std::move(path), ErrorText(error_number)});
}

void SkipList::Add(std::string path, std::string reason) {
  items_.push_back({std::move(path), std::move(reason)});
}

std::string SkipList::Message(std::size_t max_lines) const {
  return FormatSkips(*this, {.headline = "読めなかったフォルダ・ファイルが " +
                                         std::to_string(items_.size()) + " 件あり、飛ばしました。",
                             .max_lines = max_lines});
}

std::string FormatSkips(const SkipList& skips, const SkipFormat& format) {
  std::string text = format.headline;
  // The break goes before a line, and only after earlier text, so an empty headline leaves no
  // blank first line.
  auto new_line = [&text] {
    if (!text.empty()) text += "\n";
  };
  const std::vector<Skip>& items = skips.items();
  for (std::size_t i = 0; i < items.size() && i < format.max_lines; ++i) {
    new_line();
    text += format.line_prefix + items[i].path + ": " + items[i].reason;
  }
  // With 25 skips and max_lines 20 the loop writes 20 and this line counts the other 5.
  if (items.size() > format.max_lines) {
    new_line();
    text += "… ほか " + std::to_string(items.size() - format.max_lines) + " 件";
  }
  if (!format.footer.empty()) {
    new_line();
    text += format.footer;
  }
  return text;
}

}  // namespace velmora
