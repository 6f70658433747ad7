// _(), _n(), zyl_clear_translation, zyl_updatepot and zyl_load_translationpo: the
// stack work around the shared translation service.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/zero_bytes.h"
#include "services/translations.h"
#include "vm/handlers_translations.h"
#include "vm/host_state.h"
#include "vm/runtime.h"

using H = TranslationHandlers;

namespace {

constexpr const char* kUpdateFailed = "ZYL_UpdatePOT: failed";
constexpr const char* kMissingPath = "ZYL_UpdatePOT: missing path";

// The texts of the cells from stack index `first` up to the top.
std::vector<std::string> texts_from(ZYL_Runtime& rt, int first) {
  std::vector<std::string> texts;
  if (first > rt.sp) return texts;
  texts.reserve(static_cast<size_t>(rt.sp - first + 1));
  for (int i = first; i <= rt.sp; ++i) texts.push_back(rt.getstringfromstack(i));
  return texts;
}

// Translates `msgid` (recording it when untranslated) and substitutes the arguments,
// argument 99 first; an empty msgid is not looked up.
std::string translated(const std::string& msgid, const std::vector<std::string>& arguments) {
  if (msgid.empty()) return {};
  return zyl::substitute(zyl::GetI18n().translateAndRecord(msgid), arguments, zyl::SubstitutionOrder::kDescending);
}

}  // namespace

// _(msgid, values...): the translated, substituted text replaces the arguments.
void H::op_ZYL_TR(R& rt, int) {
  const int n = rt.operand(1);
  if (n <= 0) {
    rt.push_text(std::string());
    return;
  }
  rt.__stackcheck(n, rt.pc);
  const int first = rt.sp - n + 1;
  const std::string msgid = rt.getstringfromstack(first);
  const std::vector<std::string> arguments = texts_from(rt, first + 1);
  rt.set_result_text(n, translated(msgid, arguments));
}

// _n(singular, plural, count, values...): the catalogue's plural form for the count, or
// untranslated the singular for a count of 1, else the plural; without values the count
// itself fills "%1".
void H::op_ZYL_TRN(R& rt, int) {
  const int n = rt.operand(1);
  if (n > 0) rt.__stackcheck(n, rt.pc);
  if (n <= 2) {
    rt.set_result_text(n, "_n called with insufficient parameters");
    return;
  }
  const int first = rt.sp - n + 1;
  const int64_t count = rt.getlongfromstack(first + 2);  // a long count whole, in the rule and in %1
  const std::string singular = rt.getstringfromstack(first);
  const std::string plural = rt.getstringfromstack(first + 1);
  std::vector<std::string> arguments = texts_from(rt, first + 3);
  if (arguments.empty()) arguments.push_back(std::to_string(count));
  rt.set_result_text(n, zyl::substitute(zyl::GetI18n().translatePluralAndRecord(singular, plural, count), arguments,
                                        zyl::SubstitutionOrder::kDescending));
}

// zyl_clear_translation(): empties the catalogue and the recorded msgids; pushes "OK".
void H::op_ZYL_CLEARTRANS(R& rt, int) {
  zyl::GetI18n().clear();
  rt.push_text("OK");
}

// zyl_updatepot(path): merges the msgids recorded since the last clear or update into
// the POT file. With nothing recorded the file is left alone. Msgids whose write
// failed stay recorded for the next update.
void H::op_ZYL_UPDATEPOT(R& rt, int) {
  const int n = rt.operand(1);
  if (n <= 0) {
    rt.push_text(kMissingPath);
    return;
  }
  rt.__stackcheck(n, rt.pc);
  const std::string path = rt.getstringfromstack(rt.sp);
  if (path.empty()) {
    rt.set_result_text(n, kMissingPath);
    return;
  }
  zyl::check_no_zero_byte(path, "Path");  // before the recorded msgids are taken
  zyl::TranslationService& service = zyl::GetI18n();
  zyl::UntranslatedTexts recorded = service.takeUntranslated();
  std::string result = "OK";
  if (!recorded.empty() && !zyl::mergeIntoPot(path, recorded)) {
    service.restoreUntranslated(std::move(recorded));
    result = kUpdateFailed;
  }
  rt.set_result_text(n, std::move(result));
}

// zyl_load_translationpo(container | catalogue text | path): the top cell receives
// "OK" or the failure text with its reason; a path that cannot be loaded is a run-time
// error naming the path and the reason.
void H::op_ZYL_LOADPO(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  zyl::TranslationService& service = zyl::GetI18n();
  const vstack& cell = rt.top();
  std::string why;
  if (cell.is(TYPE_CONTAINER)) {
    std::string content = Container_GetData(rt, cell, "TEXT");
    if (content.empty()) content = Container_GetData(rt, cell, "FILE");
    if (content.empty()) why = "the container holds no catalogue";
    const bool loaded = !content.empty() && service.loadText(zyl::withoutByteOrderMark(std::move(content)), &why);
    rt.set_result_text(1, loaded ? "OK" : zyl::load_failed_text(why));
    return;
  }
  std::string text = zyl::withoutByteOrderMark(rt.getstringfromstack(rt.sp));
  if (text.find_first_of("\r\n") != std::string::npos || zyl::looksLikeMoImage(text)) {
    rt.set_result_text(1, service.loadText(std::move(text), &why) ? "OK" : zyl::load_failed_text(why));
    return;
  }
  zyl::check_no_zero_byte(text, "Path");
  if (!service.loadFile(text, &why))
    throw std::runtime_error("ZYL_Load_TranslationPO: failed to load PO from path: " + text + ": " + why);
  rt.set_result_text(1, "OK");
}
