// The shared-string table of a workbook: texts in table order, a cell referring to one
// by position, with a hash index so that finding a text does not scan the table.
//
// Entries are only appended (or all cleared), never changed in place, which keeps the
// index in step. `add` returns the position of the first equal entry (byte for byte) or
// appends the text; `push_back` appends unconditionally (a table read from a file may
// hold a text twice; finding it still gives the first position). The index is an open
// table of positions (a few bytes per entry) brought up to date by the first search
// after entries were appended, so that a table read from a file and never searched
// costs no index at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zyl {

class SharedStrings {
 public:
  using const_iterator = std::deque<std::string>::const_iterator;

  SharedStrings() = default;
  SharedStrings(const SharedStrings& other);
  SharedStrings& operator=(const SharedStrings& other);
  // A copy builds its own index when it is first searched.
  SharedStrings(SharedStrings&&) noexcept = default;
  SharedStrings& operator=(SharedStrings&&) noexcept = default;
  ~SharedStrings() = default;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::string& operator[](size_t position) const { return entries_[position]; }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Position of the first entry equal to `text`; -1 when there is none.
  int32_t find(std::string_view text) const;
  // Position of `text`, appended when new.
  int32_t add(std::string_view text);
  // Appends `text` even when an equal entry exists.
  void push_back(std::string text);
  void clear();

  // The entries as a list (for comparisons and writers that want one).
  std::vector<std::string> toVector() const { return {entries_.begin(), entries_.end()}; }

 private:
  // Puts the entries appended since the last search into the index.
  void catchUp() const;
  void growIndex() const;

  std::deque<std::string> entries_;
  // Open addressing, linear probing: each slot holds 0 (free) or the upper half of the
  // text's hash and its position + 1. At most half full.
  mutable std::vector<uint64_t> slots_;
  mutable size_t indexed_ = 0;  // entries [0, indexed_) are in the index
};

}  // namespace zyl
