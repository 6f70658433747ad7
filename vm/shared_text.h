// The text of a value cell: one buffer shared by every cell that holds the same text,
// copied before a change while another cell still shares it.
//
// A cell holds a buffer and a length, and its text is the buffer's first `length`
// bytes. A shared buffer only ever grows at its end, so an append to a cell whose text
// is the whole buffer writes in place even while other cells share the buffer: their
// texts are prefixes of it and stay what they were. That makes `s += value`, `s = s + a
// + b` and `a[k] = a[k] + value` extend the variable's buffer whatever computed the
// value: loading the variable shares the buffer, each join appends in place, and the
// store puts the longer text back. A cell whose text became a shorter prefix of its
// buffer gets a buffer of its own when it is asked for a std::string (str()); views
// (view(), data(), size()) never copy, and every change to a shared text copies first.
//
// A text may also be a short piece inside a buffer (a slice, made by assign_slice or
// Pieces): the parts explode cuts from a text are slices, so that a text of a million
// lines becomes a million cells without a million buffers. A slice keeps its whole
// buffer alive while it lives, so only a short buffer is sliced (kBlockBytes). The short
// parts of a longer text are slices of blocks of it (Pieces): a block is a record of
// kBlockBytes of the text's bytes, lent from the text's buffer without a copy while that
// buffer lives, and blocks are made in runs of kRunBlocks, one allocation for each run.
// A buffer that lent blocks never changes its bytes (a change goes to a copy). When it
// goes, the blocks still held get copies of their bytes once they cover no more than
// 1/kLentShare of it, and until then keep its bytes (only its bytes) alive; so a part
// kept after its text went holds a block and its run, and the text stays only while
// its parts hold a good share of it. A slice is copied into a buffer of its own before
// any change and when asked for a std::string, and its characters are walked from its
// start (it holds at most kMaxSliceBytes bytes).
//
// The buffer remembers what walks of it found: how far from its start its bytes are
// ASCII (there character n is byte n), where every kMarkChars-th character starts, the
// last character a walk stopped at and how many characters a text of its length holds.
// Finding character n (seek) costs at most a walk from the nearest of these; a text that
// grew since it was counted is counted on from the end counted before.
//
// Throws only std::bad_alloc. Not thread-safe: buffers are counted without atomics, and
// every cell that shares one belongs to the thread the plug-in runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SharedText {
 public:
  // Characters between two remembered character starts of a non-ASCII text.
  static constexpr std::size_t kMarkChars = 64;
  // How far from its start a text is looked at for ASCII bytes.
  static constexpr std::size_t kCheckedLimit = UINT32_MAX;
  // The longest slice, and the longest buffer a slice is made of; longer pieces, or
  // pieces of longer buffers, are copied (Pieces copies them in blocks of this size).
  static constexpr std::size_t kMaxSliceBytes = 256;
  static constexpr std::size_t kBlockBytes = 512;
  // Blocks made in one allocation, and the share of a gone text its blocks must still
  // cover for its bytes to stay (fewer get copies).
  static constexpr std::size_t kRunBlocks = 8;
  static constexpr std::size_t kLentShare = 8;
  // What a pin adds to the count of a buffer's holders (pinned buffers count at least
  // this many; the cells holding a buffer are far fewer).
  static constexpr std::uint32_t kPinned = std::uint32_t{1} << 30;

  SharedText() noexcept = default;
  explicit SharedText(std::string_view text) { assign(text); }
  explicit SharedText(std::string&& text) { assign(std::move(text)); }
  SharedText(const SharedText& other) noexcept : held_(other.held_), span_(other.span_) {
    if (held_ != nullptr) ++held_->refs;
  }
  SharedText(SharedText&& other) noexcept
      : held_(std::exchange(other.held_, nullptr)), span_(std::exchange(other.span_, 0)) {}
  SharedText& operator=(const SharedText& other) noexcept {
    if (other.held_ != nullptr) ++other.held_->refs;
    release();
    held_ = other.held_;
    span_ = other.span_;
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      held_ = std::exchange(other.held_, nullptr);
      span_ = std::exchange(other.span_, 0);
    }
    return *this;
  }
  ~SharedText() { release(); }

  SharedText& operator=(std::string&& text) {
    assign(std::move(text));
    return *this;
  }
  SharedText& operator=(const std::string& text) {
    assign(std::string_view(text));
    return *this;
  }
  SharedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  SharedText& operator=(const char* text) {
    assign(std::string_view(text));
    return *this;
  }

  // ---- Reading. A view lives until this text or one sharing its buffer changes.
  std::string_view view() const noexcept {
    return held_ != nullptr ? std::string_view(first_byte(), size()) : std::string_view();
  }
  operator std::string_view() const noexcept { return view(); }
  // The text as a std::string: the buffer itself, after giving this cell a buffer of
  // its own when its text is a shorter prefix or a slice of the shared one.
  const std::string& str() const {
    if (held_ == nullptr) return empty_string();
    if (on_block() || span_ != buffer()->bytes.size()) own_prefix();  // a slice's span_ is above any size
    return buffer()->bytes;
  }
  operator const std::string&() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const noexcept { return held_ != nullptr ? first_byte() : ""; }
  std::size_t size() const noexcept { return static_cast<std::size_t>(span_ & kSizeMask); }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  char operator[](std::size_t i) const noexcept { return first_byte()[i]; }
  char back() const noexcept { return first_byte()[size() - 1]; }
  std::string substr(std::size_t pos, std::size_t count = std::string::npos) const {
    return std::string(view().substr(pos, count));
  }
  std::size_t find(std::string_view what, std::size_t from = 0) const noexcept { return view().find(what, from); }
  std::size_t find(char what, std::size_t from = 0) const noexcept { return view().find(what, from); }
  std::size_t rfind(std::string_view what, std::size_t from = std::string::npos) const noexcept {
    return view().rfind(what, from);
  }
  std::size_t find_first_of(std::string_view what, std::size_t from = 0) const noexcept {
    return view().find_first_of(what, from);
  }
  std::size_t find_first_not_of(std::string_view what, std::size_t from = 0) const noexcept {
    return view().find_first_not_of(what, from);
  }
  int compare(std::string_view other) const noexcept { return view().compare(other); }
  bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
  bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }

  // A pinned buffer never grows in place: an append to any cell holding it copies it
  // first, as for a buffer another cell shares. A pool of texts that must keep their
  // buffer as it is (vm/literal_texts.h) pins each of its texts, and unpins it before
  // dropping it. Pins add up; unpin takes back one pin() of this cell.
  void pin() noexcept {
    if (held_ != nullptr) held_->refs += kPinned;
  }
  void unpin() noexcept {
    if (held_ != nullptr && held_->refs >= kPinned) held_->refs -= kPinned;
  }

  // True when this cell holds a buffer no other cell holds.
  bool sole_holder() const noexcept { return held_ != nullptr && held_->refs == 1; }
  // True while another cell shares the buffer (for tests and the fast paths).
  bool shared() const noexcept { return held_ != nullptr && held_->refs > 1; }
  // The address of the buffer or block, the same for every cell that shares it; null
  // when empty.
  const void* buffer_id() const noexcept { return held_; }
  // The bytes of text the buffer or block this cell holds keeps allocated (for tests
  // and benchmarks): at least size(), more for a piece of a longer buffer; all of the
  // text's bytes for a block lent from a text whose bytes stay.
  std::size_t held_bytes() const noexcept;

  // ---- Changing.
  void clear() noexcept {
    release();
    held_ = nullptr;
    span_ = 0;
  }
  void assign(std::string_view text);
  // The `count` bytes of `whole` from byte `pos` (at most its size), sharing its buffer
  // when they are all of it or a short piece (kMaxSliceBytes) of a short buffer
  // (kBlockBytes), else copied. `whole` may be this text.
  void assign_slice(const SharedText& whole, std::size_t pos, std::size_t count);
  // Cuts the parts of one text, in the order of their places, as explode cuts them: a
  // part that is all of the text shares its buffer, a longer one (above kMaxSliceBytes)
  // is copied, and a short one is a slice of a block of at most kBlockBytes: the text's
  // own buffer when it is no longer, else a block lent from the text at the first part
  // that block holds. So the parts take no buffer of their own, their blocks a few
  // bytes for every few of them, and a part kept after its text went holds a block of
  // it (see above).
  class Pieces;
  void assign(std::string&& text);
  void assign(std::size_t count, char c) { assign(std::string(count, c)); }
  // Appends in place when this cell's text is the whole buffer (or the only one on it),
  // else onto a copy. `piece` may be a view of this very text.
  void append(std::string_view piece);
  SharedText& operator+=(std::string_view piece) {
    append(piece);
    return *this;
  }
  SharedText& operator+=(const std::string& piece) {
    append(std::string_view(piece));
    return *this;
  }
  // An empty text joined with another shares the other's buffer instead of copying it.
  SharedText& operator+=(const SharedText& piece) {
    if (empty() && !piece.empty()) {
      *this = piece;
      return *this;
    }
    append(piece.view());
    return *this;
  }
  SharedText& operator+=(const char* piece) {
    append(std::string_view(piece));
    return *this;
  }
  SharedText& operator+=(char c) {
    append(std::string_view(&c, 1));
    return *this;
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Runs `change` on the text as a std::string to change at will: the buffer itself
  // once this cell is its only holder (copied first otherwise).
  template <class Change>
  void edit(Change change) {
    std::string& bytes = unshare();
    change(bytes);
    span_ = checked_size(bytes.size());
  }
  // The text moved out (copied when shared); this text is empty after.
  std::string take();
  void swap(SharedText& other) noexcept {
    std::swap(held_, other.held_);
    std::swap(span_, other.span_);
  }

  // ---- Characters (UTF-8 by the rule of library/text_functions.h).
  // Where a walk to character `index` stopped: `byte` is where that character starts
  // and `index` the character reached; at the text's end (fewer characters) `byte` is
  // size() and `index` the character count.
  struct Place {
    std::size_t byte;
    std::size_t index;
  };
  Place seek(std::size_t index) const;
  // Character `from.index + count`, found by walking on from `from` (a place that seek
  // or advance gave for this text), as seek finds it.
  Place advance(Place from, std::size_t count) const;
  // The number of characters.
  // A short text is looked at whole, without going through what its buffer remembers.
  std::size_t char_count() const {
    const std::size_t length = size();
    if (length <= kShortText && short_ascii(data(), length)) return length;
    return seek(SIZE_MAX).index;
  }
  // True when the whole text is ASCII (one byte per character).
  bool is_ascii() const { return ascii_prefix(size()) == size(); }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    std::string joined(a.view());
    joined.append(b);
    return joined;
  }
  friend std::string operator+(std::string_view a, const SharedText& b) {
    std::string joined(a);
    joined.append(b.view());
    return joined;
  }
  friend std::string operator+(const SharedText& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const char* a, const SharedText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const SharedText& a, const std::string& b) { return a + std::string_view(b); }
  friend std::string operator+(const std::string& a, const SharedText& b) { return std::string_view(a) + b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

 private:
  struct Lender;
  // What walks of a non-ASCII text found, made by the first walk past its ASCII start,
  // and the blocks lent from the buffer.
  struct Places {
    // marks[k] is the byte where character (k + 1) * kMarkChars starts.
    std::vector<std::size_t> marks;
    Place last{0, 0};     // a character start a walk stopped at
    Place counted{0, 0};  // the characters of the first counted.byte bytes
    Lender* lender = nullptr;  // the blocks lent from the buffer, null when none
  };

  // What a cell holds, a buffer or a block: counted the same way.
  struct Holders {
    // Cells holding it: each is a cell in memory, far fewer than 2^32.
    std::uint32_t refs = 1;
    // Set for a block, and for a buffer while it lends blocks: the bytes stay as they
    // are. Beside refs, where the tests of refs find it.
    bool fixed = false;
    bool is_block = false;
  };

  // Kept small (an array of a million texts holds a million of these, each in an
  // allocation of its own): the places only non-ASCII texts need live in a side record,
  // and the counts are 32 bits wide, which keeps a buffer in a 64-byte block.
  struct Buffer : Holders {
    explicit Buffer(std::string text) noexcept : bytes(std::move(text)) {}
    Buffer(const char* data, std::size_t size) : bytes(data, size) {}
    ~Buffer() { delete places; }  // its lender, when it lends, was told first (let_go)
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::string bytes;
    Places* places = nullptr;  // null until a walk or a lent block needs it
    // Bytes [0, ascii_end) are ASCII; below `checked` the bytes were looked at, and when
    // ascii_end < checked the byte at ascii_end is not ASCII. Both stay at most
    // kCheckedLimit: bytes past it (a text longer than any the language builds) are
    // reached by walking.
    std::uint32_t ascii_end = 0;
    std::uint32_t checked = 0;

    Places& walked();  // made when missing
    void forget_characters() noexcept;
    void cut_to(std::size_t size);
  };
  // With the allocator's header a buffer takes 64 bytes.
  static_assert(sizeof(Buffer) <= 56, "a text buffer grew");

  struct Run;
  // Bytes of a text lent to its parts: the text's own while its buffer or its lender
  // keeps them, else a copy the block alone holds.
  struct Block : Holders {
    Block() noexcept {
      fixed = true;
      is_block = true;
    }
    std::uint16_t size = 0;  // at most kBlockBytes
    const char* bytes = nullptr;
    Run* run = nullptr;
  };
  static_assert(sizeof(Block) <= 24, "a block grew");
  // Blocks made together, in one allocation that goes when the last of them goes.
  struct Run {
    Lender* lender;  // null once the blocks held copies of their bytes
    std::size_t slot;       // in the lender's runs
    std::uint32_t live = 0;  // blocks held by a cell
    std::uint32_t made = 0;
    Block blocks[kRunBlocks];
  };
  // The blocks lent from one buffer's bytes, and those bytes once the buffer went while
  // its blocks still cover a good share of them.
  struct Lender {
    Buffer* source;        // null once the buffer went
    std::size_t lent_size;  // the bytes the blocks are lent from
    std::string kept;       // the bytes, once the buffer went
    std::vector<Run*> runs;  // null where a run went
    std::size_t runs_gone = 0;  // the nulls among them
    std::size_t live = 0;    // blocks held by a cell

    // Called when the buffer goes (its bytes may be moved here), a run goes or a block
    // goes.
    void source_gone(std::string& bytes) noexcept;
    void run_gone(Run* run) noexcept;
    void block_gone() noexcept;
    // Gives every block held a copy of its bytes; false when memory ran out (the blocks
    // keep the lent bytes then).
    bool copy_out() noexcept;
    // True when the blocks held cover little of the lent bytes.
    bool few() const noexcept { return live * kBlockBytes * kLentShare <= lent_size; }
  };

  // span_ holds the size in its low bits (kSizeMask), kOnBlock for a text held in a
  // block (there every text is a slice, whatever its start), and where the text starts
  // in the buffer or block from bit kSizeBits (0 for a text at the start of its buffer).
  static constexpr unsigned kSizeBits = 36;
  static constexpr std::uint64_t kOnBlock = std::uint64_t{1} << (kSizeBits - 1);
  static constexpr std::uint64_t kSizeMask = kOnBlock - 1;

  static const std::string& empty_string() noexcept;
  static constexpr std::size_t kShortText = 16;
  // True when the `length` (at most kShortText) bytes at `bytes` are ASCII.
  static bool short_ascii(const char* bytes, std::size_t length) noexcept {
    std::uint64_t any = 0;
    if (length >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes, sizeof word);
      any = word;
      std::memcpy(&word, bytes + length - 8, sizeof word);
      any |= word;
    } else {
      for (std::size_t at = 0; at < length; ++at) any |= static_cast<unsigned char>(bytes[at]);
    }
    return (any & 0x8080808080808080ULL) == 0;
  }
  // `size`, for span_; std::bad_alloc for a text of 2^35 bytes or more (which no
  // memory holds).
  static std::uint64_t checked_size(std::size_t size);
  std::size_t start() const noexcept { return static_cast<std::size_t>(span_ >> kSizeBits); }
  // True for a piece that is not the start of its buffer's bytes, or a text in a block.
  bool is_slice() const noexcept { return (span_ >> (kSizeBits - 1)) != 0; }
  bool on_block() const noexcept { return (span_ & kOnBlock) != 0; }
  Buffer* buffer() const noexcept { return static_cast<Buffer*>(held_); }
  Block* block() const noexcept { return static_cast<Block*>(held_); }
  // The text's first byte (held_ not null). Block::bytes sits where a buffer's
  // std::string keeps the address of its bytes (first, in libstdc++), so that the
  // compiler reads either with one load, without a branch.
  const char* first_byte() const noexcept {
    return (on_block() ? block()->bytes : buffer()->bytes.data()) + start();
  }
  // The buffer, held by this cell alone and exactly its text, with nothing remembered
  // about its characters.
  std::string& unshare();
  void release() const noexcept {
    if (held_ != nullptr && --held_->refs == 0) {
      if (held_->fixed) [[unlikely]]
        let_go(held_);
      else
        delete buffer();
    }
  }
  // Frees a block, or a buffer that lends blocks, no cell holds any more (static: the
  // cell stays out of memory).
  static void let_go(Holders* gone) noexcept;
  // This cell holds `fresh`, a new buffer of `span` (checked_size) bytes, in place of
  // what it held.
  void hold_fresh(Buffer* fresh, std::uint64_t span) const noexcept {
    release();
    held_ = fresh;
    span_ = span;
  }
  // True when this cell alone holds a buffer, from its start, that lends no block: its
  // bytes may be changed in place.
  bool sole_own_start() const noexcept;
  // Gives this cell a buffer holding exactly its text.
  void own_prefix() const;
  // What seek and advance find in a slice, walked from `from`.
  Place walk_slice(Place from, std::size_t count) const;
  // The length of the text's ASCII start, looked at up to byte `upto` at least (or up
  // to the first byte that is not ASCII).
  std::size_t ascii_prefix(std::size_t upto) const;
  Place walk_marks(std::size_t index) const;
  // True when no character of the text's first `end` bytes (a walk's end) runs past
  // them, whichever bytes start characters: the place counted to `end` stays a
  // character start once bytes follow it.
  bool ends_whole(std::size_t end) const noexcept;

  mutable Holders* held_ = nullptr;
  mutable std::uint64_t span_ = 0;
};

class SharedText::Pieces {
 public:
  explicit Pieces(const SharedText& whole) noexcept : whole_(whole) {}
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  // `into` becomes the `count` bytes of the text from byte `pos` (at most its size);
  // `pos` never goes below the `pos` of the part cut before.
  void cut(SharedText& into, std::size_t pos, std::size_t count);

 private:
  // block_ becomes the block of the text's `piece` (at most kBlockBytes from block_pos_).
  void lend(std::string_view piece);

  const SharedText& whole_;
  SharedText block_;  // bytes of the text from byte block_pos_
  std::size_t block_pos_ = 0;
  Run* run_ = nullptr;  // the run new blocks go into
};
