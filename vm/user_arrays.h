// User arrays of a run: the records that array cells point to by index.
//
// An array value is not stored in its cell: the cell holds the index of an `arrdefs`
// record in the run's `user_arrays` (ZYL_Runtime). Slots whose element type is 0 are
// free and are taken first-fit by the next array declaration.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vm/runtime_state.h"
#include "vm/vstack.h"

// Store kinds of STARRVAL/STARRVAG (second operand word) as the compiler emits them.
inline constexpr int kKindAppend = 4;      // name[] = value
inline constexpr int kKindAppendList = 6;  // name[] = { ... }
inline constexpr int kKindElement = 2;     // name[index] = value
inline constexpr int kKindKeyed = 8;

struct ArrCellExtra;

// One element of a user array. Kept small, as an array of a million texts holds a
// million of these: the sub-cells, key and nesting that only keyed stores and nested
// lists set live in an ArrCellExtra the cell makes on first use, and their readers give
// the defaults (no sub-cells, empty key, nesting 0) while it has none. Copies are deep
// (the side record too); moves take it along.
struct arr_cell {
  vstack value;  // the element's value

  arr_cell() = default;
  arr_cell(const arr_cell& other);
  arr_cell(arr_cell&&) noexcept = default;
  arr_cell& operator=(const arr_cell& other);
  arr_cell& operator=(arr_cell&&) noexcept;
  ~arr_cell();

  // The key of an element stored under a text key, else empty.
  std::string_view key() const;
  void set_key(std::string key);  // "" clears it
  // Sub-cells; empty for every cell the system creates.
  std::span<const arr_cell> sub_cells() const;
  std::vector<arr_cell>& mutable_sub_cells();  // makes the side record
  // Above 0: the cell stands for the list of its sub-cells.
  int32_t nesting() const;
  void set_nesting(int32_t nesting);
  // True while the cell holds a side record.
  bool has_extra() const { return extra_ != nullptr; }

 private:
  ArrCellExtra& extra();  // made when missing
  void drop_extra_if_empty();

  std::unique_ptr<ArrCellExtra> extra_;
};

// The rarely set fields of an arr_cell. Kept in a 64-byte block with its allocation
// header (a keyed array holds one per element): the sub-cells, which only nested lists
// have, behind a pointer of their own.
struct ArrCellExtra {
  std::unique_ptr<std::vector<arr_cell>> cells;  // null while there are none
  std::string key;
  int32_t nesting = 0;

  ArrCellExtra() = default;
  ArrCellExtra(const ArrCellExtra& other)
      : cells(other.cells ? std::make_unique<std::vector<arr_cell>>(*other.cells) : nullptr),
        key(other.key),
        nesting(other.nesting) {}
  ArrCellExtra& operator=(const ArrCellExtra&) = delete;

  bool empty() const { return (!cells || cells->empty()) && key.empty() && nesting == 0; }
};
static_assert(sizeof(ArrCellExtra) <= 56, "an array cell's side record grew");

// An array of a million general cells takes 80 MB plus what their texts need.
static_assert(sizeof(arr_cell) <= sizeof(vstack) + sizeof(void*), "an array cell grew");

inline arr_cell::arr_cell(const arr_cell& other)
    : value(other.value), extra_(other.extra_ ? std::make_unique<ArrCellExtra>(*other.extra_) : nullptr) {}

inline arr_cell& arr_cell::operator=(const arr_cell& other) {
  if (this == &other) return *this;
  // The copy of the side record comes first: `other` may be one of this cell's sub-cells.
  std::unique_ptr<ArrCellExtra> extra = other.extra_ ? std::make_unique<ArrCellExtra>(*other.extra_) : nullptr;
  value = other.value;
  extra_ = std::move(extra);
  return *this;
}

inline arr_cell& arr_cell::operator=(arr_cell&& other) noexcept {
  if (this == &other) return *this;
  // Taken before the old side record goes: `other` may be one of this cell's sub-cells.
  std::unique_ptr<ArrCellExtra> extra = std::move(other.extra_);
  value = std::move(other.value);
  extra_ = std::move(extra);
  return *this;
}

inline arr_cell::~arr_cell() = default;

inline std::string_view arr_cell::key() const { return extra_ ? std::string_view(extra_->key) : std::string_view(); }

inline void arr_cell::set_key(std::string key) {
  if (key.empty() && !extra_) return;
  extra().key = std::move(key);
  drop_extra_if_empty();
}

inline std::span<const arr_cell> arr_cell::sub_cells() const {
  return extra_ && extra_->cells ? std::span<const arr_cell>(*extra_->cells) : std::span<const arr_cell>();
}

inline std::vector<arr_cell>& arr_cell::mutable_sub_cells() {
  ArrCellExtra& side = extra();
  if (!side.cells) side.cells = std::make_unique<std::vector<arr_cell>>();
  return *side.cells;
}

inline int32_t arr_cell::nesting() const { return extra_ ? extra_->nesting : 0; }

inline void arr_cell::set_nesting(int32_t nesting) {
  if (nesting == 0 && !extra_) return;
  extra().nesting = nesting;
  drop_extra_if_empty();
}

inline ArrCellExtra& arr_cell::extra() {
  if (!extra_) extra_ = std::make_unique<ArrCellExtra>();
  return *extra_;
}

inline void arr_cell::drop_extra_if_empty() {
  if (extra_ && extra_->empty()) extra_.reset();
}

// One element of a typed array: the int, long (dates and times too) or double field
// of the element's cell.
union NumberSlot {
  int64_t whole;
  double real;
};

// The slots of a typed array, in one block from malloc that grows by realloc: a large
// block grows where it lies (the system moves its pages instead of copying them into
// fresh ones), so building an array of millions of numbers touches each page once.
// The slots are plain 8-byte values; new ones from resize() are zero. Throws only
// std::bad_alloc.
class NumberSlots {
 public:
  NumberSlots() = default;
  NumberSlots(const NumberSlots& other) { assign(other); }
  NumberSlots(NumberSlots&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  NumberSlots& operator=(const NumberSlots& other) {
    if (this != &other) assign(other);
    return *this;
  }
  NumberSlots& operator=(NumberSlots&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~NumberSlots() { std::free(data_); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  NumberSlot* data() noexcept { return data_; }
  const NumberSlot* data() const noexcept { return data_; }
  NumberSlot& operator[](size_t k) noexcept { return data_[k]; }
  const NumberSlot& operator[](size_t k) const noexcept { return data_[k]; }

  void push_back(NumberSlot value) {
    if (size_ == capacity_) grow_to(size_ + 1);
    data_[size_++] = value;
  }
  void pop_back() noexcept { --size_; }
  // Empties the array and keeps the block for the next elements.
  void clear() noexcept { size_ = 0; }
  void resize(size_t count) {
    if (count > capacity_) grow_to(count);
    if (count > size_) std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(NumberSlot));
    size_ = count;
  }
  void shrink_to_fit() {
    if (size_ == capacity_) return;
    if (size_ == 0) {
      std::free(std::exchange(data_, nullptr));
      capacity_ = 0;
      return;
    }
    reallocate(size_);
  }

 private:
  // Room for at least `count` slots, at least doubling the block.
  void grow_to(size_t count) {
    size_t capacity = capacity_ < 8 ? 8 : capacity_ * 2;
    if (capacity < count) capacity = count;
    reallocate(capacity);
  }
  void reallocate(size_t capacity) {
    if (capacity > SIZE_MAX / sizeof(NumberSlot)) throw std::bad_alloc();
    void* block = std::realloc(data_, capacity * sizeof(NumberSlot));
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<NumberSlot*>(block);
    capacity_ = capacity;
  }
  void assign(const NumberSlots& other) {
    size_ = 0;
    if (other.size_ > capacity_) reallocate(other.size_);
    if (other.size_ > 0) std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(NumberSlot));
    size_ = other.size_;
  }

  NumberSlot* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Raises the array-size error when an array of `count` elements would be too large
// (max_array_elements).
inline void check_array_elements(size_t count) {
  if (count > static_cast<uint64_t>(max_array_elements)) throw_array_too_large(max_array_elements);
}

// Where the keyed cells of an array are: the first position of every non-empty key
// (vm/ops_arrays.cpp).
struct KeyPositions;
struct KeyPositionsDeleter {
  void operator()(KeyPositions* positions) const noexcept;
};

// An array's key lookup table, so that a keyed load or store does not search the cells
// one by one. Made by the first keyed lookup, kept up to date by keyed stores, dropped by
// every other change made through cells(); a copied array starts without one.
class KeyIndex {
 public:
  KeyIndex() = default;
  KeyIndex(const KeyIndex&) noexcept {}
  KeyIndex& operator=(const KeyIndex&) noexcept {
    positions.reset();
    return *this;
  }
  KeyIndex(KeyIndex&&) noexcept = default;
  KeyIndex& operator=(KeyIndex&&) noexcept = default;
  ~KeyIndex() = default;

  void drop() noexcept { positions.reset(); }

  std::unique_ptr<KeyPositions, KeyPositionsDeleter> positions;
};

// True for the element types a new array keeps in typed storage.
inline bool is_typed_element(var_types t) {
  return t == TYPE_INT || t == TYPE_BOOL || t == TYPE_LONG || t == TYPE_DOUBLE || t == TYPE_DATE ||
         t == TYPE_TIME || t == TYPE_TIMESTAMP;
}

// One user array.
//
// An array declared with a number element type starts typed: its elements are
// `numbers`, one 8-byte slot each, which only the interpreter loop's fast paths read and
// write. Everything else reaches the elements through cells(), which turns a typed
// array into general cells once (each cell as the fast paths would have stored it);
// the array stays general from then on.
struct arrdefs {
  int32_t reserved = 0;                   // always 0
  var_types elem_type = TYPE_UNDEFINED;   // 0 marks a free slot
  bool temporary = false;                 // returned or built as a result; freed by its consumer
  mutable bool typed = false;             // the elements are `numbers`, not `general`
  mutable NumberSlots numbers;
  mutable std::vector<arr_cell> general;
  mutable KeyIndex keys;                  // found by find_key_in_array

  // Element n (1-based) is cells()[n-1]. The changing form drops the key index.
  std::vector<arr_cell>& cells() {
    if (typed) to_general();
    keys.drop();
    return general;
  }
  const std::vector<arr_cell>& cells() const {
    if (typed) to_general();
    return general;
  }
  // The cells, for appending or storing by index cells without a key: the key index
  // stays, since such a store can only take a key away, which a lookup notices.
  std::vector<arr_cell>& cells_for_unkeyed_store() {
    if (typed) to_general();
    return general;
  }
  size_t size() const { return typed ? numbers.size() : general.size(); }

  // Whether one more element fits, and the check that raises the array-size error before
  // `more` elements are added (the array is left as it is).
  bool has_room_for_one() const { return static_cast<int64_t>(size()) < max_array_elements; }
  void check_room(size_t more) const { check_array_elements(size() + more); }

  // Makes an empty array of `element` (typed when the type allows it).
  void reset(var_types element) {
    keys.drop();
    general.clear();
    numbers.clear();
    elem_type = element;
    typed = is_typed_element(element);
    reserved = 0;
    temporary = false;
  }

  // Removes every element; an array of numbers is typed again.
  void clear() {
    keys.drop();
    general.clear();
    numbers.clear();
    typed = is_typed_element(elem_type);
  }

  // Makes the slot free: cells destroyed, element type 0, not temporary.
  void release() {
    keys.drop();
    general.clear();
    numbers.clear();
    typed = false;
    elem_type = TYPE_UNDEFINED;
    temporary = false;
  }

  // The typed elements as general cells (vm/ops_arrays.cpp).
  void to_general() const;

  // Stores `cell`, which carries its non-empty key, over the element `found` holding that
  // key, or appends it when `found` is -1; keeps the key index (vm/ops_arrays.cpp).
  void store_keyed(arr_cell cell, int found);
};
