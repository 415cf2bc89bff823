#pragma once
// The collection lists of the tree page: List2 holds each collected file
// name, List3 at the same index the folder of that name as the walk received
// it. A folder's text is kept once for its run of names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CollectionLists {
 public:
  void Clear();
  void Add(std::string_view name, const std::string& folder);
  std::size_t Count() const { return names_.size(); }
  const std::string& List2(std::size_t k) const { return names_[k]; }
  // Reading one past the end gives empty text.
  const std::string& List3(std::size_t k) const;

 private:
  std::vector<std::string> names_;
  std::vector<std::uint32_t> folder_of_;
  std::vector<std::string> folders_;
  std::string empty_;
};

}  // namespace velmora
