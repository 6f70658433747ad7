// Numbered slots of owned objects, the shape of the FileMaker query table and the MySQL
// connection table: an id is a slot's index, an empty slot is free and reused lowest
// index first, and the table never shrinks until it is cleared.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

template <typename T>
class SqlHandleSlots {
 public:
  // Puts the object into the first empty slot, or appends it while the table has fewer
  // than `limit` slots; returns the slot's index.
  int put(std::unique_ptr<T> object, std::size_t limit) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i]) continue;
      slots_[i] = std::move(object);
      return static_cast<int>(i);
    }
    if (slots_.size() >= limit) throw std::runtime_error("no free id: close one first");
    slots_.push_back(std::move(object));
    return static_cast<int>(slots_.size() - 1);
  }

  // The object with this id; std::invalid_argument `not_valid` + id for an id outside
  // the table, `not_active` + id for an empty slot.
  T& checked(int id, std::string_view not_valid, std::string_view not_active) const {
    if (id < 0 || static_cast<std::size_t>(id) >= slots_.size())
      throw std::invalid_argument(std::string(not_valid) + std::to_string(id));
    const std::unique_ptr<T>& slot = slots_[static_cast<std::size_t>(id)];
    if (!slot) throw std::invalid_argument(std::string(not_active) + std::to_string(id));
    return *slot;
  }

  // Empties the slot of an id that passed `checked`.
  void release(int id) { slots_[static_cast<std::size_t>(id)].reset(); }
  void clear() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }

 private:
  std::vector<std::unique_ptr<T>> slots_;
};

}  // namespace zyl
