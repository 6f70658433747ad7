// The gettext catalogue: PO and MO reading, PO writing, translation and extraction.
#include "services/po_catalog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <boost/regex.hpp>

#include "core/keyed_hash.h"
#include "core/text_limit.h"
#include "library/text_functions.h"

namespace zyl {

namespace {

constexpr std::uint32_t kMoMagic = 0x950412DE;
// The same number as read from an image whose integers are big-endian; parseMO() then swaps each
// number it reads.
constexpr std::uint32_t kMoMagicSwapped = 0xDE120495;
// Keeps the record count far below 2^32 for one image, since record numbers are stored in 32 bits,
// and keeps the products of the count in parseMO() small.
constexpr std::uint32_t kMoMostStrings = 0x10000000;
constexpr std::size_t kMoHeaderSize = 28;
// The catalogue's texts are addressed by 32-bit offsets.
constexpr std::size_t kMostCatalogueText = UINT32_MAX;
// A plural entry's tail begins with its rule's index and the size of its msgid_plural.
constexpr std::size_t kTailHead = 2 * sizeof(std::uint32_t);
constexpr char kContextSeparator = '\x04';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLeadingBlanks = " \t\n\v\f\r";

// The fixed header block of written catalogues (without the optional Language line and
// the empty line that ends the block).
constexpr std::string_view kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: Brivaloom i18n\\n\"\n"
    "\"POT-Creation-Date: \\n\"\n"
    "\"PO-Revision-Date: \\n\"\n"
    "\"Last-Translator: \\n\"\n"
    "\"Language-Team: \\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\"X-Generator: PoCatalog\\n\"\n";

// Assembles the bytes by hand, so the result depends neither on the host's byte order nor on
// alignment. The caller makes sure that four bytes exist at `at`.
std::uint32_t read_u32_le(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint32_t swap_u32(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

bool has_mo_magic(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const std::uint32_t magic = read_u32_le(bytes, 0);
  return magic == kMoMagic || magic == kMoMagicSwapped;
}

// Left in place, the mark would hide a keyword or "#" at the start of the first line from
// parsePO().
void drop_byte_order_mark(std::string& text) {
  if (text.size() >= kByteOrderMark.size() && text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
    text.erase(0, kByteOrderMark.size());
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The lower-cased extension of the path's file name, dot included; empty without one.
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot in a folder's name does not count: "a.d/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  // The lambda takes unsigned char because tolower() is undefined for negative values, which bytes
  // above 0x7F may have as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Room for `more` elements: exact the first time, then growing by half at least, so
// that many small additions cost no more than one large one.
template <typename Buffer>
void grow(Buffer& buffer, std::size_t more) {
  const std::size_t needed = buffer.size() + more;
  // With 100 elements and a full buffer, 10 more reserve 150 and not 110. An empty buffer gets
  // exactly what was asked for.
  if (needed > buffer.capacity()) buffer.reserve(std::max(needed, buffer.size() + buffer.size() / 2));
}

// The escape table shared by the literal reader of parseText and unescapeC.
char unescaped(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;  // a quote, an apostrophe, a backslash or any other byte: itself
  }
}

// Carriage returns are not listed because parseText() removes them before it scans.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skip_blanks(const std::string& text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// A literal opened by the double quote at `at`: its unescaped content in `literal` and
// the position after the closing quote in `end`; false when it is never closed.
bool read_literal(const std::string& text, std::size_t at, std::string& literal, std::size_t& end) {
  // `at` is a copy, so a caller may pass the same variable for `at` and `end`. On failure `end`
  // keeps its value, but `literal` may hold a part of the text.
  literal.clear();
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      end = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) return false;
      // Stepping over the escaped character keeps \" from closing the literal.
      literal += unescaped(text[++i]);
      continue;
    }
    literal += c;
  }
  return false;
}

// The position after the ")" that closes a call whose "(" lies before `at`; the end of
// the text when it is never closed. Quotes are not looked at.
std::size_t past_closing_parenthesis(const std::string& text, std::size_t at) {
  // Starts at 1 for the parenthesis already passed, so the text `"a", f(x)) y` ends the call at
  // its second ")".
  int depth = 1;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// Matches the largest nplurals that PluralRule accepts, so no index that a rule can give lies
// beyond the forms kept.
constexpr std::size_t kMostForms = 100;

// The plural forms of an MO translation: its NUL-separated parts, at most kMostForms.
void split_forms(std::string_view translation, std::vector<std::string_view>& forms) {
  forms.clear();
  std::size_t start = 0;
  // Stops one short of the limit, since the line after the loop adds the last part. "a NUL b"
  // gives two forms, an empty translation gives one empty form, and parts beyond the limit are
  // dropped.
  for (std::size_t end; forms.size() + 1 < kMostForms && (end = translation.find('\0', start)) != std::string_view::npos;
       start = end + 1)
    forms.push_back(translation.substr(start, end - start));
  // Without a further NUL the length is npos - start, a huge count that substr() cuts to the end
  // of the text.
  forms.push_back(translation.substr(start, translation.find('\0', start) - start));
}

// The unescaped content of a quoted PO string (between the first and the last double
// quote) appended to `out`.
void append_quoted(std::string& out, std::string_view text) {
  const std::size_t first = text.find_first_not_of(kLeadingBlanks);
  if (first == std::string_view::npos || text[first] != '"') return;
  // The last quote closes the string, so unescaped quotes in between are kept as content and
  // whatever follows is ignored. A line with a single quote adds nothing.
  const std::size_t last = text.find_last_of('"');
  if (last == first) return;
  const std::string_view content = text.substr(first + 1, last - first - 1);
  if (out.empty()) out.reserve(content.size());  // a field's first line: no room to spare
  for (std::size_t i = 0; i < content.size(); ++i) {
    // A backslash that ends the content has nothing to escape and is kept as it is.
    if (content[i] == '\\' && i + 1 < content.size()) {
      out += unescaped(content[++i]);
      continue;
    }
    out += content[i];
  }
}

// Answers false, with the reason in `why` when the caller asked for it.
bool refused(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return false;
}

// The whole stream into `content`; false when it holds more than `limit` bytes or
// cannot be read (a stream without end, such as a device, stops at the limit).
bool read_bounded(std::ifstream& in, std::size_t limit, std::string& content, std::string* why) {
  char buffer[1 << 16];
  // The last chunk makes read() fail although it delivered bytes, hence gcount(): a file of 70000
  // bytes comes as 65536 and 4464, and the next round counts 0 and stops.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (content.size() > limit)
      return refused(why, "it holds more than the " + std::to_string(limit) + " bytes a catalogue may have");
  }
  if (in.bad()) return refused(why, "it cannot be read");
  return true;
}

// The index of a "msgstr[N] …" line, kMostForms for any N of kMostForms or more;
// nullopt for any other line.
std::optional<std::size_t> form_index(std::string_view line) {
  if (!starts_with(line, "msgstr[")) return std::nullopt;
  std::size_t index = 0;
  std::size_t at = 7;
  // Capped at every digit, so a long row of digits cannot overflow and still reads as kMostForms.
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
    index = std::min(index * 10 + static_cast<std::size_t>(line[at] - '0'), kMostForms);
  if (at == 7 || at >= line.size() || line[at] != ']') return std::nullopt;
  return index;
}

// True unless `value` opens a quoted string that the line never closes: after leading
// blanks a double quote, then no double quote that is not escaped by a backslash.
bool quote_closed(std::string_view value) {
  const std::size_t first = value.find_first_not_of(kLeadingBlanks);
  if (first == std::string_view::npos || value[first] != '"') return true;  // no quoted string
  for (std::size_t i = first + 1; i < value.size(); ++i) {
    // Skips the escaped character: in `"abc\"` the last quote belongs to the text, so the string
    // counts as open.
    if (value[i] == '\\') {
      ++i;
    } else if (value[i] == '"') {
      return true;
    }
  }
  return false;
}

// A text for a message, cut after 200 bytes.
std::string shortened(std::string_view text) {
  return text.size() <= 200 ? std::string(text) : std::string(text.substr(0, 200)) + "...";
}

}  // namespace

std::size_t PoCatalog::Entry::form_count() const {
  // Each stored form ends with its own NUL, empty ones included, so the NULs count the forms.
  return static_cast<std::size_t>(std::count(msgstr_plural.begin(), msgstr_plural.end(), '\0'));
}

// Steps over `index` NULs from the front. An index past the last form gives an empty view, just as
// an empty form does.
std::string_view PoCatalog::Entry::form(std::size_t index) const {
  std::size_t start = 0;
  for (; index > 0; --index) {
    const std::size_t nul = msgstr_plural.find('\0', start);
    if (nul == std::string_view::npos) return {};
    start = nul + 1;
  }
  const std::size_t end = msgstr_plural.find('\0', start);
  if (end == std::string_view::npos) return {};
  return msgstr_plural.substr(start, end - start);
}

void PoCatalog::Batch::count(std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural,
                             const std::vector<std::string_view>& forms) {
  // Must add up exactly what append() will store, as makeRoom() checks the 32-bit limit with this
  // sum. "file" with plural "files" and forms "a" and "bc" takes 4 + 8 + 5 + 2 + 3 = 22 bytes;
  // msgstr adds nothing, being the first form.
  ++records;
  text_bytes += msgid.size();
  if (msgid_plural.empty() || forms.empty()) text_bytes += msgstr.size();
  if (msgid_plural.empty()) return;
  text_bytes += kTailHead + msgid_plural.size();
  for (const std::string_view form : forms) {
    text_bytes += form.size() + 1;
    // Entries whose forms are all empty, as in a template, do not set this, so addAll() tolerates
    // an unreadable rule for them.
    if (!form.empty()) has_forms = true;
  }
  has_plurals = true;
}

// Runs before a batch changes anything. Texts of replaced entries still count towards the limit,
// so they are squeezed out before the batch is refused.
bool PoCatalog::makeRoom(const Batch& batch, std::string* why) {
  if (texts.size() + batch.text_bytes > kMostCatalogueText) {
    compact();
    if (texts.size() + batch.text_bytes > kMostCatalogueText)
      return refused(why, "the catalogue would hold more than " + std::to_string(kMostCatalogueText) +
                              " bytes of text");
  }
  grow(texts, batch.text_bytes);
  grow(records, batch.records);
  return true;
}

// Stores one entry as msgid, then for plural entries a tail (rule index, size of msgid_plural,
// msgid_plural, forms with their NULs), then msgstr. The msgid must not be empty, since a size of
// 0 marks a replaced record, and the caller has checked the text limit. The entry cannot be found
// until indexFrom() has run.
void PoCatalog::append(std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural,
                       const std::vector<std::string_view>& forms, std::uint32_t rule) {
  const std::size_t at = texts.size();
  texts.append(msgid);
  if (!msgid_plural.empty()) {
    // Written in the host's byte order and read back with memcpy, because the position in the text
    // need not be aligned.
    const std::uint32_t head[2] = {rule, static_cast<std::uint32_t>(msgid_plural.size())};
    texts.append(reinterpret_cast<const char*>(head), sizeof head);
    texts.append(msgid_plural);
    for (const std::string_view form : forms) {
      texts.append(form);
      texts += '\0';
    }
  }
  // Zero means an entry without plural, since a tail holds at least its eight-byte head.
  const std::size_t tail_size = texts.size() - at - msgid.size();
  if (msgid_plural.empty() || forms.empty()) texts.append(msgstr);  // else the first form
  // The sizes fit in 32 bits because the whole text was checked against kMostCatalogueText. For an
  // entry with forms, msgstr_size is the size of the first form.
  records.push_back(Record{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(msgid.size()),
                           static_cast<std::uint32_t>(msgstr.size()), static_cast<std::uint32_t>(tail_size)});
}

std::size_t PoCatalog::storedSize(const Record& record) const {
  std::size_t size = std::size_t{record.msgid_size} + record.tail_size;
  if (record.tail_size == 0) return size + record.msgstr_size;
  std::uint32_t plural_size = 0;
  std::memcpy(&plural_size, texts.data() + record.at + record.msgid_size + sizeof(std::uint32_t), sizeof plural_size);
  // A tail longer than its head and msgid_plural holds forms. The msgstr is then the first of them
  // and takes no bytes of its own after the tail.
  const bool has_forms = record.tail_size > kTailHead + plural_size;
  return has_forms ? size : size + record.msgstr_size;
}

std::vector<std::uint32_t> PoCatalog::emptyIndex(std::size_t count) {
  // Sizes are powers of two, so that a mask can replace the remainder. 6 entries fit in 8 slots
  // (24 of 24), 7 need 16. The free quarter guarantees that every probe ends at an empty slot.
  std::size_t size = 8;
  while (size * 3 < count * 4) size *= 2;  // at most three quarters in use
  return std::vector<std::uint32_t>(size, 0);
}

// Enters the live records before `end` into an empty index. Their msgids are distinct, so no texts
// are compared; a slot holds the record number plus 1, with 0 for free.
void PoCatalog::fillIndex(std::vector<std::uint32_t>& index, std::size_t end) const {
  const std::size_t mask = index.size() - 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (records[i].msgid_size == 0) continue;
    std::size_t slot = keyed_hash(msgidOf(static_cast<std::uint32_t>(i))) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

// Makes the records from `first` on findable, the later of two equal msgids winning, whether the
// earlier one was stored before or came in the same batch.
void PoCatalog::indexFrom(std::size_t first) {
  // An upper bound that takes every new msgid as unknown, so the loop below never has to enlarge
  // the index.
  const std::size_t wanted = live + (records.size() - first);
  if (slots.empty() || wanted * 4 > slots.size() * 3) {
    // Built aside and swapped in when complete: if the allocation fails, the old index is
    // untouched and the callers can simply cut the new records off again.
    std::vector<std::uint32_t> index = emptyIndex(wanted);
    fillIndex(index, first);
    slots.swap(index);
  }
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = first; i < records.size(); ++i) {
    const std::string_view msgid = msgidOf(static_cast<std::uint32_t>(i));
    std::size_t slot = keyed_hash(msgid) & mask;
    for (;; slot = (slot + 1) & mask) {
      if (slots[slot] == 0) {
        ++live;
        break;
      }
      if (msgidOf(slots[slot] - 1) == msgid) {  // replaced: its texts stay until compacted
        Record& replaced = records[slots[slot] - 1];
        // Must come before the size is zeroed, because storedSize() finds the tail through
        // msgid_size.
        replacedBytes += storedSize(replaced);
        replaced.msgid_size = 0;
        break;
      }
    }
    // Also redirects the slot of a replaced record, so no slot ever points to one.
    slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

// Compacts when the replaced records outnumber the live ones or their texts outweigh the live
// texts: 10 records with 4 live are compacted, with 5 live they are not, unless the bytes decide.
// The copying is thus spread over many replacements.
void PoCatalog::dropReplaced() {
  if (records.size() - live > live || replacedBytes > texts.size() - replacedBytes) compact();
}

// Slides the live entries to the front of `texts` and `records`, renumbers the rules still in use
// and builds a new index. Record numbers and views into the texts obtained earlier no longer hold
// afterwards.
void PoCatalog::compact() {
  std::vector<std::uint32_t> index = emptyIndex(live);
  // Index 0 stays the null rule, which means that the entry's catalogue named none.
  std::vector<std::shared_ptr<const PluralRule>> kept_rules = {nullptr};
  std::vector<std::uint32_t> rule_moved_to(rules.size(), 0);
  std::size_t text_end = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Record record = records[i];
    if (record.msgid_size == 0) continue;
    const std::size_t size = storedSize(record);
    // Source and target may overlap, hence memmove. Since records follow the order of their texts,
    // the target never lies beyond the source and no text still to be moved is overwritten.
    std::memmove(texts.data() + text_end, texts.data() + record.at, size);  // texts lie in record order
    record.at = static_cast<std::uint32_t>(text_end);
    if (record.tail_size != 0) {
      char* const tail = texts.data() + text_end + record.msgid_size;
      std::uint32_t rule = 0;
      std::memcpy(&rule, tail, sizeof rule);
      // The first live entry of a rule gives it its new number; rules without live entries fall
      // away. If of rules 1 and 2 just 2 is in use, it becomes 1 and the tails are rewritten to
      // match.
      if (rule != 0 && rule_moved_to[rule] == 0) {
        kept_rules.push_back(rules[rule]);
        rule_moved_to[rule] = static_cast<std::uint32_t>(kept_rules.size() - 1);
      }
      rule = rule_moved_to[rule];
      std::memcpy(tail, &rule, sizeof rule);
    }
    records[kept++] = record;
    text_end += size;
  }
  texts.resize(text_end);
  records.resize(kept);
  texts.shrink_to_fit();
  records.shrink_to_fit();
  rules.swap(kept_rules);
  replacedBytes = 0;
  // Waits until the records have their final places, because the slots hold their numbers.
  fillIndex(index, records.size());
  slots.swap(index);
}

// Answers the record number plus 1, or 0 when the msgid is unknown, the same coding as the slots.
// Callers subtract 1 before they use it.
std::uint32_t PoCatalog::recordOf(std::string_view msgid, std::size_t* looked_at) const {
  if (slots.empty()) return 0;
  const std::size_t mask = slots.size() - 1;
  std::size_t count = 1;
  // Follows the same probe order as indexFrom(); the first free slot proves that the msgid is
  // absent.
  for (std::size_t slot = keyed_hash(msgid) & mask;; slot = (slot + 1) & mask, ++count) {
    if (slots[slot] == 0 || msgidOf(slots[slot] - 1) == msgid) {
      if (looked_at != nullptr) *looked_at = count;
      return slots[slot];
    }
  }
}

// The number of slots a lookup inspects: 1 when the first one settles it, 0 for a catalogue
// without an index, where recordOf() returns before it counts.
std::size_t PoCatalog::lookupCost(std::string_view msgid) const {
  std::size_t looked_at = 0;
  recordOf(msgid, &looked_at);
  return looked_at;
}

std::string_view PoCatalog::msgidOf(std::uint32_t record) const {
  return std::string_view(texts).substr(records[record].at, records[record].msgid_size);
}

// The views in the entry point into `texts` and the rule belongs to `rules`, so an entry holds
// only until the catalogue next changes.
PoCatalog::Entry PoCatalog::entryOf(std::uint32_t record) const {
  const Record& found = records[record];
  const std::string_view all = std::string_view(texts).substr(found.at, storedSize(found));
  Entry entry;
  entry.msgid = all.substr(0, found.msgid_size);
  const std::string_view tail = all.substr(found.msgid_size, found.tail_size);
  // Empty at first for an entry with forms, whose stored bytes end with the tail; the first form
  // takes its place below.
  entry.msgstr = all.substr(std::size_t{found.msgid_size} + found.tail_size, found.msgstr_size);
  if (!tail.empty()) {
    std::uint32_t head[2];
    std::memcpy(head, tail.data(), sizeof head);
    entry.rule = rules[head[0]].get();
    entry.msgid_plural = tail.substr(kTailHead, head[1]);
    entry.msgstr_plural = tail.substr(kTailHead + head[1]);
    if (!entry.msgstr_plural.empty()) entry.msgstr = entry.msgstr_plural.substr(0, found.msgstr_size);
  }
  return entry;
}

std::optional<PoCatalog::Entry> PoCatalog::find(std::string_view msgid) const {
  const std::uint32_t record = recordOf(msgid);
  if (record == 0) return std::nullopt;
  return entryOf(record - 1);
}

// Entries come in record order, so one that was replaced stands where its newest version was
// added.
std::vector<PoCatalog::Entry> PoCatalog::getEntries() const {
  std::vector<Entry> all;
  all.reserve(live);
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].msgid_size != 0) all.push_back(entryOf(static_cast<std::uint32_t>(i)));
  return all;
}

void PoCatalog::put(std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural) {
  // Counts the tail head even for an entry without plural, a bound that is at most eight bytes too
  // high.
  if (texts.size() + msgid.size() + msgstr.size() + kTailHead + msgid_plural.size() > kMostCatalogueText) {
    compact();
    if (texts.size() + msgid.size() + msgstr.size() + kTailHead + msgid_plural.size() > kMostCatalogueText)
      throw std::length_error("the translation catalogue would hold more than " +
                              std::to_string(kMostCatalogueText) + " bytes of text");
  }
  const std::size_t first = records.size();
  const std::size_t text_end = texts.size();
  try {
    append(msgid, msgstr, msgid_plural, {}, 0);
    indexFrom(first);
  } catch (...) {
    // Undoes a failed append or index allocation, so that no record remains that the index does
    // not know.
    records.resize(first);
    texts.resize(text_end);
    throw;
  }
  dropReplaced();
}

// Adds the entries that `each_entry` hands to its visitor. It must deliver the same entries as in
// the run that filled `batch`, and the texts behind its views must live until this returns. A
// refusal for size answers false; a malformed rule that is needed throws.
template <typename EachEntry>
bool PoCatalog::addAll(const Batch& batch, const std::optional<std::string>& plural_forms,
                       const EachEntry& each_entry, std::string* why) {
  std::shared_ptr<const PluralRule> rule;
  if (plural_forms) {
    try {
      rule = std::make_shared<const PluralRule>(PluralRule::parse(*plural_forms));
    } catch (const std::invalid_argument& error) {
      // A template's placeholder ("nplurals=INTEGER; plural=EXPRESSION;") is harmless:
      // the rule matters only where there are plural forms to choose from.
      if (batch.has_forms)
        throw std::invalid_argument("Invalid Plural-Forms in the translation catalogue: \"" + shortened(*plural_forms) +
                                    "\": " + error.what());
    }
  }
  if (!makeRoom(batch, why)) return false;
  // Copied before anything changes, so that taking it over at the end is a mere swap that cannot
  // fail.
  std::string rule_text = plural_forms ? *plural_forms : pluralForms;
  const std::size_t first = records.size();
  const std::size_t text_end = texts.size();
  const std::size_t rule_count = rules.size();
  try {
    std::uint32_t rule_index = 0;
    if (rule != nullptr && batch.has_plurals) {
      // Entries keep the rule of the catalogue they came from, so catalogues with different rules
      // can be loaded one after the other. Without a usable rule the index stays 0.
      rules.push_back(std::move(rule));
      rule_index = static_cast<std::uint32_t>(rules.size() - 1);
    }
    each_entry([&](std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural,
                   const std::vector<std::string_view>& forms) {
      append(msgid, msgstr, msgid_plural, forms, rule_index);
    });
    indexFrom(first);
  } catch (...) {
    records.resize(first);
    texts.resize(text_end);
    rules.resize(rule_count);
    throw;
  }
  pluralForms.swap(rule_text);
  dropReplaced();
  return true;
}

bool PoCatalog::loadPOtext(std::string text, std::string* why) {
  // The four magic bytes decide. This comes before the newline step, which would change bytes in a
  // binary image.
  if (has_mo_magic(text)) return parseMO(text, why);
  drop_byte_order_mark(text);
  normalizeNewlines(text);
  return parsePO(text, why);
}

bool PoCatalog::loadPOfile(const std::string& path, std::string* why) {
  // The system ends a path at its first zero byte and would open some other file.
  if (path.find('\0') != std::string::npos) return refused(why, "the path holds a zero byte");
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return refused(why, "it is a folder");
  // Reset so that a failure to open does not report the error of an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused(why, errno != 0 ? std::strerror(errno) : "it cannot be opened");
  std::string content;
  // The size just reserves memory, capped at the limit; read_bounded() decides how much is really
  // accepted.
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error)
    content.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxTextBytes)));
  if (!read_bounded(in, kMaxTextBytes, content, why)) return false;
  const std::string extension = extension_of(path);
  // A known extension settles the format: a ".mo" file without the magic number is refused and not
  // tried as PO text. Other names are judged by their content.
  if (extension == ".mo") return parseMO(content, why);
  if (extension == ".po" || extension == ".pot") {
    drop_byte_order_mark(content);
    normalizeNewlines(content);
    return parsePO(content, why);
  }
  return loadPOtext(std::move(content), why);
}

bool PoCatalog::parseMO(std::string_view image, std::string* why) {
  if (!has_mo_magic(image)) return refused(why, "not an MO image: it does not begin with the MO magic number");
  const bool swapped = read_u32_le(image, 0) == kMoMagicSwapped;
  if (image.size() < kMoHeaderSize)
    return refused(why, "MO image cut short: " + std::to_string(image.size()) + " bytes, fewer than its header's 28");
  // Does no range check of its own: the header size, the table check and the loop over the records
  // each vouch for the places read after them.
  const auto number = [&](std::size_t at) {
    const std::uint32_t value = read_u32_le(image, at);
    return swapped ? swap_u32(value) : value;
  };
  // In 64 bits the sums and products below cannot wrap, whatever 32-bit values the image holds.
  const std::uint64_t size = image.size();
  const std::uint64_t count = number(8);
  const std::uint64_t sources = number(12);
  const std::uint64_t translations = number(16);
  if (count > kMoMostStrings)
    return refused(why, "MO image with " + std::to_string(count) + " strings, more than " +
                            std::to_string(kMoMostStrings));
  for (const auto& [table, name] : {std::pair{sources, "original"}, std::pair{translations, "translated"}})
    if (table > size || size - table < 8 * count)
      return refused(why, std::string("MO table of ") + name + " strings (" + std::to_string(count) +
                              " records at offset " + std::to_string(table) + ") does not fit in the image of " +
                              std::to_string(size) + " bytes");
  // A string record: length, then offset (checked below to lie within the image).
  const auto string_at = [&](std::uint64_t record) -> std::string_view {
    const std::uint64_t length = number(static_cast<std::size_t>(record));
    const std::uint64_t offset = number(static_cast<std::size_t>(record + 4));
    return image.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  };
  // Every string must lie within the image: one that runs past its end belongs to an
  // image cut short, whose translations would be lost without a word. The tables and
  // strings of a well-formed image lie apart; records that share their bytes (tables
  // over each other, strings over each other) would make the catalogue many times
  // larger than its file.
  std::uint64_t text_bytes = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    for (const auto& [table, name] : {std::pair{sources, "original"}, std::pair{translations, "translated"}}) {
      const std::uint64_t length = number(static_cast<std::size_t>(table + 8 * i));
      const std::uint64_t offset = number(static_cast<std::size_t>(table + 8 * i + 4));
      if (offset > size || length > size - offset)
        return refused(why, std::string("MO image cut short: ") + name + " string " + std::to_string(i + 1) + " of " +
                                std::to_string(count) + " (" + std::to_string(length) + " bytes at offset " +
                                std::to_string(offset) + ") runs past the end of the image of " +
                                std::to_string(size) + " bytes");
      text_bytes += length;
    }
  }
  // Each string has two records of 8 bytes, one in either table, hence 16 bytes.
  if (text_bytes + 16 * count > size)
    return refused(why, "MO records point at " + std::to_string(text_bytes) + " bytes of text and take " +
                            std::to_string(16 * count) + " bytes of tables, more than the " + std::to_string(size) +
                            " bytes of the image (records share their bytes)");
  std::optional<std::string> plural_forms;
  std::vector<std::string_view> forms;
  // Walks the records without changing them, so it can run twice: once to count and once, inside
  // addAll(), to store. Its views point into `image`.
  const auto each_entry = [&](const auto& visit) {
    for (std::uint64_t i = 0; i < count; ++i) {
      std::string_view source = string_at(sources + 8 * i);
      if (source.empty()) {  // the header record
        // The first run fills this in before addAll() receives it; the first header record with
        // the field wins.
        if (!plural_forms) plural_forms = plural_forms_field(string_at(translations + 8 * i));
        continue;
      }
      if (const std::size_t eot = source.find(kContextSeparator); eot != std::string_view::npos)
        source.remove_prefix(eot + 1);
      const std::size_t nul = source.find('\0');
      const std::string_view msgid = source.substr(0, nul);
      if (msgid.empty()) continue;  // a context without a msgid is no entry
      const std::string_view translation = string_at(translations + 8 * i);
      const std::string_view msgstr = translation.substr(0, translation.find('\0'));
      forms.clear();
      if (nul == std::string_view::npos) {
        visit(msgid, msgstr, std::string_view(), forms);
        continue;
      }
      // "singular NUL plural", forms separated by NUL
      const std::string_view plural = source.substr(nul + 1);
      // Yields at least one form, so here the msgstr is the first form.
      split_forms(translation, forms);
      visit(msgid, msgstr, plural.substr(0, plural.find('\0')), forms);
    }
  };
  Batch batch;
  each_entry([&](std::string_view id, std::string_view translation, std::string_view plural,
                 const std::vector<std::string_view>& parts) { batch.count(id, translation, plural, parts); });
  return addAll(batch, plural_forms, each_entry, why);
}

bool PoCatalog::parsePO(std::string_view text, std::string* why) {
  std::optional<std::string> plural_forms;
  // The pending entry's fields, kept with their room for the second pass.
  std::string msgid;
  std::string msgid_plural;
  std::string msgstr;
  std::vector<std::string> forms;  // the pending msgstr[n] forms, in index order
  std::vector<std::string_view> shown_forms;
  // The line of the quoted string that the text ends inside (0: none): its last line
  // with content is a line of a field whose quoted string is not closed.
  std::size_t open_at_end = 0;
  // A line-by-line state machine that hands each finished entry to `visit`. It runs twice over the
  // same text, so it sets its state afresh at the start, and the commit at the end leaves the
  // fields empty for the next run.
  const auto each_entry = [&](const auto& visit) {
    // The field that continuation lines ("…") extend; kForm is msgstr[form].
    enum class Field { kNone, kMsgid, kMsgidPlural, kMsgstr, kForm };
    Field field = Field::kNone;
    std::size_t form = 0;
    std::size_t form_count = 0;  // forms in use of `forms`
    // Ends the pending entry. With nothing pending it does nothing, so it may run at every empty
    // line and every "msgid". An entry with an empty msgid is the header, which is searched for
    // the rule and not stored.
    const auto commit = [&] {
      shown_forms.clear();
      if (msgid.empty()) {
        if (!plural_forms && !msgstr.empty()) plural_forms = plural_forms_field(msgstr);
      } else if (!msgid_plural.empty() && form_count != 0) {  // forms without a msgid_plural are never shown
        for (std::size_t i = 0; i < form_count; ++i) shown_forms.emplace_back(forms[i]);
        visit(msgid, forms[0], msgid_plural, shown_forms);
      } else {
        visit(msgid, msgstr, msgid_plural, shown_forms);
      }
      msgid.clear();
      msgid_plural.clear();
      msgstr.clear();
      // Resets just the count: the strings in `forms` keep their memory for the next entry.
      form_count = 0;
    };
    const auto field_text = [&](Field which) -> std::string* {
      switch (which) {
        case Field::kMsgid: return &msgid;
        case Field::kMsgidPlural: return &msgid_plural;
        case Field::kMsgstr: return &msgstr;
        case Field::kForm: return &forms[form];
        case Field::kNone: break;
      }
      return nullptr;
    };
    std::size_t start = 0;
    std::size_t line_number = 0;
    open_at_end = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      const bool last = end == text.size();
      start = end + 1;
      ++line_number;
      if (line.empty()) {
        // The text ended with a newline, or is empty; the commit after the loop handles the last
        // entry.
        if (last) break;
        commit();
        field = Field::kNone;
        continue;
      }
      const std::size_t first = line.find_first_not_of(kLeadingBlanks);
      if (first == std::string_view::npos) continue;  // blanks only: no entry ends here
      // A further line with content shows that the text does not end inside the earlier string.
      open_at_end = 0;
      // Tested before leading blanks are removed, so just a "#" in the first column makes a
      // comment. This also skips obsolete entries, which start with "#~".
      if (line.front() == '#') continue;
      line.remove_prefix(first);
      std::size_t value = 0;  // where the quoted value of a keyword line begins
      if (starts_with(line, "msgid ")) {
        // A new "msgid" ends the entry before it even when no empty line separates them.
        commit();
        field = Field::kMsgid;
        value = 6;
      } else if (starts_with(line, "msgid_plural ")) {
        field = Field::kMsgidPlural;
        value = 13;
      } else if (starts_with(line, "msgstr ")) {
        field = Field::kMsgstr;
        value = 7;
      } else if (const std::optional<std::size_t> index = form_index(line)) {
        // Forms come in index order, as gettext's tools require; a form that skips ahead,
        // or one past the kMostForms an entry may have, is ignored with its continuation
        // lines, so a line costs no more than one form.
        field = Field::kNone;
        // After msgstr[0], form_count is 1, so msgstr[2] is ignored while a repeated msgstr[0]
        // sets its form again.
        if (*index > form_count || *index >= kMostForms) continue;
        form = *index;
        if (form == form_count) {
          // A string left from an earlier entry is reused; the clear() below empties it.
          if (form_count == forms.size()) forms.emplace_back();
          ++form_count;
        }
        field = Field::kForm;
        value = line.find(']') + 1;
      } else if (line.front() == '"') {
        if (std::string* const extended = field_text(field)) {
          append_quoted(*extended, line);
          if (!quote_closed(line)) open_at_end = line_number;
        }
        continue;
      } else {
        // Other lines are passed over, "msgctxt" among them, so contexts are dropped here as in
        // parseMO().
        continue;
      }
      // Never null: each branch that reaches this line has just set a field other than kNone.
      std::string& set = *field_text(field);
      set.clear();
      append_quoted(set, line.substr(value));
      if (!quote_closed(line.substr(value))) open_at_end = line_number;
    }
    // The last entry need not be followed by an empty line.
    commit();
  };
  // Counted first, so that the catalogue takes exactly the room its entries need.
  Batch batch;
  each_entry([&](std::string_view id, std::string_view translation, std::string_view plural,
                 const std::vector<std::string_view>& parts) { batch.count(id, translation, plural, parts); });
  // Text cut inside its last string would lose that entry, or keep half of it.
  if (open_at_end != 0)
    return refused(why, "PO text cut short: it ends inside the quoted string of line " + std::to_string(open_at_end));
  return addAll(batch, plural_forms, each_entry, why);
}

// Turns CR LF and lone CR into LF: "a CR LF b CR c" becomes "a LF b LF c".
void PoCatalog::normalizeNewlines(std::string& text) {
  std::size_t from = text.find('\r');
  if (from == std::string::npos) return;
  // In place: the text only shrinks, so a large catalogue is not held twice.
  std::size_t to = from;
  // `to` never overtakes `from`, as each step writes one byte and reads one or two.
  for (; from < text.size(); ++from) {
    if (text[from] != '\r') {
      text[to++] = text[from];
      continue;
    }
    text[to++] = '\n';
    if (from + 1 < text.size() && text[from + 1] == '\n') ++from;
  }
  text.resize(to);
}

std::string PoCatalog::escapePoString(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 11 / 10 + 4);
  // These five characters are the ones that unescaped() turns back when the text is read again;
  // other bytes, UTF-8 among them, pass unchanged.
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PoCatalog::unescapeC(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out += unescaped(text[++i]);
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string PoCatalog::parsePoQuoted(std::string text) {
  std::string content;
  append_quoted(content, text);
  return content;
}

// Writes the header and then the live entries sorted by the bytes of their msgid. Msgids are
// distinct, so the order does not depend on how the entries were loaded.
std::string PoCatalog::getPO() const {
  std::vector<std::uint32_t> sorted;  // record indices: 4 bytes an entry
  sorted.reserve(live);
  std::size_t room = kHeader.size() + 64;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].msgid_size == 0) continue;
    sorted.push_back(static_cast<std::uint32_t>(i));
    room += std::size_t{records[i].msgid_size} + records[i].msgstr_size + 20;
  }
  std::sort(sorted.begin(), sorted.end(),
            [this](std::uint32_t a, std::uint32_t b) { return msgidOf(a) < msgidOf(b); });
  std::string out;
  out.reserve(room);
  out += kHeader;
  if (!targetLanguage.empty()) {
    out += "\"Language: ";
    out += escapePoString(targetLanguage);
    out += "\\n\"\n";
  }
  if (!pluralForms.empty()) {
    // One rule text for the whole catalogue: the one from the latest load that had the field, even
    // if its entries use several rules.
    out += "\"Plural-Forms: ";
    out += escapePoString(pluralForms);
    out += "\\n\"\n";
  }
  out += '\n';
  for (const std::uint32_t record : sorted) {
    const Entry entry = entryOf(record);
    out += "msgid \"";
    out += escapePoString(entry.msgid);
    if (entry.msgid_plural.empty()) {
      out += "\"\nmsgstr \"";
      out += escapePoString(entry.msgstr);
      out += "\"\n\n";
      continue;
    }
    out += "\"\nmsgid_plural \"";
    out += escapePoString(entry.msgid_plural);
    out += "\"\n";
    // A template's entry has no forms yet: two empty ones, as gettext's tools write.
    std::size_t index = 0;
    for (std::size_t start = 0, end; (end = entry.msgstr_plural.find('\0', start)) != std::string_view::npos;
         start = end + 1, ++index) {
      out += "msgstr[" + std::to_string(index) + "] \"";
      out += escapePoString(entry.msgstr_plural.substr(start, end - start));
      out += "\"\n";
    }
    // Also completes an entry with a single form, which gets an empty msgstr[1].
    for (; index < 2; ++index) out += "msgstr[" + std::to_string(index) + "] \"\"\n";
    out += '\n';
  }
  return out;
}

bool PoCatalog::savePOfile(const std::string& path) const {
  if (path.find('\0') != std::string::npos) return false;  // the system would write a cut path
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string text = getPO();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Forces buffered bytes out, so that a full disk shows in the stream state returned below.
  out.flush();
  return static_cast<bool>(out);
}

// An entry without a translation counts as unknown: the msgid itself is answered.
std::string PoCatalog::translate(const std::string& msgid) const {
  const std::optional<Entry> entry = find(msgid);
  return entry && !entry->msgstr.empty() ? std::string(entry->msgstr) : msgid;
}

// Answers nullopt when the entry is unknown, has no plural, or its rule yields no form or an empty
// one, and leaves the fallback to the caller.
std::optional<std::string> PoCatalog::translatePlural(const std::string& singular, std::int64_t count) const {
  const std::optional<Entry> entry = find(singular);
  if (!entry || entry->msgid_plural.empty()) return std::nullopt;
  // The rule of catalogues without one, built once.
  static const PluralRule kGermanic = PluralRule::germanic();
  // Uses the rule of the catalogue the entry came from, not the text in `pluralForms`.
  const std::optional<std::size_t> form = (entry->rule != nullptr ? *entry->rule : kGermanic).form_for(count);
  if (!form || entry->form(*form).empty()) return std::nullopt;
  return std::string(entry->form(*form));
}

// A text of several lines is not looked up as a whole: each line is translated by itself and keeps
// its wording when it has no translation. The first line ending found is used for all of them.
std::string PoCatalog::translatePreserveLines(const std::string& text) const {
  if (text.find_first_of("\r\n") == std::string::npos) return translate(text);
  std::string eol;
  detectLineEnding(text, eol);
  std::vector<std::string> lines = splitKeepBlanks(text);
  for (std::string& line : lines) {
    if (line.empty()) continue;
    const std::optional<Entry> entry = find(line);
    if (entry && !entry->msgstr.empty()) line = std::string(entry->msgstr);
  }
  return joinWithEOL(lines, eol);
}

void PoCatalog::addMsgid(const std::string& msgid) {
  // An entry that exists is left alone, so extracting again does not lose its translation.
  if (msgid.empty() || recordOf(msgid) != 0) return;
  put(msgid, {}, {});
}

void PoCatalog::add_plural_msgid(const std::string& msgid, const std::string& msgid_plural) {
  if (msgid.empty()) return;
  const std::optional<Entry> entry = find(msgid);
  // An entry with neither translation nor plural is replaced by one with the plural; any other
  // stays.
  if (entry && (!entry->msgstr.empty() || !entry->msgid_plural.empty())) return;
  put(msgid, {}, msgid_plural);
}

void PoCatalog::clean() {
  // Swapping with an empty object gives the memory back, where clear() would keep the capacity.
  std::string().swap(texts);
  std::vector<Record>().swap(records);
  std::vector<std::uint32_t>().swap(slots);
  // Slot 0 must exist, as entries without a rule refer to it.
  rules = {nullptr};
  live = 0;
  replacedBytes = 0;
  baseLanguage.clear();
  targetLanguage.clear();
  pluralForms.clear();
}

bool PoCatalog::extractWithRegex(const std::string& text, const boost::regex& expression) {
  bool matched = false;
  for (auto it = boost::sregex_iterator(text.begin(), text.end(), expression); it != boost::sregex_iterator(); ++it) {
    matched = true;
    const boost::smatch& match = *it;
    // The first capture group holds the text to translate; a match without one passes on an empty
    // string.
    const std::string found = match.size() > 1 && match[1].matched ? unescapeC(match[1].str()) : std::string();
    if (linewiseExtraction && found.find_first_of("\r\n") != std::string::npos) {
      for (const std::string& line : splitKeepBlanks(found)) addIfMissing(line);
    } else {
      addIfMissing(found);
    }
  }
  return matched;
}

bool PoCatalog::parseText(const std::string& source) {
  std::string text;
  text.reserve(source.size());
  std::copy_if(source.begin(), source.end(), std::back_inserter(text), [](char c) { return c != '\r'; });
  std::string first;
  std::string second;
  std::size_t at = 0;
  // Looks for `_("text")` and `_n("one"; "many"; …)`, where a comma may also separate the
  // arguments. Of a plural call, both literals are added as msgids of their own.
  while ((at = text.find('_', at)) != std::string::npos) {
    const std::size_t underscore = at;
    at = underscore + 1;  // where the scan goes on when this is no call
    std::size_t i = underscore + 1;
    const bool plural = i < text.size() && text[i] == 'n';
    if (plural) ++i;
    if (i >= text.size() || text[i] != '(') continue;
    i = skip_blanks(text, i + 1);
    // A call whose first argument is not a closed literal is skipped, and the scan goes on right
    // after its underscore.
    if (i >= text.size() || text[i] != '"' || !read_literal(text, i, first, i)) continue;
    if (plural) {
      i = skip_blanks(text, i);
      if (i >= text.size() || (text[i] != ';' && text[i] != ',')) continue;
      i = skip_blanks(text, i + 1);
      if (i >= text.size() || text[i] != '"' || !read_literal(text, i, second, i)) continue;
    }
    // Continues behind the whole call, so calls nested in its arguments are not looked at.
    at = past_closing_parenthesis(text, i);
    addIfMissing(first);
    if (plural) addIfMissing(second);
  }
  return true;
}

void PoCatalog::detectLineEnding(std::string_view text, std::string& eol) {
  const std::size_t at = text.find_first_of("\r\n");
  const bool cr = at != std::string_view::npos && text[at] == '\r';
  // The first line break decides: CR LF gives both, a lone CR just CR. A text without a break
  // gives LF.
  const bool lf = !cr || (at + 1 < text.size() && text[at + 1] == '\n');
  eol.clear();
  if (cr) eol.push_back('\r');
  if (lf) eol.push_back('\n');
}

std::vector<std::string> PoCatalog::splitKeepBlanks(std::string_view text) {
  // An empty text has no lines, and not a single empty one.
  if (text.empty()) return {};
  std::string normalized(text);
  normalizeNewlines(normalized);
  return explode(normalized, "\n");
}

std::string PoCatalog::joinWithEOL(const std::vector<std::string>& lines, std::string_view eol) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) out += eol;
    out += lines[i];
  }
  return out;
}

}  // namespace zyl
