// An in-memory gettext catalogue: msgid -> msgstr.
//
// Reads PO and POT text and GNU MO images, writes PO text with a fixed header block,
// translates single texts and multi-line texts, and collects msgids from source text
// (`_("…")` and `_n("…"; "…"; n)` calls). Texts are UTF-8 byte strings and are never
// validated or converted.
//
// The reader keeps what translation needs: comments and contexts (msgctxt and the
// context part of an MO key) are dropped; a plural entry keeps its msgid_plural and its
// msgstr[n] forms (msgstr is its first form), and the "Plural-Forms" rule of the
// catalogue it came from chooses among them ("n != 1" when the header has none). The
// header entry (empty msgid) is not stored. Loading adds to or overwrites entries and
// never removes any; a load that fails adds nothing and gives its reason.
//
// A loaded catalogue holds memory in proportion to its file: every text it keeps is
// text of the file, kept at most twice (a plural entry's msgstr is also its first
// form), plus a fixed cost per entry. So an MO image whose records point at more text
// than the image holds (records sharing their strings) is refused, a PO "msgstr[N]"
// line counts only as the form that comes next, and a catalogue file may have at most
// kMaxTextBytes.
//
// The catalogue has no lock: the translation service (services/translations.h) owns
// the shared instance and serialises every use of it.
#pragma once

#include <boost/regex_fwd.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/plural_forms.h"

namespace zyl {

class PoCatalog {
 public:
  struct Entry {
    std::string msgid;   // always the entry's key
    std::string msgstr;  // empty: not translated
    // Plural entries only: the source plural; the forms in index order, each ended by
    // a NUL as in an MO image, so that a form costs no more than its text (an empty
    // form is not translated); and the rule of their catalogue (null: n != 1).
    std::string msgid_plural;
    std::string msgstr_plural;
    std::shared_ptr<const PluralRule> rule;

    std::size_t form_count() const;
    // Form `index`; empty past the last.
    std::string_view form(std::size_t index) const;
  };

  // MO image (by its magic) or PO text; entries are added. PO text is rejected only for
  // a malformed "Plural-Forms" rule when the catalogue has translated plural forms:
  // std::invalid_argument "Invalid Plural-Forms in the translation catalogue: " + the
  // rule and the reason; nothing is added then (a template's placeholder rule loads).
  // An MO image that cannot be loaded answers false, with the reason in `why`.
  bool loadPOtext(std::string text, std::string* why = nullptr);
  // Reads the whole file and loads it by its extension: ".mo" as MO only, ".po" and
  // ".pot" as PO, anything else through loadPOtext. False, with the reason in `why`,
  // when it cannot be opened or read, is larger than kMaxTextBytes, or is an MO image
  // that cannot be loaded.
  bool loadPOfile(const std::string& path, std::string* why = nullptr);
  // Adds the entries of a GNU MO image of either byte order; false (and nothing added,
  // the reason in `why`) for a bad magic, sizes that do not fit the image, or records
  // whose texts add up to more than the image. Throws as loadPOtext.
  bool parseMO(std::string_view image, std::string* why = nullptr);
  // Adds the entries of PO or POT text with LF line ends; true unless it throws as
  // loadPOtext.
  bool parsePO(std::string_view text);

  // The header block (with the "Plural-Forms" field last read, as read) followed by
  // every entry, sorted by msgid byte order; plural entries with their msgid_plural and
  // msgstr[n] lines.
  std::string getPO() const;
  // Writes getPO() to the file, truncating it; false when it cannot be written.
  bool savePOfile(const std::string& path) const;

  // The entry's msgstr when present and not empty, else the msgid itself.
  std::string translate(const std::string& msgid) const;
  // The plural form for `count` of the entry whose msgid is `singular`, chosen by its
  // catalogue's rule; nullopt when there is no plural entry or that form is empty or
  // out of the rule's range (the caller then shows the source text).
  std::optional<std::string> translatePlural(const std::string& singular, std::int64_t count) const;
  // Translates line by line, keeping empty lines and the text's line-end style.
  std::string translatePreserveLines(const std::string& text) const;

  // Adds the msgid with an empty msgstr unless it is empty or present.
  void addMsgid(const std::string& msgid);
  // Adds a plural entry (msgid_plural, no forms yet) unless the msgid is empty or
  // present; an untranslated singular entry of the msgid takes the plural.
  void add_plural_msgid(const std::string& msgid, const std::string& msgid_plural);
  void addIfMissing(const std::string& msgid) { addMsgid(msgid); }

  // Removes every entry, both languages and the plural rule text; linewise extraction
  // keeps its value.
  void clean();
  void setBaseLanguage(std::string language) { baseLanguage = std::move(language); }
  void setTargetLanguage(std::string language) { targetLanguage = std::move(language); }
  void setLinewiseExtraction(bool on) { linewiseExtraction = on; }
  const std::string& getBaseLanguage() const { return baseLanguage; }
  const std::string& getTargetLanguage() const { return targetLanguage; }

  // Adds capture group 1 of every match (unescaped; split into lines when linewise
  // extraction is on); true when there was at least one match.
  bool extractWithRegex(const std::string& text, const boost::regex& expression);
  // Adds the string literals of every `_(…)` and `_n(…)` call; always true.
  bool parseText(const std::string& text);

  // Read access for callers and tests.
  const std::unordered_map<std::string, Entry>& getEntries() const { return entries; }
  std::size_t size() const { return entries.size(); }
  // The entry for msgid, or null.
  const Entry* find(const std::string& msgid) const;

  // Turns CR LF and lone CR into LF, in place.
  static void normalizeNewlines(std::string& text);
  // PO escaping for writing: TAB, LF, CR, double quote and backslash.
  static std::string escapePoString(std::string_view text);
  // Backslash unescaping: n r t " ' \ are translated, any other escaped byte is kept
  // without its backslash, a final lone backslash stays.
  static std::string unescapeC(std::string_view text);
  static std::string unescapePo(std::string_view text) { return unescapeC(text); }
  // Content of a quoted PO string (between the first and the last double quote), unescaped.
  static std::string parsePoQuoted(std::string text);
  // The text's first line break: "\r\n", "\r" or "\n" (also when there is none).
  static void detectLineEnding(std::string_view text, std::string& eol);
  // Lines of the text, empty ones kept; a final line break adds an empty last line.
  static std::vector<std::string> splitKeepBlanks(std::string_view text);
  static std::string joinWithEOL(const std::vector<std::string>& lines, std::string_view eol);

 private:
  void put(std::string msgid, std::string msgstr);
  // Adds the entries read from one catalogue, with the rule of its header.
  void putAll(std::vector<Entry> read, const std::optional<std::string>& plural_forms);

  std::unordered_map<std::string, Entry> entries;
  std::string baseLanguage;    // kept for callers; not written
  std::string targetLanguage;  // written as the header's "Language" field when set
  bool linewiseExtraction = false;
  std::string pluralForms;  // the last loaded "Plural-Forms" value, written back by getPO
};

}  // namespace zyl
