// libFuzzer entry for translation catalogues: the first byte chooses what the rest is.
// Odd: a Plural-Forms value, parsed and evaluated for counts at the edges. Even: a
// catalogue, read as PO text or an MO image by its magic (bit 1 set: as an MO image
// only), then written back and translated from. A malformed rule (std::invalid_argument)
// is an answer; a crash, a sanitizer report, a hang, runaway memory, or a catalogue
// keeping more text than its input allows is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "services/plural_forms.h"
#include "services/po_catalog.h"

namespace {

constexpr std::int64_t kCounts[] = {0, 1, 2, 5, 11, 22, 101, 4294967297, INT64_MAX, INT64_MIN, -7};

void plural_rule(const std::string& text) {
  try {
    const zyl::PluralRule rule = zyl::PluralRule::parse(text);
    for (const std::int64_t count : kCounts)
      if (const auto form = rule.form_for(count); form && *form >= rule.nplurals()) std::abort();
  } catch (const std::invalid_argument&) {
  }
}

void catalogue(const std::string& text, bool mo_only) {
  zyl::PoCatalog catalog;
  try {
    if (mo_only) {
      std::string why;
      if (!catalog.parseMO(text, &why) && why.empty()) std::abort();  // a refusal gives its reason
    } else {
      catalog.loadPOtext(text);
    }
  } catch (const std::invalid_argument&) {
  }
  // Every text kept is text of the input: at most the input twice (a plural entry's
  // msgstr is also its first form) and a NUL per form.
  std::size_t kept = 0;
  for (const zyl::PoCatalog::Entry& entry : catalog.getEntries())
    kept += entry.msgid.size() + entry.msgstr.size() + entry.msgid_plural.size() + entry.msgstr_plural.size();
  if (kept > 3 * text.size()) std::abort();
  catalog.getPO();
  for (const zyl::PoCatalog::Entry& entry : catalog.getEntries()) {
    const std::string msgid(entry.msgid);
    catalog.translate(msgid);
    for (const std::int64_t count : kCounts) catalog.translatePlural(msgid, count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (choice & 1)
    plural_rule(input);
  else
    catalogue(input, (choice & 2) != 0);
  return 0;
}
