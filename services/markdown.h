// Markdown to HTML: the settings base every Markdown class derives from, the two
// converter interfaces and the one concrete converter, Markdown::Markdown.
//
// Settings are text keys with text values, fixed when an object is built; asking for
// or changing a key the object does not have raises ConfigurationKeyException. The
// converter reads its extension settings ("tables", "fenced-code", "footnotes",
// "autolink", "strike", "underline", "quote" for ==highlight==, "superscript") on
// every render, so settings changed between renders take effect on the next one.
// Raw HTML in the Markdown passes through unchanged. Not thread-safe: one converter
// per caller (the page builder makes one per page).
#pragma once

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace Markdown {

using Settings = std::unordered_map<std::string, std::string>;

// "No such key '" + key + "'!"
class ConfigurationKeyException : public std::invalid_argument {
 public:
  explicit ConfigurationKeyException(const std::string& key);
};

// "Invalid value '" + value + "' for key '" + key + "'!"
class ConfigurationValueException : public std::invalid_argument {
 public:
  ConfigurationValueException(const std::string& key, const std::string& value);
};

class Configurable {
 public:
  explicit Configurable(Settings settings);
  virtual ~Configurable() = 0;

  // Replaces the value of an existing key; values are not validated here.
  virtual void configure(const std::string& key, const std::string& value);
  virtual void configure(const std::string& key, const char* value);
  virtual std::string& operator[](const std::string& key);
  virtual const std::string& operator[](const std::string& key) const;
  // The whole map, keys included, replaced by a copy of `settings`.
  virtual void settings(const Settings& settings);
  virtual const Settings& settings() const;

  // Stores the decimal form of `value`.
  template <std::integral T>
  void configure(const std::string& key, T value) {
    configure(key, std::to_string(value));
  }

  // bool: the value read as a leading integer (after white space): non-zero is true;
  // a value that does not start with a number is false ("yes" and "true" included).
  // std::string: the first white-space-separated word of the value ("" when none).
  template <class T>
  T get(const std::string& key) const;

 protected:
  Configurable(const Configurable&) = default;
  Configurable& operator=(const Configurable&) = default;

 private:
  std::string& _get(const std::string& key);
  const std::string& _get(const std::string& key) const;

  Settings _settings;
};

template <>
bool Configurable::get<bool>(const std::string& key) const;
template <>
std::string Configurable::get<std::string>(const std::string& key) const;

// A Markdown-to-HTML converter.
class AbstractMarkdown : public Configurable {
 public:
  explicit AbstractMarkdown(Settings settings) : Configurable(std::move(settings)) {}
  using Configurable::settings;

  // The HTML fragment of a Markdown text.
  virtual std::string render(const std::string& text) = 0;
  // Sets the extension settings from a flag word (see Markdown::settings).
  virtual void settings(unsigned short flags) = 0;

 protected:
  AbstractMarkdown(const AbstractMarkdown&) = default;
};

// A math converter: `display` is false for inline math and true for display math.
// Nothing in the system implements it; pages are rendered without math conversion.
class AbstractMath : public Configurable {
 public:
  explicit AbstractMath(Settings settings) : Configurable(std::move(settings)) {}
  virtual std::string render(const std::string& expression, bool display) = 0;
};

class HtmlRenderer;

// The converter. Extension flag values (the settings' flag word): tables 1,
// fenced-code 2, footnotes 4, autolink 8, strike 16, underline 32, quote 64 (the
// ==highlight== extension), superscript 256; all on by default (383).
class Markdown : public AbstractMarkdown {
 public:
  static const Settings default_settings;

  explicit Markdown(Settings settings = default_settings);
  explicit Markdown(unsigned short flags);
  // The copy takes the settings and gets its own renderer and output buffer.
  Markdown(const Markdown& other);
  // Built with default_settings, then renderer and buffer exchanged with `other`.
  Markdown(Markdown&& other);
  // Exchanges renderer and buffer only; the settings stay with each object.
  Markdown& operator=(Markdown&& other) noexcept;
  Markdown& operator=(const Markdown&) = delete;
  ~Markdown() override;

  using AbstractMarkdown::settings;
  std::string render(const std::string& text) override;
  // Each key's value becomes the decimal of `flags` masked with its flag ("1" or "0"
  // for tables, "4" or "0" for footnotes, ...), so the flag word read back is the bits
  // of `flags` that have a key.
  void settings(unsigned short flags) override;
  void swap(Markdown& other) noexcept;

 private:
  // The flag word of the current settings.
  unsigned _load_extensions() const;

  std::unique_ptr<HtmlRenderer> _renderer;
  std::string _buffer;  // output of the running render, reused by every render
};

void swap(Markdown& first, Markdown& second) noexcept;

}  // namespace Markdown
