// The shared-string table and its index.
#include "workbook/shared_strings.h"

#include <functional>

namespace zyl {

namespace {

// Keeps the texts in a list and finds a position through a hash index that may lag behind the
// list. Appending touches the list alone; `find`, and through it `add`, first runs `catchUp`,
// which files the entries appended since and lets `growIndex` enlarge the table. Even a const
// search can therefore write to the index.
uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

// A slot's value: the hash's upper half beside position + 1 (never 0).
uint64_t slotValue(uint64_t hash, size_t position) {
  // For example, hash 0xAABBCCDD11223344 at position 4 gives 0xAABBCCDD00000005.
  return (hash & 0xFFFFFFFF00000000ULL) | (static_cast<uint64_t>(position) + 1);
}

}  // namespace

SharedStrings::SharedStrings(const SharedStrings& other) : entries_(other.entries_) {}

SharedStrings& SharedStrings::operator=(const SharedStrings& other) {
  if (this != &other) {
    entries_ = other.entries_;
    slots_.clear();
    indexed_ = 0;
  }
  return *this;
}

int32_t SharedStrings::find(std::string_view text) const {
  catchUp();
  if (slots_.empty()) return -1;
  const uint64_t hash = hashOf(text);
  const size_t mask = slots_.size() - 1;
  // The mask works because the slot count is a power of two (64, then doubled), and the walk ends
  // because at least half the slots are free.
  for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return -1;
    if ((slot >> 32) == (hash >> 32)) {
      const size_t position = static_cast<size_t>(slot & 0xFFFFFFFFULL) - 1;
      if (entries_[position] == text) return static_cast<int32_t>(position);
    }
  }
}

int32_t SharedStrings::add(std::string_view text) {
  const int32_t existing = find(text);
  if (existing >= 0) return existing;
  push_back(std::string(text));
  return static_cast<int32_t>(entries_.size() - 1);
}

void SharedStrings::push_back(std::string text) { entries_.push_back(std::move(text)); }

void SharedStrings::clear() {
  slots_.clear();
  indexed_ = 0;
  entries_.clear();
}

void SharedStrings::growIndex() const {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(std::max<size_t>(64, old.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    const size_t position = static_cast<size_t>(slot & 0xFFFFFFFFULL) - 1;
    // The starting slot comes from the hash's low bits, which a slot does not store, so the text
    // is hashed again.
    size_t at = static_cast<size_t>(hashOf(entries_[position])) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

void SharedStrings::catchUp() const {
  for (; indexed_ < entries_.size(); ++indexed_) {
    // With 64 slots, the entry at position 32 needs (32 + 1) * 2 = 66, so the table first grows to
    // 128.
    if ((indexed_ + 1) * 2 > slots_.size()) growIndex();
    const std::string& text = entries_[indexed_];
    const uint64_t hash = hashOf(text);
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    bool known = false;  // an equal text before it keeps the index
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if ((slot >> 32) == (hash >> 32) &&
          entries_[static_cast<size_t>(slot & 0xFFFFFFFFULL) - 1] == text) {
        known = true;
        break;
      }
    }
    if (!known) slots_[at] = slotValue(hash, indexed_);
  }
}

}  // namespace zyl
