// Catalogue index under made-up msgids: a PO catalogue of 40,000 msgids chosen so that
// an index placing them by the unkeyed std::hash with linear probing puts them all in
// one run of slots, beside a catalogue of 40,000 random msgids of the same shape. Each
// is loaded and looked up 1,000 times; prints the best time of three runs of each, their
// ratio, and the slots of the index that the 1,000 lookups looked at.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/po_catalog.h"

namespace {

constexpr std::size_t kEntries = 40000;
constexpr std::size_t kLookups = 1000;
// Low 16 bits of std::hash within this window: one run of slots in any index of up to
// 65,536 slots.
constexpr std::size_t kWindow = 64;

// Msgids of 12 characters, "k" and 11 digits.
std::string msgid_of(std::uint64_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "k%011llu", static_cast<unsigned long long>(number % 100000000000ull));
  return text;
}

std::vector<std::string> colliding_msgids() {
  std::vector<std::string> msgids;
  for (std::uint64_t number = 0; msgids.size() < kEntries; ++number) {
    std::string msgid = msgid_of(number);
    if ((std::hash<std::string_view>{}(msgid) & 0xFFFF) < kWindow) msgids.push_back(std::move(msgid));
  }
  return msgids;
}

std::vector<std::string> random_msgids() {
  std::mt19937_64 random(20240611);
  std::vector<std::string> msgids;
  while (msgids.size() < kEntries) msgids.push_back(msgid_of(random()));
  std::sort(msgids.begin(), msgids.end());
  msgids.erase(std::unique(msgids.begin(), msgids.end()), msgids.end());
  return msgids;
}

std::string po_of(const std::vector<std::string>& msgids) {
  std::string po;
  for (const std::string& msgid : msgids) po += "msgid \"" + msgid + "\"\nmsgstr \"tran\"\n\n";
  return po;
}

struct Run {
  double seconds;
  std::size_t slots_looked_at;
};

// Load plus kLookups lookups, the best of three.
Run best_run(const std::string& po, const std::vector<std::string>& msgids) {
  Run best{1e100, 0};
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    zyl::PoCatalog catalog;
    catalog.loadPOtext(po);
    std::size_t translated = 0;
    for (std::size_t i = 0; i < kLookups; ++i)
      translated += catalog.translate(msgids[i * (msgids.size() / kLookups)]).size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (translated != 4 * kLookups) std::printf("unexpected translations\n");
    std::size_t looked_at = 0;
    for (std::size_t i = 0; i < kLookups; ++i) looked_at += catalog.lookupCost(msgids[i * (msgids.size() / kLookups)]);
    best = {std::min(best.seconds, seconds), looked_at};
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<std::string> colliding = colliding_msgids();
  const std::vector<std::string> random = random_msgids();
  const std::string colliding_po = po_of(colliding);
  const std::string random_po = po_of(random);
  const Run made = best_run(colliding_po, colliding);
  const Run plain = best_run(random_po, random);
  std::printf("catalogue of %zu msgids, load + %zu lookups (best of 3):\n", kEntries, kLookups);
  std::printf("  made to collide under std::hash: %8.1f ms, %zu slots looked at (%zu bytes of PO)\n",
              made.seconds * 1e3, made.slots_looked_at, colliding_po.size());
  std::printf("  random msgids:                   %8.1f ms, %zu slots looked at (%zu bytes of PO)\n",
              plain.seconds * 1e3, plain.slots_looked_at, random_po.size());
  std::printf("  ratio: %.2f\n", made.seconds / plain.seconds);
  return 0;
}
