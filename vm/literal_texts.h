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

  // Room for a pool of `count` literals, none made yet when the count changed.
  void fit(std::size_t count) {
    if (texts_.size() == count) return;
    forget();
    texts_.resize(count);
  }

  // LDSTR: literal `index` of `pool` into `slot` (a cell without document holders) as a
  // text sharing the literal's buffer. False, with nothing changed, for an index outside
  // the pool. Throws only std::bad_alloc.
  bool load(const std::vector<std::string>& pool, std::size_t index, vstack& slot) {
    if (index >= pool.size() || index >= texts_.size()) return false;
    const std::string& literal = pool[index];
    slot.type = TYPE_STRING;
    if (literal.size() <= kCopiedBytes && slot.text.sole_holder()) {
      // A short literal into a buffer the slot holds alone: copied there, so that what
      // is appended to it next grows in place.
      slot.text.assign(literal);
      return true;
    }
    SharedText& text = texts_[index];
    if (text.size() != literal.size()) {
      text.unpin();
      text.assign(literal);
      text.pin();
    }
    slot.text = text;
    return true;
  }

 private:
  // The longest literal copied into a buffer its slot holds alone rather than shared.
  static constexpr std::size_t kCopiedBytes = 64;

  void forget() noexcept {
    for (SharedText& text : texts_) text.unpin();
    texts_.clear();
  }

  std::vector<SharedText> texts_;
};
