// An in-memory gettext catalogue: msgid -> msgstr.
//
// Reads PO and POT text and GNU MO images, writes PO text with a fixed header block,
// translates single texts and multi-line texts, and collects msgids from source text
// (`_("…")` and `_n("…"; "…"; n)` calls). Texts are UTF-8 byte strings and are never
// validated or converted.
//
// The reader keeps only what translation needs: comments, contexts (msgctxt and the
// context part of an MO key), plural msgids and every plural form but the first are
// dropped; the header entry (empty msgid) is never stored. Loading adds to or
// overwrites entries and never removes any.
//
// The catalogue has no lock: the translation service (services/translations.h) owns
// the shared instance and serialises every use of it.
#pragma once

#include <boost/regex_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zyl {

class PoCatalog {
 public:
  struct Entry {
    std::string msgid;   // always the entry's key
    std::string msgstr;  // empty: not translated
  };

  // MO image (by its magic) or PO text; entries are added. PO text is never rejected.
  bool loadPOtext(std::string text);
  // Reads the whole file and loads it by its extension: ".mo" as MO only, ".po" and
  // ".pot" as PO, anything else through loadPOtext. False when it cannot be opened.
  bool loadPOfile(const std::string& path);
  // Adds the entries of a GNU MO image of either byte order; false (and nothing added)
  // for a bad magic or sizes that do not fit the image.
  bool parseMO(std::string_view image);
  // Adds the entries of PO or POT text with LF line ends; always true.
  bool parsePO(std::string_view text);

  // The header block followed by every entry, sorted by msgid byte order.
  std::string getPO() const;
  // Writes getPO() to the file, truncating it; false when it cannot be written.
  bool savePOfile(const std::string& path) const;

  // The entry's msgstr when present and not empty, else the msgid itself.
  std::string translate(const std::string& msgid) const;
  // Translates line by line, keeping empty lines and the text's line-end style.
  std::string translatePreserveLines(const std::string& text) const;

  // Adds the msgid with an empty msgstr unless it is empty or present.
  void addMsgid(const std::string& msgid);
  void addIfMissing(const std::string& msgid) { addMsgid(msgid); }

  // Removes every entry and both languages; linewise extraction keeps its value.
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

  std::unordered_map<std::string, Entry> entries;
  std::string baseLanguage;    // kept for callers; not written
  std::string targetLanguage;  // written as the header's "Language" field when set
  bool linewiseExtraction = false;
};

}  // namespace zyl
