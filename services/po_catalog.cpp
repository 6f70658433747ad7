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

#include "core/text_limit.h"
#include "library/text_functions.h"

namespace zyl {

namespace {

constexpr std::uint32_t kMoMagic = 0x950412DE;
constexpr std::uint32_t kMoMagicSwapped = 0xDE120495;
constexpr std::uint32_t kMoMostStrings = 0x10000000;
constexpr std::size_t kMoHeaderSize = 28;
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
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skip_blanks(const std::string& text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// A literal opened by the double quote at `at`: its unescaped content in `literal` and
// the position after the closing quote in `end`; false when it is never closed.
bool read_literal(const std::string& text, std::size_t at, std::string& literal, std::size_t& end) {
  literal.clear();
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      end = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) return false;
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

constexpr std::size_t kMostForms = 100;

// The plural forms of an MO translation (its NUL-separated parts, at most kMostForms)
// as an entry keeps them: each ended by a NUL.
std::string forms_of(std::string_view translation) {
  std::size_t end = 0;
  for (std::size_t forms = 1; end < translation.size(); ++end)
    if (translation[end] == '\0' && ++forms > kMostForms) break;
  std::string forms(translation.substr(0, end));
  forms += '\0';
  return forms;
}

// The forms of a PO entry as an entry keeps them: each ended by a NUL. (A PO string
// holds no NUL: unescaping gives none.)
std::string joined_forms(const std::vector<std::string>& forms) {
  std::string joined;
  for (const std::string& form : forms) {
    joined += form;
    joined += '\0';
  }
  return joined;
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
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (content.size() > limit)
      return refused(why, "it holds more than the " + std::to_string(limit) + " bytes a catalogue may have");
  }
  if (in.bad()) return refused(why, "it cannot be read");
  return true;
}

// The index of a "msgstr[N] …" line; nullopt for any other line and for N of
// kMostForms or more (such a line is ignored like other lines not understood).
std::optional<std::size_t> form_index(std::string_view line) {
  if (!starts_with(line, "msgstr[")) return std::nullopt;
  std::size_t index = 0;
  std::size_t at = 7;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    index = index * 10 + static_cast<std::size_t>(line[at] - '0');
    if (index >= kMostForms) return std::nullopt;
  }
  if (at == 7 || at >= line.size() || line[at] != ']') return std::nullopt;
  return index;
}

// A text for a message, cut after 200 bytes.
std::string shortened(std::string_view text) {
  return text.size() <= 200 ? std::string(text) : std::string(text.substr(0, 200)) + "...";
}

}  // namespace

std::size_t PoCatalog::Entry::form_count() const {
  return static_cast<std::size_t>(std::count(msgstr_plural.begin(), msgstr_plural.end(), '\0'));
}

std::string_view PoCatalog::Entry::form(std::size_t index) const {
  std::size_t start = 0;
  for (; index > 0; --index) {
    const std::size_t nul = msgstr_plural.find('\0', start);
    if (nul == std::string::npos) return {};
    start = nul + 1;
  }
  const std::size_t end = msgstr_plural.find('\0', start);
  if (end == std::string::npos) return {};
  return std::string_view(msgstr_plural).substr(start, end - start);
}

void PoCatalog::put(std::string msgid, std::string msgstr) {
  Entry& entry = entries[msgid];
  entry.msgid = std::move(msgid);
  entry.msgstr = std::move(msgstr);
}

const PoCatalog::Entry* PoCatalog::find(const std::string& msgid) const {
  const auto it = entries.find(msgid);
  return it == entries.end() ? nullptr : &it->second;
}

bool PoCatalog::loadPOtext(std::string text, std::string* why) {
  if (has_mo_magic(text)) return parseMO(text, why);
  drop_byte_order_mark(text);
  normalizeNewlines(text);
  return parsePO(text);
}

bool PoCatalog::loadPOfile(const std::string& path, std::string* why) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return refused(why, "it is a folder");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused(why, errno != 0 ? std::strerror(errno) : "it cannot be opened");
  std::string content;
  if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error)
    content.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxTextBytes)));
  if (!read_bounded(in, kMaxTextBytes, content, why)) return false;
  const std::string extension = extension_of(path);
  if (extension == ".mo") return parseMO(content, why);
  if (extension == ".po" || extension == ".pot") {
    drop_byte_order_mark(content);
    normalizeNewlines(content);
    return parsePO(content);
  }
  return loadPOtext(std::move(content), why);
}

bool PoCatalog::parseMO(std::string_view image, std::string* why) {
  if (!has_mo_magic(image)) return refused(why, "not an MO image: it does not begin with the MO magic number");
  const bool swapped = read_u32_le(image, 0) == kMoMagicSwapped;
  if (image.size() < kMoHeaderSize)
    return refused(why, "MO image cut short: " + std::to_string(image.size()) + " bytes, fewer than its header's 28");
  const auto number = [&](std::size_t at) {
    const std::uint32_t value = read_u32_le(image, at);
    return swapped ? swap_u32(value) : value;
  };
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
  // A string record: length, then offset; out of range gives the empty string.
  const auto string_at = [&](std::uint64_t record) -> std::string_view {
    const std::uint64_t length = number(static_cast<std::size_t>(record));
    const std::uint64_t offset = number(static_cast<std::size_t>(record + 4));
    if (offset > size || length > size - offset) return {};
    return image.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  };
  // Records of a well-formed image point at strings of their own; texts shared between
  // records would make the catalogue many times larger than its file.
  std::uint64_t text_bytes = 0;
  for (std::uint64_t i = 0; i < count; ++i)
    text_bytes += string_at(sources + 8 * i).size() + string_at(translations + 8 * i).size();
  if (text_bytes > size)
    return refused(why, "MO records point at " + std::to_string(text_bytes) + " bytes of text, more than the " +
                            std::to_string(size) + " bytes of the image (records share their strings)");
  std::vector<Entry> read;
  std::optional<std::string> plural_forms;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string_view source = string_at(sources + 8 * i);
    if (source.empty()) {  // the header record
      if (!plural_forms) plural_forms = plural_forms_field(string_at(translations + 8 * i));
      continue;
    }
    if (const std::size_t eot = source.find(kContextSeparator); eot != std::string_view::npos)
      source.remove_prefix(eot + 1);
    const std::size_t nul = source.find('\0');
    Entry entry;
    entry.msgid = std::string(source.substr(0, nul));
    if (entry.msgid.empty()) continue;  // a context without a msgid is no entry
    const std::string_view translation = string_at(translations + 8 * i);
    entry.msgstr = std::string(translation.substr(0, translation.find('\0')));
    if (nul != std::string_view::npos) {  // "singular NUL plural", forms separated by NUL
      const std::string_view plural = source.substr(nul + 1);
      entry.msgid_plural = std::string(plural.substr(0, plural.find('\0')));
      entry.msgstr_plural = forms_of(translation);
    }
    read.push_back(std::move(entry));
  }
  putAll(std::move(read), plural_forms);
  return true;
}

bool PoCatalog::parsePO(std::string_view text) {
  // The field that continuation lines ("…") extend; kForm is msgstr[form].
  enum class Field { kNone, kMsgid, kMsgidPlural, kMsgstr, kForm };
  std::vector<Entry> read;
  std::optional<std::string> plural_forms;
  Entry pending;
  std::vector<std::string> forms;  // the pending msgstr[n] forms, in index order
  Field field = Field::kNone;
  std::size_t form = 0;
  const auto commit = [&] {
    if (pending.msgid.empty()) {
      if (!plural_forms && !pending.msgstr.empty()) plural_forms = plural_forms_field(pending.msgstr);
    } else {
      if (!pending.msgid_plural.empty() && !forms.empty()) {  // forms without a msgid_plural are never shown
        pending.msgstr = forms[0];
        pending.msgstr_plural = joined_forms(forms);
      }
      read.push_back(std::move(pending));
    }
    pending = Entry();
    forms.clear();
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const bool last = end == text.size();
    start = end + 1;
    if (line.empty()) {
      if (last) break;
      commit();
      field = Field::kNone;
      continue;
    }
    if (line.front() == '#') continue;
    const std::size_t first = line.find_first_not_of(kLeadingBlanks);
    line.remove_prefix(first == std::string_view::npos ? line.size() : first);
    if (starts_with(line, "msgid ")) {
      commit();
      pending.msgid = parsePoQuoted(std::string(line.substr(6)));
      field = Field::kMsgid;
    } else if (starts_with(line, "msgid_plural ")) {
      pending.msgid_plural = parsePoQuoted(std::string(line.substr(13)));
      field = Field::kMsgidPlural;
    } else if (starts_with(line, "msgstr ")) {
      pending.msgstr = parsePoQuoted(std::string(line.substr(7)));
      field = Field::kMsgstr;
    } else if (const std::optional<std::size_t> index = form_index(line)) {
      // Forms come in index order, as gettext's tools require; a form that skips ahead
      // is ignored with its continuation lines, so a line costs no more than one form.
      field = Field::kNone;
      if (*index > forms.size()) continue;
      form = *index;
      if (form == forms.size()) forms.emplace_back();
      forms[form] = parsePoQuoted(std::string(line.substr(line.find(']') + 1)));
      field = Field::kForm;
    } else if (!line.empty() && line.front() == '"') {
      const std::string piece = parsePoQuoted(std::string(line));
      switch (field) {
        case Field::kMsgid: pending.msgid += piece; break;
        case Field::kMsgidPlural: pending.msgid_plural += piece; break;
        case Field::kMsgstr: pending.msgstr += piece; break;
        case Field::kForm: forms[form] += piece; break;
        case Field::kNone: break;
      }
    }
  }
  commit();
  putAll(std::move(read), plural_forms);
  return true;
}

void PoCatalog::putAll(std::vector<Entry> read, const std::optional<std::string>& plural_forms) {
  std::shared_ptr<const PluralRule> rule;
  if (plural_forms) {
    try {
      rule = std::make_shared<const PluralRule>(PluralRule::parse(*plural_forms));
    } catch (const std::invalid_argument& error) {
      // A template's placeholder ("nplurals=INTEGER; plural=EXPRESSION;") is harmless:
      // the rule matters only where there are plural forms to choose from.
      const bool has_forms = std::any_of(read.begin(), read.end(), [](const Entry& entry) {
        return entry.msgstr_plural.find_first_not_of('\0') != std::string::npos;
      });
      if (has_forms)
        throw std::invalid_argument("Invalid Plural-Forms in the translation catalogue: \"" + shortened(*plural_forms) +
                                    "\": " + error.what());
    }
    pluralForms = *plural_forms;
  }
  for (Entry& entry : read) {
    if (!entry.msgid_plural.empty()) entry.rule = rule;
    std::string key = entry.msgid;
    entries[std::move(key)] = std::move(entry);
  }
}

void PoCatalog::normalizeNewlines(std::string& text) {
  if (text.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  text = std::move(out);
}

std::string PoCatalog::escapePoString(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 11 / 10 + 4);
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
  const std::size_t first = text.find_first_not_of(kLeadingBlanks);
  if (first == std::string::npos || text[first] != '"') return {};
  const std::size_t last = text.find_last_of('"');
  if (last == first) return {};
  return unescapeC(std::string_view(text).substr(first + 1, last - first - 1));
}

std::string PoCatalog::getPO() const {
  std::vector<const Entry*> sorted;
  sorted.reserve(entries.size());
  std::size_t room = kHeader.size() + 64;
  for (const auto& [key, entry] : entries) {
    sorted.push_back(&entry);
    room += entry.msgid.size() + entry.msgstr.size() + 20;
  }
  std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->msgid < b->msgid; });
  std::string out;
  out.reserve(room);
  out += kHeader;
  if (!targetLanguage.empty()) {
    out += "\"Language: ";
    out += escapePoString(targetLanguage);
    out += "\\n\"\n";
  }
  if (!pluralForms.empty()) {
    out += "\"Plural-Forms: ";
    out += escapePoString(pluralForms);
    out += "\\n\"\n";
  }
  out += '\n';
  for (const Entry* entry : sorted) {
    out += "msgid \"";
    out += escapePoString(entry->msgid);
    if (entry->msgid_plural.empty()) {
      out += "\"\nmsgstr \"";
      out += escapePoString(entry->msgstr);
      out += "\"\n\n";
      continue;
    }
    out += "\"\nmsgid_plural \"";
    out += escapePoString(entry->msgid_plural);
    out += "\"\n";
    // A template's entry has no forms yet: two empty ones, as gettext's tools write.
    std::size_t index = 0;
    for (std::size_t start = 0, end; (end = entry->msgstr_plural.find('\0', start)) != std::string::npos;
         start = end + 1, ++index) {
      out += "msgstr[" + std::to_string(index) + "] \"";
      out += escapePoString(std::string_view(entry->msgstr_plural).substr(start, end - start));
      out += "\"\n";
    }
    for (; index < 2; ++index) out += "msgstr[" + std::to_string(index) + "] \"\"\n";
    out += '\n';
  }
  return out;
}

bool PoCatalog::savePOfile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string text = getPO();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  return static_cast<bool>(out);
}

std::string PoCatalog::translate(const std::string& msgid) const {
  const Entry* entry = find(msgid);
  return entry != nullptr && !entry->msgstr.empty() ? entry->msgstr : msgid;
}

std::optional<std::string> PoCatalog::translatePlural(const std::string& singular, std::int64_t count) const {
  const Entry* entry = find(singular);
  if (entry == nullptr || entry->msgid_plural.empty()) return std::nullopt;
  // The rule of catalogues without one, built once.
  static const PluralRule kGermanic = PluralRule::germanic();
  const std::optional<std::size_t> form = (entry->rule != nullptr ? *entry->rule : kGermanic).form_for(count);
  if (!form || entry->form(*form).empty()) return std::nullopt;
  return std::string(entry->form(*form));
}

std::string PoCatalog::translatePreserveLines(const std::string& text) const {
  if (text.find_first_of("\r\n") == std::string::npos) return translate(text);
  std::string eol;
  detectLineEnding(text, eol);
  std::vector<std::string> lines = splitKeepBlanks(text);
  for (std::string& line : lines) {
    if (line.empty()) continue;
    const Entry* entry = find(line);
    if (entry != nullptr && !entry->msgstr.empty()) line = entry->msgstr;
  }
  return joinWithEOL(lines, eol);
}

void PoCatalog::addMsgid(const std::string& msgid) {
  if (msgid.empty() || entries.count(msgid) != 0) return;
  put(msgid, std::string());
}

void PoCatalog::add_plural_msgid(const std::string& msgid, const std::string& msgid_plural) {
  if (msgid.empty()) return;
  const auto [it, added] = entries.try_emplace(msgid);
  Entry& entry = it->second;
  if (!added && (!entry.msgstr.empty() || !entry.msgid_plural.empty())) return;
  entry.msgid = msgid;
  entry.msgid_plural = msgid_plural;
}

void PoCatalog::clean() {
  entries.clear();
  baseLanguage.clear();
  targetLanguage.clear();
  pluralForms.clear();
}

bool PoCatalog::extractWithRegex(const std::string& text, const boost::regex& expression) {
  bool matched = false;
  for (auto it = boost::sregex_iterator(text.begin(), text.end(), expression); it != boost::sregex_iterator(); ++it) {
    matched = true;
    const boost::smatch& match = *it;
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
  while ((at = text.find('_', at)) != std::string::npos) {
    const std::size_t underscore = at;
    at = underscore + 1;  // where the scan goes on when this is no call
    std::size_t i = underscore + 1;
    const bool plural = i < text.size() && text[i] == 'n';
    if (plural) ++i;
    if (i >= text.size() || text[i] != '(') continue;
    i = skip_blanks(text, i + 1);
    if (i >= text.size() || text[i] != '"' || !read_literal(text, i, first, i)) continue;
    if (plural) {
      i = skip_blanks(text, i);
      if (i >= text.size() || (text[i] != ';' && text[i] != ',')) continue;
      i = skip_blanks(text, i + 1);
      if (i >= text.size() || text[i] != '"' || !read_literal(text, i, second, i)) continue;
    }
    at = past_closing_parenthesis(text, i);
    addIfMissing(first);
    if (plural) addIfMissing(second);
  }
  return true;
}

void PoCatalog::detectLineEnding(std::string_view text, std::string& eol) {
  const std::size_t at = text.find_first_of("\r\n");
  const bool cr = at != std::string_view::npos && text[at] == '\r';
  const bool lf = !cr || (at + 1 < text.size() && text[at + 1] == '\n');
  eol.clear();
  if (cr) eol.push_back('\r');
  if (lf) eol.push_back('\n');
}

std::vector<std::string> PoCatalog::splitKeepBlanks(std::string_view text) {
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
