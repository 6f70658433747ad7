// The shared translation service: recording untranslated msgids, substitution in both
// orders, merging into a POT file, and concurrent use.
#include "services/translations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/translations/gettext_tools.h"

namespace {

using zyl::GetI18n;
using zyl::SubstitutionOrder;
using zyl::substitute;

class TranslationService : public testing::Test {
 protected:
  void SetUp() override { GetI18n().clear(); }
  void TearDown() override { GetI18n().clear(); }
};

TEST_F(TranslationService, SubstitutionOrders) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
    const char* ascending;   // plug-in functions
    const char* descending;  // instructions
  };
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  const Case cases[] = {
      {"%1 and %2, %1 again", {"x", "y"}, "x and y, x again", "x and y, x again"},
      {"%10|%1", ten, "a0|a", "j|a"},
      {"%1 %2", {"<%2>", "two"}, "<two> two", "<%2> two"},
      {"%2 %1", {"A%2", "B"}, "B AB", "B A%2"},
      {"%1%1", {"%1%1"}, "%1%1%1%1", "%1%1%1%1"},
      {"%3 %1", {"only"}, "%3 only", "%3 only"},
      {"100% %", {"x"}, "100% %", "100% %"},
      {"none", {}, "none", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substitute(c.text, c.arguments, SubstitutionOrder::kAscending), c.ascending) << c.text;
    EXPECT_EQ(substitute(c.text, c.arguments, SubstitutionOrder::kDescending), c.descending) << c.text;
  }
  // Descending goes up to 99 arguments; ascending stops at 9.
  std::vector<std::string> many(99);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::string("<").append(std::to_string(i + 1)).append(">");
  EXPECT_EQ(substitute("%99 %42 %9", many, SubstitutionOrder::kDescending), "<99> <42> <9>");
  EXPECT_EQ(substitute("%99 %42 %9", many, SubstitutionOrder::kAscending), "<9>9 <4>2 <9>");
}

TEST_F(TranslationService, RecordsUntranslatedAndMergesIntoPot) {
  zyl::TranslationService& service = GetI18n();
  EXPECT_TRUE(service.loadText("msgid \"Yes\"\nmsgstr \"Ja\"\n\nmsgid \"Empty\"\nmsgstr \"\"\n\n"
                               "msgid \"Same\"\nmsgstr \"Same\"\n"));
  EXPECT_EQ(service.translateAndRecord("Yes"), "Ja");
  EXPECT_EQ(service.translateAndRecord("Empty"), "Empty");
  EXPECT_EQ(service.translateAndRecord("Same"), "Same");
  EXPECT_EQ(service.translateAndRecord("New"), "New");
  const zyl::UntranslatedTexts expected = {{"Empty", ""}, {"Same", ""}, {"New", ""}};
  EXPECT_EQ(service.untranslated, expected);

  gettext_tools::ScratchFolder folder;
  const std::string pot = folder.file("messages.pot");
  gettext_tools::write_file(pot, "# kept? no: comments are not kept\nmsgid \"Same\"\nmsgstr \"Samme\"\n\nmsgid \"Old\"\nmsgstr \"\"\n");
  const zyl::UntranslatedTexts taken = service.takeUntranslated();
  EXPECT_TRUE(service.untranslated.empty());
  ASSERT_TRUE(zyl::mergeIntoPot(pot, taken));
  const std::string written = gettext_tools::read_file(pot);
  EXPECT_NE(written.find("\"X-Generator: PoCatalog\\n\"\n\nmsgid \"Empty\"\nmsgstr \"\"\n\n"
                         "msgid \"New\"\nmsgstr \"\"\n\nmsgid \"Old\"\nmsgstr \"\"\n\n"
                         "msgid \"Same\"\nmsgstr \"Samme\"\n\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("Language:"), std::string::npos);
  if (gettext_tools::available("msgfmt")) {
    std::string errors;
    EXPECT_TRUE(gettext_tools::run("msgfmt --check -o /dev/null " + gettext_tools::shell_quoted(pot), &errors))
        << errors;
  }

  // A POT that cannot be written, or that is there but cannot be loaded, reports
  // failure and is left alone; the caller puts the msgids back.
  EXPECT_FALSE(zyl::mergeIntoPot(folder.path().string(), taken));
  const std::string cut = folder.file("cut.pot");
  gettext_tools::write_file(cut, "msgid \"Kept\"\nmsgstr \"\"\n\nmsgid \"Cut");
  EXPECT_FALSE(zyl::mergeIntoPot(cut, taken));
  EXPECT_EQ(gettext_tools::read_file(cut), "msgid \"Kept\"\nmsgstr \"\"\n\nmsgid \"Cut");
  service.restoreUntranslated(taken);
  service.translateAndRecord("Another");
  EXPECT_EQ(service.untranslated.size(), 4u);

  service.clear();
  EXPECT_TRUE(service.untranslated.empty());
  EXPECT_EQ(service.translateAndRecord("Yes"), "Yes");
}

TEST_F(TranslationService, ByteOrderMarkAndMoMagic) {
  EXPECT_EQ(zyl::withoutByteOrderMark("\xEF\xBB\xBFtext"), "text");
  EXPECT_EQ(zyl::withoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_TRUE(zyl::looksLikeMoImage(std::string("\xDE\x12\x04\x95", 4)));
  EXPECT_TRUE(zyl::looksLikeMoImage(std::string("\x95\x04\x12\xDE rest", 9)));
  EXPECT_FALSE(zyl::looksLikeMoImage("msgid"));
  EXPECT_FALSE(zyl::looksLikeMoImage(std::string("\xDE\x12\x04", 3)));
}

// Joins the threads once they have all finished. A thread stuck in the catalogue (an
// index with no free slot left, say) holds the service's lock and stops the others too:
// when they have not finished within `bound`, the test fails and the test program ends,
// rather than hanging.
void join_within(std::vector<std::thread>& threads, std::size_t& finished, std::mutex& mutex,
                 std::condition_variable& done, std::chrono::seconds bound) {
  std::unique_lock lock(mutex);
  if (!done.wait_for(lock, bound, [&] { return finished == threads.size(); })) {
    ADD_FAILURE() << finished << " of " << threads.size() << " threads finished within " << bound.count()
                  << " s; the others are stuck";
    std::fflush(stdout);
    std::_Exit(1);
  }
  lock.unlock();
  for (std::thread& thread : threads) thread.join();
}

// Loads, clears, translations and POT updates from several threads at once: every
// access goes through the one lock, so the catalogue stays whole. A run takes well
// under a second.
TEST_F(TranslationService, ConcurrentUse) {
  gettext_tools::ScratchFolder folder;
  std::vector<std::thread> threads;
  std::size_t finished = 0;
  std::mutex finished_mutex;
  std::condition_variable done;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &folder, &finished, &finished_mutex, &done] {
      zyl::TranslationService& service = GetI18n();
      const std::string pot = folder.file(std::string("t").append(std::to_string(t)).append(".pot"));
      for (int i = 0; i < 200; ++i) {
        const std::string id = std::string("id").append(std::to_string(i % 17));
        service.loadText("msgid \"" + id + "\"\nmsgstr \"tr" + std::to_string(t) + "\"\n");
        const std::string translated = service.translateAndRecord(id);
        EXPECT_TRUE(translated == id || translated.rfind("tr", 0) == 0) << translated;
        service.translateAndRecord(std::string("missing").append(std::to_string(i)));
        if (i % 50 == 0) zyl::mergeIntoPot(pot, service.takeUntranslated());
        if (i % 70 == 0) service.clear();
      }
      std::lock_guard lock(finished_mutex);
      ++finished;
      done.notify_one();
    });
  }
  join_within(threads, finished, finished_mutex, done, std::chrono::seconds(60));
  std::lock_guard lock(GetI18n().mutex);
  for (const zyl::PoCatalog::Entry& entry : GetI18n().catalog.getEntries())
    EXPECT_EQ(GetI18n().catalog.translate(std::string(entry.msgid)), entry.msgstr.empty() ? entry.msgid : entry.msgstr);
}

}  // namespace
