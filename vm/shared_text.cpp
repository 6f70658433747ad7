// Shared text buffers: copy before change, appends in place, character places.
#include "vm/shared_text.h"

#include <cstring>

#include "library/utf8_walk.h"
#include "vm/runtime_state.h"

namespace {

// `count` characters passed from the character start `from` of `text`: a few, or the
// few bytes left, one by one by their lead bytes, more by the block walk (the same
// boundaries either way).
zyl::utf8_walk::Stop pass_chars(std::string_view text, std::size_t from, std::size_t count) {
  if (count > 8 && text.size() - from > 16) return zyl::utf8_walk::skip_chars(text, from, count);
  std::size_t at = from;
  std::size_t passed = 0;
  const std::size_t size = text.size();
  while (passed < count && at < size) {
    const std::size_t width = zyl::utf8_char_width(static_cast<unsigned char>(text[at]));
    at = width < size - at ? at + width : size;
    ++passed;
  }
  return zyl::utf8_walk::Stop{at, passed};
}

}  // namespace

const std::string& SharedText::empty_string() noexcept {
  // Function-local so that no static constructor runs; never changed.
  static const std::string empty;
  return empty;
}

SharedText::Places& SharedText::Buffer::walked() {
  if (places == nullptr) places = new Places;
  return *places;
}

void SharedText::Buffer::forget_characters() noexcept {
  ascii_end = 0;
  checked = 0;
  delete places;  // never lent: a lent buffer's bytes are not changed
  places = nullptr;
}

void SharedText::Buffer::cut_to(std::size_t size) {
  bytes.resize(size);
  if (ascii_end > size) ascii_end = static_cast<std::uint32_t>(size);
  if (checked > size) checked = static_cast<std::uint32_t>(size);
  if (places == nullptr) return;
  std::vector<std::size_t>& marks = places->marks;
  while (!marks.empty() && marks.back() >= size) marks.pop_back();
  if (places->last.byte >= size) places->last = Place{0, 0};
  if (places->counted.byte > size) places->counted = Place{0, 0};
}

std::uint64_t SharedText::checked_size(std::size_t size) {
  if (size > kSizeMask) throw std::bad_alloc();
  return size;
}

void SharedText::assign(std::string_view text) {
  const std::uint64_t span = checked_size(text.size());
  if (held_ != nullptr && held_->refs == 1 && !held_->fixed) {
    // The only holder reuses its buffer; std::string::assign copes with `text` being
    // a piece of it.
    buffer()->bytes.assign(text.data(), text.size());
    buffer()->forget_characters();
    span_ = span;
    return;
  }
  hold_fresh(new Buffer(std::string(text)), span);
}

void SharedText::assign(std::string&& text) {
  const std::uint64_t span = checked_size(text.size());
  if (held_ != nullptr && held_->refs == 1 && !held_->fixed) {
    buffer()->bytes = std::move(text);
    buffer()->forget_characters();
    span_ = span;
    return;
  }
  hold_fresh(new Buffer(std::move(text)), span);
}

void SharedText::assign_slice(const SharedText& whole, std::size_t pos, std::size_t count) {
  const std::string_view text = whole.view().substr(pos, count);
  if (text.empty()) {
    clear();
    return;
  }
  const std::size_t begin = whole.start() + pos;
  // A text in a block is short: any piece of it is a slice of the block.
  if (text.size() != whole.size() && !whole.on_block() &&
      (text.size() > kMaxSliceBytes || whole.buffer()->bytes.size() > kBlockBytes)) {
    assign(text);
    return;
  }
  Holders* shared = whole.held_;
  const std::uint64_t on_block = whole.span_ & kOnBlock;
  ++shared->refs;  // first: `whole` may be this text
  release();
  held_ = shared;
  span_ = on_block | static_cast<std::uint64_t>(begin) << kSizeBits | text.size();
  ++vm_counters.text_slices;
}

void SharedText::Pieces::cut(SharedText& into, std::size_t pos, std::size_t count) {
  const std::string_view text = whole_.view();
  if (count == 0 || count == text.size() || count > kMaxSliceBytes || whole_.on_block() ||
      whole_.buffer()->bytes.size() <= kBlockBytes) {
    into.assign_slice(whole_, pos, count);
    return;
  }
  if (block_.empty() || pos < block_pos_ || pos + count > block_pos_ + block_.size()) {
    block_pos_ = pos;
    lend(text.substr(pos, kBlockBytes));
  }
  into.assign_slice(block_, pos - block_pos_, count);
}

void SharedText::Pieces::lend(std::string_view piece) {
  Places& places = whole_.buffer()->walked();
  if (places.lender == nullptr) {
    places.lender = new Lender{whole_.buffer(), whole_.buffer()->bytes.size(), {}, {}};
    whole_.buffer()->fixed = true;
  }
  Lender& lender = *places.lender;
  if (run_ == nullptr || run_->made == kRunBlocks) {
    lender.runs.push_back(nullptr);  // first: a run is never left out of the list
    run_ = new Run();
    run_->lender = &lender;
    run_->slot = lender.runs.size() - 1;
    lender.runs.back() = run_;
  }
  Block& block = run_->blocks[run_->made++];
  block.refs = 1;  // held by block_ below
  block.size = static_cast<std::uint16_t>(piece.size());
  block.bytes = piece.data();
  block.run = run_;
  ++run_->live;
  ++lender.live;
  block_.release();  // after the run has the new block: the run stays
  block_.held_ = &block;
  block_.span_ = kOnBlock | piece.size();
}

void SharedText::let_go(Holders* gone) noexcept {
  if (!gone->is_block) {
    auto* buffer = static_cast<Buffer*>(gone);
    buffer->places->lender->source_gone(buffer->bytes);
    delete buffer;
    return;
  }
  Block& block = *static_cast<Block*>(gone);
  Run* run = block.run;
  Lender* lender = run->lender;
  if (lender == nullptr) delete[] block.bytes;  // its own copy
  if (--run->live == 0) {
    if (lender != nullptr) lender->run_gone(run);
    delete run;
  }
  if (lender != nullptr) lender->block_gone();
}

void SharedText::Lender::source_gone(std::string& bytes) noexcept {
  source = nullptr;
  if (live == 0 || (few() && copy_out())) {
    delete this;
    return;
  }
  kept = std::move(bytes);  // the blocks' bytes stay where they are
}

void SharedText::Lender::run_gone(Run* run) noexcept {
  runs[run->slot] = nullptr;
  // Once half the slots are empty the runs left move up, so that a text cut again and
  // again while parts of it live keeps a slot for each run held, not for every run made.
  if (++runs_gone * 2 < runs.size()) return;
  std::size_t held = 0;
  for (Run* each : runs) {
    if (each == nullptr) continue;
    each->slot = held;
    runs[held++] = each;
  }
  runs.resize(held);
  runs_gone = 0;
}

void SharedText::Lender::block_gone() noexcept {
  --live;
  if (live == 0 && source != nullptr) {
    // Nothing lent any more: the buffer may change again.
    source->places->lender = nullptr;
    source->fixed = false;
    delete this;
    return;
  }
  if (source == nullptr && (live == 0 || (few() && copy_out()))) delete this;
}

bool SharedText::Lender::copy_out() noexcept {
  std::vector<char*> copies;
  try {
    copies.reserve(live);
    for (Run* run : runs) {
      if (run == nullptr) continue;
      for (std::uint32_t k = 0; k < run->made; ++k)
        if (run->blocks[k].refs != 0) copies.push_back(new char[run->blocks[k].size]);
    }
  } catch (const std::bad_alloc&) {
    for (char* copy : copies) delete[] copy;
    return false;
  }
  std::size_t next = 0;
  for (Run* run : runs) {
    if (run == nullptr) continue;
    for (std::uint32_t k = 0; k < run->made; ++k) {
      Block& block = run->blocks[k];
      if (block.refs == 0) continue;
      std::memcpy(copies[next], block.bytes, block.size);
      block.bytes = copies[next++];
    }
    run->lender = nullptr;
  }
  return true;
}

std::size_t SharedText::held_bytes() const noexcept {
  if (held_ == nullptr) return 0;
  if (!on_block()) return buffer()->bytes.capacity();
  const Lender* lender = block()->run->lender;
  return lender != nullptr ? lender->lent_size : block()->size;
}

void SharedText::append(std::string_view piece) {
  if (piece.empty()) return;
  if (held_ == nullptr) {
    assign(piece);
    return;
  }
  const std::size_t size = this->size();
  const std::uint64_t span = checked_size(size + piece.size());
  if (is_slice() || held_->refs >= kPinned || held_->fixed ||
      (buffer()->bytes.size() != size && held_->refs != 1)) {
    // A slice, the buffer is pinned or lends blocks, or another cell wrote past this
    // text: this one continues on a copy.
    std::string copy;
    copy.reserve(size + piece.size());
    copy.append(view()).append(piece);
    hold_fresh(new Buffer(std::move(copy)), span);
    return;
  }
  Buffer& buffer = *this->buffer();
  if (buffer.bytes.size() != size) {
    // The cells that wrote past this text are gone: their bytes go.
    if (piece.data() >= buffer.bytes.data() + size && piece.data() < buffer.bytes.data() + buffer.bytes.size()) {
      const std::string held(piece);
      buffer.cut_to(size);
      buffer.bytes.append(held);
      span_ = span;
      return;
    }
    buffer.cut_to(size);
  }
  // What was learnt about the characters stays true: the bytes before stay as they are.
  // A text counted to its end is counted on over the piece, which a character of the
  // text's end cannot run into (ends_whole): counting it again after the append would
  // walk the same bytes, through seek's tests.
  // (The piece is counted before the append, which may move it when it is a view of
  // this text.)
  Places* places = buffer.places;
  Place counted{0, 0};
  if (places != nullptr && places->counted.byte == size && size > 0 && ends_whole(size)) {
    const zyl::utf8_walk::Stop stop = pass_chars(piece, 0, piece.size());
    counted = Place{size + stop.pos, places->counted.index + stop.count};
  }
  buffer.bytes.append(piece.data(), piece.size());
  span_ = span;
  if (counted.byte != 0) places->counted = counted;
}

std::string& SharedText::unshare() {
  if (held_ == nullptr) {
    held_ = new Buffer(std::string());
    span_ = 0;
  } else if (!sole_own_start()) {
    auto* fresh = new Buffer(std::string(view()));
    hold_fresh(fresh, fresh->bytes.size());
  } else if (buffer()->bytes.size() != size()) {
    buffer()->cut_to(size());
  }
  buffer()->forget_characters();
  return buffer()->bytes;
}

bool SharedText::sole_own_start() const noexcept {
  return held_ != nullptr && held_->refs == 1 && !is_slice() && !held_->fixed;
}

std::string SharedText::take() {
  std::string text;
  if (sole_own_start()) {
    buffer()->cut_to(size());
    text = std::move(buffer()->bytes);
  } else {
    text.assign(view());
  }
  clear();
  return text;
}

void SharedText::own_prefix() const {
  if (sole_own_start()) {
    buffer()->cut_to(size());
    return;
  }
  auto* fresh = new Buffer(std::string(view()));
  hold_fresh(fresh, fresh->bytes.size());
}

std::size_t SharedText::ascii_prefix(std::size_t upto) const {
  if (held_ == nullptr) return 0;
  const std::size_t length = size();
  if (is_slice()) {
    // A slice is short: looked at whole, every time.
    const std::string_view text = view();
    std::size_t at = 0;
    while (at < length && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
  }
  Buffer& buffer = *this->buffer();
  if (upto > length) upto = length;
  if (buffer.ascii_end < buffer.checked || buffer.checked >= upto)
    return buffer.ascii_end < length ? buffer.ascii_end : length;
  // Looked at onwards in steps that at least double what was looked at, so that a text
  // read character after character is looked at once.
  std::size_t until = upto;
  if (until < 2 * std::size_t{buffer.checked}) until = 2 * std::size_t{buffer.checked};
  if (until < 256) until = 256;
  if (until > length) until = length;
  if (until > kCheckedLimit) until = kCheckedLimit;
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.bytes.data());
  std::size_t at = buffer.checked;
  while (at + 8 <= until) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    at += 8;
  }
  while (at < until && bytes[at] < 0x80) ++at;
  buffer.ascii_end = static_cast<std::uint32_t>(at);
  buffer.checked = static_cast<std::uint32_t>(at < until ? at + 1 : until);
  return at;
}

SharedText::Place SharedText::walk_marks(std::size_t index) const {
  Buffer& buffer = *this->buffer();
  Places& buffer_places = buffer.walked();
  const std::string_view text = view();
  const std::size_t length = size();
  const std::size_t ascii = buffer.ascii_end < length ? buffer.ascii_end : length;
  std::vector<std::size_t>& marks = buffer_places.marks;
  // Marks inside the ASCII start are its bytes.
  while ((marks.size() + 1) * kMarkChars <= ascii) marks.push_back((marks.size() + 1) * kMarkChars);
  // The marks inside this text (a longer text sharing the buffer may have more).
  std::size_t held = marks.size();
  while (held > 0 && marks[held - 1] >= length) --held;
  const std::size_t wanted = index / kMarkChars;  // the mark of the character at or before `index`
  // Marks missing up to the wanted one are found by walking on from the last.
  while (held == marks.size() && held < wanted) {
    Place from = held > 0 ? Place{marks[held - 1], held * kMarkChars} : Place{0, 0};
    if (ascii > from.byte) from = Place{ascii, ascii};
    const std::size_t next = (held + 1) * kMarkChars;
    const zyl::utf8_walk::Stop stop = zyl::utf8_walk::skip_chars(text, from.byte, next - from.index);
    if (stop.pos >= length) return buffer_places.counted = Place{length, from.index + stop.count};
    marks.push_back(stop.pos);
    ++held;
  }
  // The nearest of the mark, the end of the ASCII start and the last place a walk
  // stopped at, at or before `index`.
  const std::size_t k = wanted < held ? wanted : held;
  Place from = k > 0 ? Place{marks[k - 1], k * kMarkChars} : Place{0, 0};
  if (ascii > from.index) from = Place{ascii, ascii};
  const Place last = buffer_places.last;
  if (last.index <= index && last.index > from.index && last.byte < length) from = last;
  return from;
}

bool SharedText::ends_whole(std::size_t end) const noexcept {
  // A character is cut only when it starts in the last three bytes.
  // Only a lead byte (0xC0 and above) starts a character of more than one byte.
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer()->bytes.data());
  for (std::size_t at = end > 3 ? end - 3 : 0; at < end; ++at)
    if (bytes[at] >= 0xC0 && zyl::utf8_char_width(bytes[at]) > end - at) return false;
  return true;
}

SharedText::Place SharedText::seek(std::size_t index) const {
  const std::size_t length = size();
  if (index == 0 || length == 0) return Place{0, 0};
  if (is_slice()) return walk_slice(Place{0, 0}, index);
  Buffer& buffer = *this->buffer();
  // Once a byte that is not ASCII was found, the ASCII start is known.
  const std::size_t ascii = buffer.ascii_end < buffer.checked ? (buffer.ascii_end < length ? buffer.ascii_end : length)
                                                              : ascii_prefix(index < SIZE_MAX ? index + 1 : SIZE_MAX);
  if (index < ascii) return Place{index, index};
  if (ascii == length) return Place{length, length};
  Places& places = buffer.walked();
  if (places.counted.byte == length && index >= places.counted.index) return places.counted;
  // A character a few after the last place a walk stopped at (a text read character
  // after character) is walked to from there; a character past the end of a shorter
  // text counted before (this text grown by appends) from that end; any other from the
  // nearest mark.
  const Place last = places.last;
  const bool near_last = last.byte < length && last.index <= index && index - last.index <= 8;
  const Place counted = places.counted;
  const bool after_counted = counted.byte > 0 && counted.byte < length && counted.index <= index &&
                             (index == SIZE_MAX || index - counted.index <= kMarkChars) && ends_whole(counted.byte);
  Place reached = near_last ? last : (after_counted ? counted : walk_marks(index));
  if (reached.byte < length) {
    const zyl::utf8_walk::Stop stop = pass_chars(view(), reached.byte, index - reached.index);
    reached = Place{stop.pos, reached.index + stop.count};
  }
  if (reached.byte < length)
    places.last = reached;
  else
    places.counted = reached;
  return reached;
}

SharedText::Place SharedText::advance(Place from, std::size_t count) const {
  const std::size_t length = size();
  if (count == 0 || from.byte >= length) return from;
  if (count > length - from.byte) count = length - from.byte + 1;  // past the end either way
  if (is_slice()) return walk_slice(from, count);
  const std::size_t ascii = buffer()->ascii_end < length ? buffer()->ascii_end : length;
  if (from.byte + count <= ascii) return Place{from.byte + count, from.index + count};
  const zyl::utf8_walk::Stop stop = pass_chars(view(), from.byte, count);
  const Place reached{stop.pos, from.index + stop.count};
  if (reached.byte < length) buffer()->walked().last = reached;
  return reached;
}

SharedText::Place SharedText::walk_slice(Place from, std::size_t count) const {
  const zyl::utf8_walk::Stop stop = pass_chars(view(), from.byte, count);
  return Place{stop.pos, from.index + stop.count};
}
