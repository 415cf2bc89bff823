/*
 * Appends names to one shared buffer, recording where each ends.
 */
#include "core/name_list.h"

#include <limits>
#include <stdexcept>

namespace velmora {

void NameList::Reserve(std::size_t count, std::size_t bytes) {
  ends_.reserve(count);
  bytes_.reserve(bytes);
}

void NameList::Add(std::string_view name) {
  // The subtraction cannot wrap, as this very check keeps bytes_ within a 32-bit end.
  if (name.size() > std::numeric_limits<std::uint32_t>::max() - bytes_.size())
    throw std::length_error("NameList: more than 4 GiB of names");
  bytes_.append(name);
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

}  // namespace velmora
