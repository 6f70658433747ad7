// The process-wide translation service shared by the translation plug-in functions
// (plugin/translation_functions.cpp) and the translation instructions
// (vm/ops_translations.cpp).
//
// Process-wide state: one TranslationService, reached through GetI18n(), constructed
// when the plug-in is loaded and destroyed at process exit (plug-in shutdown leaves it
// alone). Its mutex guards the catalogue and the set of untranslated msgids on every
// access; it is never held while substituting or while a private catalogue reads or
// writes a POT file, and no other lock is taken under it. Calls may come on any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/po_catalog.h"

namespace zyl {

// Texts that translation found untranslated: msgid -> its plural for a text of _n (the
// template gets a msgid_plural entry), empty for a text of _.
using UntranslatedTexts = std::unordered_map<std::string, std::string>;

class TranslationService {
 public:
  TranslationService() = default;
  TranslationService(const TranslationService&) = delete;
  TranslationService& operator=(const TranslationService&) = delete;

  // Empties the catalogue and the recorded msgids.
  void clear();
  // Translates the msgid; a msgid that comes back unchanged (no entry, an empty msgstr
  // or a msgstr equal to it) is recorded as untranslated; the empty msgid never is.
  std::string translateAndRecord(const std::string& msgid);
  // The text of _n: the catalogue's plural form for `count` when the singular has a
  // translated plural entry (chosen by its catalogue's Plural-Forms rule); otherwise
  // the singular for a count of 1 and the plural for any other, translated as by
  // translateAndRecord. An untranslated text is recorded as the pair (the singular with
  // its plural), or as the plural alone when the singular is empty.
  std::string translatePluralAndRecord(const std::string& singular, const std::string& plural, std::int64_t count);
  // Loads catalogue text (PO, POT or an MO image) or a file into the catalogue; false,
  // with the reason in `why`, when it cannot be loaded. A malformed plural rule throws as
  // PoCatalog::loadPOtext.
  bool loadText(std::string text, std::string* why = nullptr);
  bool loadFile(const std::string& path, std::string* why = nullptr);
  // The recorded msgids, moved out (the record is left empty).
  UntranslatedTexts takeUntranslated();
  // Puts msgids back into the record (after a failed POT update).
  void restoreUntranslated(UntranslatedTexts msgids);

  std::mutex mutex;
  PoCatalog catalog;               // every translation's catalogue
  UntranslatedTexts untranslated;  // msgids found without a translation
};

// The process-wide service.
TranslationService& GetI18n();

// Replaces "%k" by argument k (counted from 1). Each token is sought from the left and
// the search resumes after the inserted text. kAscending (the plug-in functions) takes
// k = 1 .. min(n, 9), so "%10" is "%1" followed by "0" and a later token inside an
// earlier argument is expanded; kDescending (the instructions) takes k = min(n, 99)
// down to 1, so "%10" is argument 10 and earlier tokens are never re-expanded.
enum class SubstitutionOrder { kAscending, kDescending };
std::string substitute(std::string text, const std::vector<std::string>& arguments, SubstitutionOrder order);

// Merges the msgids into the POT file at `path`: a private catalogue loads the file (a
// missing or unreadable file is an empty one), adds every msgid that is not in it yet
// (existing msgstrs stay; a msgid with a plural as a msgid_plural entry) and writes it
// back sorted. False when it cannot be written, or when the file has translated plural
// forms under a malformed plural rule (it is then left alone). Throws
// std::invalid_argument "Path holds a zero byte: " + path (core/zero_bytes.h) before
// anything is read or written.
bool mergeIntoPot(const std::string& path, const UntranslatedTexts& msgids);

// The answer of a catalogue load that failed: "ZYL_Load_TranslationPO: failed: " and
// the reason.
std::string load_failed_text(const std::string& why);

// The text without a leading UTF-8 byte order mark.
std::string withoutByteOrderMark(std::string text);
// True when the text begins with the magic number of an MO image (either byte order).
bool looksLikeMoImage(std::string_view text);

}  // namespace zyl
