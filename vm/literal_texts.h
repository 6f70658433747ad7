// The text literals of a package as shared texts, for one run: a literal becomes a
// SharedText on its first load (LDSTR), and every load after shares that buffer instead
// of copying the literal (a short one is copied into a buffer the slot holds alone,
// which costs no allocation). The buffers are pinned (SharedText::pin), so a text loaded
// from a literal that is then appended to (`"<" + name`) grows on a copy and the literal
// stays as it is, whatever else holds it.
// Internal to vm/.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vm/shared_text.h"
#include "vm/vstack.h"

class LiteralTexts {
 public:
  LiteralTexts() = default;
  LiteralTexts(const LiteralTexts&) = delete;
  LiteralTexts& operator=(const LiteralTexts&) = delete;
  ~LiteralTexts() { forget(); }

  // Room for the literals of `pool` (which outlives this run), none made yet when their
  // count changed.
  void fit(const std::vector<std::string>& pool) {
    pool_ = &pool;
    if (texts_.size() == pool.size()) return;
    forget();
    texts_.resize(pool.size());
  }

  // LDSTR: literal `index` of `pool` into `slot` (a cell without document holders) as a
  // text sharing the literal's buffer. False, with nothing changed, for an index outside
  // the pool. Throws only std::bad_alloc.
  bool load(const std::vector<std::string>& pool, std::size_t index, vstack& slot) {
    if (index >= pool.size() || index >= texts_.size()) return false;
    SharedText& text = texts_[index];
    if (text.size() != pool[index].size()) make(text, pool[index]);
    put(text, slot);
    return true;
  }
  // The same for the pool this was fitted to, whose literals are made once a run: a
  // literal's text, once it has a buffer, is shared without looking at the pool again.
  bool load(std::size_t index, vstack& slot) {
    if (index >= texts_.size()) return false;
    SharedText& text = texts_[index];
    if (text.buffer_id() == nullptr) {
      if (pool_ == nullptr || index >= pool_->size()) return false;
      if (text.size() != (*pool_)[index].size()) make(text, (*pool_)[index]);
    }
    put(text, slot);
    return true;
  }

 private:
  // The longest literal copied into a buffer its slot holds alone rather than shared.
  static constexpr std::size_t kCopiedBytes = 64;

  // A literal's text made (again) from the pool, pinned.
  static void make(SharedText& text, const std::string& literal) {
    text.unpin();
    text.assign(literal);
    text.pin();
  }
  // The literal's text into the slot: copied into a buffer the slot holds alone when it
  // is short, so that what is appended to it next grows in place; else shared.
  static void put(const SharedText& text, vstack& slot) {
    slot.type = TYPE_STRING;
    if (slot.text.sole_holder() && text.size() <= kCopiedBytes)
      slot.text.assign(text.view());
    else
      slot.text = text;
  }

  void forget() noexcept {
    for (SharedText& text : texts_) text.unpin();
    texts_.clear();
  }

  std::vector<SharedText> texts_;
  const std::vector<std::string>* pool_ = nullptr;  // the pool fitted to
};
