#pragma once
// A list of names kept in one buffer: a folder's files as a listing holds
// them. A folder of a million files costs its names' bytes and four bytes a
// name, where a string each would cost 32 bytes and, for most names, an
// allocation of their own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class NameList {
 public:
  // A name of the list: a view of its bytes, valid while the list is. Also
  // converts to a string (a copy) for calls that take one.
  class Name : public std::string_view {
   public:
    explicit Name(std::string_view name) : std::string_view(name) {}
    operator std::string() const { return std::string(data(), size()); }
  };

  // Room for count names of bytes bytes in all, so that adding them moves
  // nothing.
  void Reserve(std::size_t count, std::size_t bytes);
  // Throws std::length_error once the names would pass 4 GiB (no folder
  // holds that much).
  void Add(std::string_view name);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  Name operator[](std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return Name(std::string_view(bytes_.data() + begin, ends_[i] - begin));
  }

  // The names' bytes together.
  std::size_t bytes() const { return bytes_.size(); }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;  // where each name ends in bytes_
};

}  // namespace velmora
