// The process-wide translation service, substitution and POT merging.
#include "services/translations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/zero_bytes.h"
#include "services/services_state.h"

namespace zyl {

namespace {

// Holds one catalogue and a record of the texts it could not translate, fills numbered tokens into
// texts, and adds recorded texts to a POT file. A lookup that comes back unchanged enters the
// record; takeUntranslated hands the record out whole, mergeIntoPot can write such a set through a
// catalogue of its own, and restoreUntranslated puts a set back. The service's methods lock its
// mutex themselves, and std::mutex is not recursive, so code that already holds it must not call
// them.
constexpr std::size_t kMostAscendingArguments = 9;
// replace_token writes at most two digits, so this cannot exceed 99: k = 100 would give '0' + 10,
// a colon, as the first digit.
constexpr std::size_t kMostDescendingArguments = 99;

// Replaces every "%k" by `value`, left to right, resuming after each inserted text.
void replace_token(std::string& text, std::size_t k, const std::string& value) {
  char token[8];
  token[0] = '%';
  const int digits = k >= 10 ? 2 : 1;
  if (digits == 2) {
    token[1] = static_cast<char>('0' + k / 10);
    token[2] = static_cast<char>('0' + k % 10);
  } else {
    token[1] = static_cast<char>('0' + k);
  }
  // The length is passed because token has no terminating zero: k = 12 makes digits 2 and the
  // needle the three characters "%12".
  const std::string_view needle(token, static_cast<std::size_t>(digits) + 1);
  std::size_t at = 0;
  while ((at = text.find(needle, at)) != std::string::npos) {
    text.replace(at, needle.size(), value);
    // Stepping over the inserted value keeps a value that contains its own token, such as "%1" for
    // argument 1, from being replaced without end.
    at += value.size();
  }
}

// Records the msgid as untranslated; once recorded with a plural it keeps it, so that a
// text met by both _ and _n becomes one plural entry of the template.
void record(UntranslatedTexts& texts, const std::string& msgid, std::string plural) {
  if (plural.empty()) {
    texts.try_emplace(msgid);
  } else {
    texts.insert_or_assign(msgid, std::move(plural));
  }
}

}  // namespace

TranslationService& GetI18n() { return g_service; }

void TranslationService::clear() {
  std::lock_guard lock(mutex);
  catalog.clean();
  untranslated.clear();
}

std::string TranslationService::translateAndRecord(const std::string& msgid) {
  std::lock_guard lock(mutex);
  std::string translated = catalog.translate(msgid);
  if (translated == msgid && !msgid.empty()) record(untranslated, msgid, {});
  return translated;
}

std::string TranslationService::translatePluralAndRecord(const std::string& singular, const std::string& plural,
                                                         std::int64_t count) {
  std::lock_guard lock(mutex);
  if (!singular.empty())
    if (std::optional<std::string> form = catalog.translatePlural(singular, count)) return std::move(*form);
  // Reached when the catalogue has no plural form to give. With "file", "files" and a count of 3,
  // "files" is looked up as an ordinary msgid; if it comes back unchanged, the pair is recorded
  // under "file".
  const std::string& chosen = count == 1 ? singular : plural;
  std::string translated = catalog.translate(chosen);
  if (translated != chosen || chosen.empty()) return translated;
  // A pair needs both texts: the singular is the key of the record, and an empty plural there
  // means a text without one.
  if (singular.empty() || plural.empty()) {
    record(untranslated, chosen, {});
  } else {
    record(untranslated, singular, plural);
  }
  return translated;
}

bool TranslationService::loadText(std::string text, std::string* why) {
  std::lock_guard lock(mutex);
  return catalog.loadPOtext(std::move(text), why);
}

bool TranslationService::loadFile(const std::string& path, std::string* why) {
  std::lock_guard lock(mutex);
  return catalog.loadPOfile(path, why);
}

UntranslatedTexts TranslationService::takeUntranslated() {
  std::lock_guard lock(mutex);
  UntranslatedTexts taken;
  // Swapping under the lock means a text recorded by another thread lands either in the taken set
  // or in the emptied record, and is not lost between the two.
  taken.swap(untranslated);
  return taken;
}

void TranslationService::restoreUntranslated(UntranslatedTexts msgids) {
  std::lock_guard lock(mutex);
  // Merged entry by entry instead of swapped in, because other threads may have recorded texts
  // since the set was taken. An entry restored without a plural leaves a plural recorded meanwhile
  // in place.
  for (auto& [msgid, plural] : msgids) record(untranslated, msgid, std::move(plural));
}

std::string substitute(std::string text, const std::vector<std::string>& arguments, SubstitutionOrder order) {
  if (arguments.empty() || text.find('%') == std::string::npos) return text;
  if (order == SubstitutionOrder::kAscending) {
    const std::size_t last = std::min(arguments.size(), kMostAscendingArguments);
    for (std::size_t k = 1; k <= last; ++k) replace_token(text, k, arguments[k - 1]);
  } else {
    const std::size_t first = std::min(arguments.size(), kMostDescendingArguments);
    // k is unsigned, so the loop must stop at 1; first is at least 1 because empty arguments have
    // already returned. Going down replaces "%12" before "%1" can match its first two characters.
    for (std::size_t k = first; k >= 1; --k) replace_token(text, k, arguments[k - 1]);
  }
  return text;
}

bool mergeIntoPot(const std::string& path, const UntranslatedTexts& msgids) {
  check_no_zero_byte(path, "Path");
  PoCatalog pot;
  try {
    pot.loadPOfile(path);  // a missing or unreadable file is an empty template
  } catch (const std::invalid_argument&) {
    return false;  // a catalogue whose plural rule is malformed is not overwritten
  }
  for (const auto& [msgid, plural] : msgids) {
    if (plural.empty()) {
      pot.addMsgid(msgid);
    } else {
      pot.add_plural_msgid(msgid, plural);
    }
  }
  return pot.savePOfile(path);
}

std::string load_failed_text(const std::string& why) { return "ZYL_Load_TranslationPO: failed: " + why; }

std::string withoutByteOrderMark(std::string text) {
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.erase(0, 3);
  return text;
}

bool looksLikeMoImage(std::string_view text) {
  if (text.size() < 4) return false;
  std::uint32_t magic = 0;
  // Puts the first byte lowest, whatever the machine's own byte order: DE 12 04 95 gives
  // 0x950412DE. The cast matters where char is signed, since a byte from 0x80 up would otherwise
  // set all the higher bits.
  for (int i = 3; i >= 0; --i) magic = magic << 8 | static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
  return magic == 0x950412DE || magic == 0xDE120495;
}

}  // namespace zyl
