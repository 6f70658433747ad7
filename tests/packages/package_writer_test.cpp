// Package writer (file and memory output, name shortening, refusals) and the prototypes
// of package functions registered with FileMaker.
#include "packages/package_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "core/consolle.h"
#include "package_fixtures.h"
#include "packages/function_registration.h"
#include "packages/opaque_vector.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"
#include "tests/support/files.h"

namespace {

using package_fixtures::make_link;
using package_fixtures::make_package;

// The writer works on process-wide state: the `pack` list, the progress stream, the install
// message stream and the console text. Resetting it both before and after a test keeps one case
// from seeing packages or messages left by another.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_all_packages();
    set_package_progress_stream(nullptr);
    consolle_clear();
    // The process id in the name keeps two test runs on the same machine from writing to, or
    // removing, each other's output file.
    path_ = ::testing::TempDir() + "writer_test_" + std::to_string(getpid()) + ".kvComp";
  }
  // Progress goes back to `std::cout`, not to the null stream of SetUp, so later tests in this
  // process get a working stream. The result of `std::remove` is ignored because the memory-only
  // and refusal cases leave no file to delete.
  void TearDown() override {
    clear_all_packages();
    set_package_progress_stream(&std::cout);
    set_install_message_stream(nullptr);
    consolle_clear();
    std::remove(path_.c_str());
  }
  static std::string read_file(const std::string& path) { return test_support::read_file(path); }
  std::string path_;
};

// An empty path selects memory output: `storage` is replaced, not appended to, and receives the
// whole text. The same fixed clock goes into both calls, so a time in the text cannot make the two
// results differ.
TEST_F(WriterTest, WithoutPathTheTextStaysInMemoryAndIsInstalled) {
  CompiledPackage product = make_package("demo", {{"Hello", {}}});
  std::string storage = "previous";
  save_product(product, "", storage, package_fixtures::kFixedClock);
  EXPECT_EQ(storage, build_package_text(product, package_fixtures::kFixedClock).full());
  // `rfind` with position 0 can only match at the start, so this is a prefix test. The next check
  // takes the last 12 bytes because the closing line is 11 characters plus its newline.
  EXPECT_EQ(storage.rfind("Korvath Binary Package\n", 0), 0u);
  EXPECT_EQ(storage.substr(storage.size() - 12), "=== END ===\n");
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(pack[0].name, "demo");
  EXPECT_EQ(consolle_text(), "");
}

// With a path, `storage` comes back holding that path while the text itself goes to the file. The
// progress check compares only the 24 characters before the length, so it does not depend on the
// package's size.
TEST_F(WriterTest, WithPathTheFileIsWrittenAndReported) {
  CompiledPackage product = make_package("demo", {{"Hello", {}}});
  std::string storage;
  std::ostringstream progress;
  set_package_progress_stream(&progress);
  save_product(product, path_, storage, package_fixtures::kFixedClock);
  EXPECT_EQ(storage, path_);
  EXPECT_EQ(read_file(path_), build_package_text(product, package_fixtures::kFixedClock).full());
  EXPECT_EQ(consolle_text(), "\nSaved compiled code to: " + path_);
  EXPECT_EQ(progress.str().substr(0, 24), "\n The package length is ");

  // The standalone compiler: the message goes to its own stream while progress is on.
  std::ostringstream messages;
  // The first save has already put its message on the console, so the console is cleared here;
  // otherwise the later check for an empty console would see that old text.
  set_install_message_stream(&messages);
  consolle_clear();
  save_product(product, path_, storage, package_fixtures::kFixedClock);
  EXPECT_EQ(messages.str(), "\nSaved compiled code to: " + path_);
  EXPECT_EQ(consolle_text(), "");
  set_package_progress_stream(nullptr);
  // The message stream is still set but progress is now off. An empty result shows that the stream
  // alone is not enough to get the message out.
  messages.str("");
  save_product(product, path_, storage, package_fixtures::kFixedClock);
  EXPECT_EQ(messages.str(), "");
}

// `save_product` takes the product by non-const reference and shortens the caller's own object:
// 120 letters become 98 in `product.name` as well as in the installed entry.
TEST_F(WriterTest, LongNamesAreShortenedToNinetyEightBytes) {
  CompiledPackage product = make_package(std::string(120, 'q'), {{"F", {}}});
  std::string storage;
  save_product(product, "", storage, package_fixtures::kFixedClock);
  EXPECT_EQ(product.name, std::string(98, 'q'));
  EXPECT_EQ(pack[0].name, std::string(98, 'q'));
}

// Opening comes before `storage` is assigned and before the package is installed, so a failure
// leaves both as they were. The system's own wording follows the path in `what()`, which is why
// only the beginning of the message is compared.
TEST_F(WriterTest, UnopenableFileWritesNothingAndInstallsNothing) {
  CompiledPackage product = make_package("demo", {{"Hello", {}}});
  std::string storage = "unchanged";
  std::string bad_path = "/nonexistent-folder/demo.kvComp";
  try {
    save_product(product, bad_path, storage, package_fixtures::kFixedClock);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_EQ(std::string(e.what()).rfind("failed to open " + bad_path, 0), 0u);
  }
  EXPECT_EQ(storage, "unchanged");
  EXPECT_TRUE(pack.empty());
}

TEST_F(WriterTest, OversizedSectionIsRefusedBeforeWriting) {
  CompiledPackage product = make_package("demo", {{"Hello", {}}});
  // One label is copied and enlarged, then repeated 200 times. The display names alone come to 200
  // * 300 = 60000 bytes. The refusal has to come before the file is opened, since not even an
  // empty file may remain.
  label many = product.labels[0];
  many.display_name = std::string(300, 'f');
  product.labels.assign(200, many);
  std::string storage = "unchanged";
  EXPECT_THROW(save_product(product, path_, storage), std::length_error);
  EXPECT_EQ(storage, "unchanged");
  EXPECT_FALSE(std::ifstream(path_).good());
}

// The library offers F with an integer parameter but the app links to F with a text one, so
// installing the app fails. Installing is the last step: the file and `storage` are already
// written when the exception arrives, while `pack` still holds only the library.
TEST_F(WriterTest, LinkErrorsReachTheCallerAfterTheTextWasWritten) {
  std::string storage;
  CompiledPackage lib = make_package("lib", {{"F", {TYPE_INT}}});
  save_product(lib, "", storage);
  CompiledPackage app = make_package("app", {});
  package_fixtures::add_call(app, make_link("lib", {"F", {TYPE_STRING}}));
  EXPECT_THROW(save_product(app, path_, storage), std::runtime_error);
  EXPECT_EQ(storage, path_);
  EXPECT_FALSE(read_file(path_).empty());
  EXPECT_EQ(pack.size(), 1u);
}

TEST(Prototypes, TypeWordsAndLayout) {
  const char* words[] = {"undef", "num",  "num",         "text", "bool",    "num",    "date", "time",
                         "timestamp", "repetitions", "XML", "JSON", "JSONref", "XMLref", ""};
  // The table is indexed by the numeric type, so its order must follow the type numbers. Type 14
  // has an empty word, and numbers outside 0 to 14 give the same empty text instead of reading
  // past the table.
  for (int type = 0; type <= 14; ++type) EXPECT_EQ(XstrFromType(type), words[type]) << type;
  EXPECT_EQ(XstrFromType(-1), "");
  EXPECT_EQ(XstrFromType(15), "");

  struct Case {
    const char* display_name;
    std::vector<var_types> types;
    std::vector<std::string> names;
    const char* prototype;
  };
  // A parameter becomes its type word, an underscore and its name, and parameters are joined by ";
  // ". The container type has no word, which leaves "_Picture", and a function without parameters
  // gets no parentheses.
  const std::vector<Case> cases = {
      {"SaveFile", {TYPE_STRING, TYPE_STRING}, {"filename", "content"},
       "ZYLU_SaveFile( text_filename; text_content )"},
      {"DirectoryExists", {TYPE_STRING}, {"DirectoryPath"}, "ZYLU_DirectoryExists( text_DirectoryPath )"},
      {"Check", {TYPE_DATE, TYPE_JSON}, {"From", "Doc"}, "ZYLU_Check( date_From; JSON_Doc )"},
      {"Store", {TYPE_CONTAINER}, {"Picture"}, "ZYLU_Store( _Picture )"},
      {"Ping", {}, {}, "ZYLU_Ping"},
  };
  for (const Case& c : cases) {
    label function;
    function.display_name = c.display_name;
    // The count is a field of its own beside the two vectors, so it has to be set to match them.
    function.param_count = static_cast<std::int16_t>(c.types.size());
    function.param_types = c.types;
    function.param_display_names = c.names;
    EXPECT_EQ(XgetPrototype(function), c.prototype);
  }
}

struct Cell {
  std::string text;
};

// Copies are deep: adding "b" to the copy leaves the source at one element. The const access comes
// first to show that a vector nobody has filled yet can be read and is empty, and after `reset` it
// can still be read.
TEST(OpaqueVectorTest, OwnsCopiesAndDropsItsElements) {
  OpaqueVector<Cell> cells;
  EXPECT_TRUE(std::as_const(cells)->empty());
  cells->push_back({"a"});
  OpaqueVector<Cell> copy = cells;
  copy->push_back({"b"});
  EXPECT_EQ(cells->size(), 1u);
  EXPECT_EQ(copy->size(), 2u);
  cells = copy;
  EXPECT_EQ((*cells)[1].text, "b");
  OpaqueVector<Cell> moved = std::move(copy);
  EXPECT_EQ(moved->size(), 2u);
  moved.reset();
  EXPECT_TRUE(moved->empty());
}

}  // namespace
