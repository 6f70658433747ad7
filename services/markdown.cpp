// Markdown settings and the converter.
#include "services/markdown.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "services/markdown_html.h"

namespace Markdown {

namespace {

// Ties a settings key to the bit it sets in the flag word handed to the renderer. Reading and
// writing the flags both walk the one table below, so the two directions stay in step.
struct ExtensionKey {
  const char* key;
  unsigned flag;
};

// The converter's extension settings in their fixed order, with their flag values.
constexpr std::array<ExtensionKey, 8> kExtensionKeys = {{
    {"tables", kExtTables},
    {"fenced-code", kExtFencedCode},
    {"footnotes", kExtFootnotes},
    {"autolink", kExtAutolink},
    {"strike", kExtStrikethrough},
    {"underline", kExtUnderline},
    {"quote", kExtHighlight},
    {"superscript", kExtSuperscript},
}};

constexpr int kNestingLevel = 16;
constexpr size_t kBufferUnit = 100;

// The cast matters: std::isspace is undefined for a negative char, which a UTF-8 byte can be where
// char is signed.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// --- exceptions -----------------------------------------------------------------

ConfigurationKeyException::ConfigurationKeyException(const std::string& key)
    : std::invalid_argument("No such key '" + key + "'!") {}

ConfigurationValueException::ConfigurationValueException(const std::string& key,
                                                         const std::string& value)
    : std::invalid_argument("Invalid value '" + value + "' for key '" + key + "'!") {}

// --- Configurable ---------------------------------------------------------------

Configurable::Configurable(Settings settings) : _settings(std::move(settings)) {}

Configurable::~Configurable() = default;

void Configurable::configure(const std::string& key, const std::string& value) { _get(key) = value; }

void Configurable::configure(const std::string& key, const char* value) {
  configure(key, std::string(value));
}

std::string& Configurable::operator[](const std::string& key) { return _get(key); }

const std::string& Configurable::operator[](const std::string& key) const { return _get(key); }

// Replaces the whole map without checking its keys. A key left out here makes later lookups of it
// throw.
void Configurable::settings(const Settings& settings) { _settings = settings; }

const Settings& Configurable::settings() const { return _settings; }

// Every keyed access comes through here or the const twin. Using find instead of the map's own
// operator[] means an unknown key throws and is never inserted.
std::string& Configurable::_get(const std::string& key) {
  const auto found = _settings.find(key);
  if (found == _settings.end()) throw ConfigurationKeyException(key);
  return found->second;
}

const std::string& Configurable::_get(const std::string& key) const {
  const auto found = _settings.find(key);
  if (found == _settings.end()) throw ConfigurationKeyException(key);
  return found->second;
}

// True when the value starts, after blanks and one optional sign, with digits that are not all
// zero: "16" and "-2x" are true, while "0", "", "+" and "true" are false. Digits are only
// inspected, never converted, so a long number cannot overflow.
template <>
bool Configurable::get<bool>(const std::string& key) const {
  const std::string& value = _get(key);
  size_t i = 0;
  while (i < value.size() && is_blank(value[i])) ++i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  bool non_zero = false;
  // Remembers where the digits must begin, so that a lone sign or a word counts as no number.
  const size_t digits = i;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
    non_zero = non_zero || value[i] != '0';
  return i > digits && non_zero;
}

// Gives the first blank-delimited word, so "  a b" yields "a" and an empty or all-blank value
// yields "".
template <>
std::string Configurable::get<std::string>(const std::string& key) const {
  const std::string& value = _get(key);
  size_t begin = 0;
  while (begin < value.size() && is_blank(value[begin])) ++begin;
  size_t end = begin;
  while (end < value.size() && !is_blank(value[end])) ++end;
  return value.substr(begin, end - begin);
}

// --- Markdown -------------------------------------------------------------------

const Settings Markdown::default_settings = {
    {"tables", "1"}, {"fenced-code", "1"}, {"footnotes", "1"}, {"autolink", "1"},
    {"strike", "1"}, {"underline", "1"},   {"quote", "1"},     {"superscript", "1"},
};

Markdown::Markdown(Settings settings)
    : AbstractMarkdown(std::move(settings)),
      _renderer(std::make_unique<HtmlRenderer>(kNestingLevel)) {
  _buffer.reserve(kBufferUnit);
}

// Starts from the defaults because settings(flags) can only overwrite keys that already exist.
Markdown::Markdown(unsigned short flags) : Markdown(default_settings) { settings(flags); }

// The settings are copied, but the renderer is held by a unique_ptr and cannot be, so the copy
// gets its own renderer and an empty buffer.
Markdown::Markdown(const Markdown& other)
    : AbstractMarkdown(other),
      _renderer(std::make_unique<HtmlRenderer>(kNestingLevel)) {
  _buffer.reserve(kBufferUnit);
}

Markdown::Markdown(Markdown&& other) : Markdown(default_settings) { swap(other); }

Markdown& Markdown::operator=(Markdown&& other) noexcept {
  swap(other);
  return *this;
}

Markdown::~Markdown() = default;

void Markdown::swap(Markdown& other) noexcept {
  std::swap(_renderer, other._renderer);
  std::swap(_buffer, other._buffer);
}

void swap(Markdown& first, Markdown& second) noexcept { first.swap(second); }

// Builds the flag word afresh from the text settings, so a change made through configure takes
// effect at the next render. Throws ConfigurationKeyException if an extension key is absent.
unsigned Markdown::_load_extensions() const {
  unsigned flags = 0;
  for (const ExtensionKey& extension : kExtensionKeys)
    if (get<bool>(extension.key)) flags |= extension.flag;
  return flags;
}

// A set bit is stored as the flag's own decimal value rather than "1", and a clear bit as "0";
// get<bool> accepts any non-zero number as on.
void Markdown::settings(unsigned short flags) {
  for (const ExtensionKey& extension : kExtensionKeys)
    configure(extension.key, std::to_string(flags & extension.flag));
}

// The buffer is a member reused between calls, so renders on one object must not overlap. Settings
// are read first, so a missing key throws before the buffer is touched.
std::string Markdown::render(const std::string& text) {
  const unsigned extensions = _load_extensions();
  if (_buffer.capacity() < text.size()) _buffer.reserve(text.size());
  _renderer->render(text, extensions, _buffer);
  // Copied rather than moved out, so that the clear below empties the buffer but typically keeps
  // its capacity for the next call.
  std::string html(_buffer);
  _buffer.clear();
  return html;
}

}  // namespace Markdown
