// The shared-string table and its index.
#include "workbook/shared_strings.h"

namespace zyl {

SharedStrings::SharedStrings(const SharedStrings& other) : entries_(other.entries_) {
  rebuildIndex();
}

SharedStrings& SharedStrings::operator=(const SharedStrings& other) {
  if (this != &other) {
    entries_ = other.entries_;
    rebuildIndex();
  }
  return *this;
}

int32_t SharedStrings::find(std::string_view text) const {
  const auto found = index_.find(text);
  return found == index_.end() ? -1 : found->second;
}

int32_t SharedStrings::add(std::string_view text) {
  const int32_t existing = find(text);
  if (existing >= 0) return existing;
  push_back(std::string(text));
  return static_cast<int32_t>(entries_.size() - 1);
}

void SharedStrings::push_back(std::string text) {
  entries_.push_back(std::move(text));
  index_.emplace(entries_.back(), static_cast<int32_t>(entries_.size() - 1));
}

void SharedStrings::clear() {
  index_.clear();
  entries_.clear();
}

void SharedStrings::rebuildIndex() {
  index_.clear();
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i)
    index_.emplace(entries_[i], static_cast<int32_t>(i));
}

}  // namespace zyl
