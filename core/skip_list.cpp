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
  std::string text = "読めなかったフォルダ・ファイルが " +
                     std::to_string(items_.size()) +
                     " 件あり、飛ばしました。";
  for (std::size_t i = 0; i < items_.size() && i < max_lines; ++i)
    text += "\n" + items_[i].path + ": " + items_[i].reason;
  if (items_.size() > max_lines)
    text += "\n… ほか " + std::to_string(items_.size() - max_lines) + " 件";
  return text;
}

}  // namespace velmora
