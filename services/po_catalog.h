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
// A loaded catalogue holds memory in proportion to its file. The entries are kept in
// one buffer of texts with a 16-byte record each and an open-addressing index of the
// records, so that a catalogue of tiny entries costs a few times its file, not a few
// hundred bytes an entry. Every text kept is text of the file, kept once (a plural
// entry's msgstr is its first form). An MO image whose records and texts take more
// bytes than the image holds (records sharing their bytes) is refused, a PO
// "msgstr[N]" line counts only as the form that comes next, a load counts its entries
// first and reserves exactly the room they need, and a catalogue file may have at most
// kMaxTextBytes. Entries that a later load or addition replaces leave the buffer once
// they make up half of it.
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
#include <vector>

#include "services/plural_forms.h"

namespace zyl {

class PoCatalog {
 public:
  // One entry as the catalogue holds it: views of the catalogue's texts, valid until the
  // catalogue next changes.
  struct Entry {
    std::string_view msgid;   // never empty
    std::string_view msgstr;  // empty: not translated
    // Plural entries only: the source plural; the forms in index order, each ended by
    // a NUL as in an MO image (an empty form is not translated); and the rule of their
    // catalogue (null: n != 1).
    std::string_view msgid_plural;
    std::string_view msgstr_plural;
    const PluralRule* rule = nullptr;

    std::size_t form_count() const;
    // Form `index`; empty past the last.
    std::string_view form(std::size_t index) const;
  };

  // MO image (by its magic) or PO text; entries are added. PO text is rejected only for
  // a malformed "Plural-Forms" rule when the catalogue has translated plural forms:
  // std::invalid_argument "Invalid Plural-Forms in the translation catalogue: " + the
  // rule and the reason; nothing is added then (a template's placeholder rule loads).
  // An MO image that cannot be loaded, or a catalogue that would grow past 4 GiB of
  // text, answers false, with the reason in `why`.
  bool loadPOtext(std::string text, std::string* why = nullptr);
  // Reads the whole file and loads it by its extension: ".mo" as MO only, ".po" and
  // ".pot" as PO, anything else through loadPOtext. False, with the reason in `why`,
  // when it cannot be opened or read, is larger than kMaxTextBytes, or cannot be loaded,
  // and for a path holding a zero byte ("the path holds a zero byte"), which is not opened.
  bool loadPOfile(const std::string& path, std::string* why = nullptr);
  // Adds the entries of a GNU MO image of either byte order; false (and nothing added,
  // the reason in `why`) for a bad magic, sizes that do not fit the image, records
  // whose tables and texts add up to more than the image, or a catalogue that would
  // grow past 4 GiB of text. Throws as loadPOtext.
  bool parseMO(std::string_view image, std::string* why = nullptr);
  // Adds the entries of PO or POT text with LF line ends; true unless it throws as
  // loadPOtext or the catalogue would grow past 4 GiB of text (false, the reason in
  // `why`, nothing added).
  bool parsePO(std::string_view text, std::string* why = nullptr);

  // The header block (with the "Plural-Forms" field last read, as read) followed by
  // every entry, sorted by msgid byte order; plural entries with their msgid_plural and
  // msgstr[n] lines.
  std::string getPO() const;
  // Writes getPO() to the file, truncating it; false when it cannot be written or the
  // path holds a zero byte (nothing is written then).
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

  // Read access for callers and tests: every entry, in no particular order.
  std::vector<Entry> getEntries() const;
  std::size_t size() const { return live; }
  // The entry for msgid, or nullopt.
  std::optional<Entry> find(std::string_view msgid) const;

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
  // An entry's texts lie together in `texts` from `at`: the msgid; for a plural entry the
  // tail: its rule's index in `rules` and the size of its msgid_plural (4 bytes each, in
  // the machine's order), the msgid_plural and the forms, each ended by a NUL; then the
  // msgstr, unless the entry has forms (its msgstr is then the first form). A replaced
  // record keeps its texts until compact(), with an msgid_size of 0.
  struct Record {
    std::uint32_t at;
    std::uint32_t msgid_size;
    std::uint32_t msgstr_size;
    std::uint32_t tail_size;
  };
  // What one catalogue adds, counted before anything is added.
  struct Batch {
    std::size_t records = 0;
    std::size_t text_bytes = 0;
    bool has_plurals = false;
    bool has_forms = false;  // a plural entry with a form that is not empty
    void count(std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural,
               const std::vector<std::string_view>& forms);
  };

  // Room for the batch, or false with the reason; exact for an empty catalogue.
  bool makeRoom(const Batch& batch, std::string* why);
  // Appends a record (not yet indexed): the msgid_plural and forms only when the
  // msgid_plural is not empty.
  void append(std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural,
              const std::vector<std::string_view>& forms, std::uint32_t rule);
  // The bytes of `texts` that the record's entry takes.
  std::size_t storedSize(const Record& record) const;
  // Indexes the records from `first` on, each replacing the entry of its msgid.
  void indexFrom(std::size_t first);
  // Adds one entry at once (append, index).
  void put(std::string_view msgid, std::string_view msgstr, std::string_view msgid_plural);
  // Adds what `each_entry` visits as one load: all of it, or nothing and false with the
  // reason; throws as loadPOtext before adding anything.
  template <typename EachEntry>
  bool addAll(const Batch& batch, const std::optional<std::string>& plural_forms, const EachEntry& each_entry,
              std::string* why);
  // Drops replaced texts when they make up half of the catalogue.
  void dropReplaced();
  // The record index + 1 of the entry for msgid; 0 when there is none.
  std::uint32_t recordOf(std::string_view msgid) const;
  std::string_view msgidOf(std::uint32_t record) const;
  Entry entryOf(std::uint32_t record) const;
  // An empty index with room for `count` entries.
  static std::vector<std::uint32_t> emptyIndex(std::size_t count);
  // Places the records before `end` that are not replaced in the index (whose msgids
  // differ).
  void fillIndex(std::vector<std::uint32_t>& index, std::size_t end) const;
  // Moves the live records' texts together, dropping replaced ones and unused rules.
  void compact();

  std::string texts;
  std::vector<Record> records;           // in the order of their texts
  std::vector<std::uint32_t> slots;      // record index + 1 by msgid hash; 0: free
  std::vector<std::shared_ptr<const PluralRule>> rules = {nullptr};  // [0]: n != 1
  std::size_t live = 0;                  // entries (records not replaced)
  std::size_t replacedBytes = 0;         // texts of replaced records
  std::string baseLanguage;    // kept for callers; not written
  std::string targetLanguage;  // written as the header's "Language" field when set
  bool linewiseExtraction = false;
  std::string pluralForms;  // the last loaded "Plural-Forms" value, written back by getPO
};

}  // namespace zyl
