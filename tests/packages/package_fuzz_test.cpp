// Malformed package texts: truncated, bit-flipped and random inputs must fail with an
// exception or a refusal and leave the installed packages exactly as they were.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/consolle.h"
#include "core/diagnostics_channel.h"
#include "package_fixtures.h"
#include "packages/base64.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"
#include "packages/portable_archive.h"

namespace {

using package_fixtures::FunctionSpec;

const FunctionSpec kRead{"Read", {TYPE_STRING}, TYPE_STRING, 1500};
const FunctionSpec kSum{"Sum", {TYPE_INT, TYPE_DOUBLE}, TYPE_DOUBLE, 0};

// Everything an installation may change, as one comparable text.
std::string snapshot() {
  // Only committed state goes in: the records of pack in their order, then the name index. Two
  // snapshots are equal only if the packages also kept their positions.
  std::string state;
  for (const package& record : pack) {
    std::string part;
    serialize_save(record.labels, part);
    state += record.name + '|' + part;
    serialize_save(record.extrefs, part);
    state += part;
    serialize_save(record.binary, part);
    state += part;
    serialize_save(record.string_literals, part);
    state += part + record.info + '#';
  }
  // The ordered map makes the text independent of the order in which functionMap iterates.
  std::map<std::string, std::pair<int, int>> names;
  for (const auto& [name, info] : functionMap) names[name] = {info.package_index, info.label_index};
  for (const auto& [name, where] : names)
    state += name + ':' + std::to_string(where.first) + '/' + std::to_string(where.second) + ';';
  return state;
}

class MalformedPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keep the header warnings out of the test log.
    set_diagnostics_channel(diagnostics_);
    set_package_progress_stream(nullptr);
    reset_installed();
    CompiledPackage lib = package_fixtures::make_package("lib", {kRead, kSum});
    lib.number_literals = {"1.5"};
    variable global;
    global.name = "count";
    global.type = TYPE_INT;
    lib.globals = {global};
    // The link to base gives the body a filled link table, so cuts and flips can hit that part
    // too.
    package_fixtures::add_call(lib, package_fixtures::make_link("base", {"Helper", {}}));
    body_ = build_package_body(lib).bytes;
    text_ = package_fixtures::package_text(lib);
  }
  void TearDown() override {
    // diagnostics_ is a member of the fixture, so the channel must leave it before the fixture is
    // destroyed.
    set_diagnostics_channel(std::cerr);
    clear_all_packages();
    set_package_progress_stream(&std::cout);
    consolle_clear();
  }

  // Installs "base" and "app" (which calls into "lib"), and an older "lib".
  void reset_installed() {
    // lib is installed before app, so app's link to Sum finds its callee at once. The snapshot
    // comes last and becomes the baseline for feed.
    clear_all_packages();
    installPackage(package_fixtures::package_text(
        package_fixtures::make_package("base", {{"Helper", {}}})));
    installPackage(package_fixtures::package_text(package_fixtures::make_package("lib", {kRead, kSum})));
    CompiledPackage app = package_fixtures::make_package("app", {});
    package_fixtures::add_call(app, package_fixtures::make_link("lib", kSum));
    installPackage(package_fixtures::package_text(app));
    consolle_clear();
    before_ = snapshot();
  }

  // Feeds one input; a failure must leave everything unchanged.
  void feed(const std::string& text) {
    bool installed = false;
    try {
      installed = installPackage(text);
    } catch (const std::exception&) {
      installed = false;
    }
    if (installed) {
      // A changed input may still be a valid package. It then replaces an installed one, so the
      // baseline is built anew before the next input.
      ++accepted_;
      reset_installed();
      return;
    }
    ++refused_;
    // ASSERT_EQ leaves only feed; the calling loop goes on with its next input.
    ASSERT_EQ(snapshot(), before_) << "a refused input changed the installed packages";
  }

  std::string body_;
  std::string text_;
  std::ostringstream diagnostics_;
  std::string before_;
  int accepted_ = 0;
  int refused_ = 0;
};

TEST_F(MalformedPackageTest, TruncatedBodiesAndTexts) {
  // Each proper prefix of the body is encoded again, so the base64 stays well formed and the cut
  // is met by the body reader. The second loop cuts the finished text instead, at every seventh
  // length.
  for (std::size_t length = 0; length < body_.size(); ++length)
    feed(base64_encode_unpadded(body_.substr(0, length)));
  for (std::size_t length = 0; length < text_.size(); length += 7) feed(text_.substr(0, length));
  EXPECT_GT(refused_, 0);
}

TEST_F(MalformedPackageTest, BitFlippedBodies) {
  // The fixed seed repeats the same mutations on each run with the same standard library.
  std::mt19937 random(20261216);
  std::uniform_int_distribution<std::size_t> position(0, body_.size() - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  for (int round = 0; round < 3000; ++round) {
    std::string mutated = body_;
    // One to three flips: rounds 0, 1, 2, 3 give 1, 2, 3, 1. Two flips may meet on one bit and
    // cancel out, which leaves the body valid.
    int flips = 1 + round % 3;
    for (int i = 0; i < flips; ++i) mutated[position(random)] ^= static_cast<char>(1 << bit(random));
    feed(base64_encode_unpadded(mutated, kBase64LineLength));
  }
  EXPECT_GT(refused_, 1000);
}

TEST_F(MalformedPackageTest, RandomBodiesAndTexts) {
  std::mt19937 random(7);
  // The distribution draws int because the standard does not define it for char types.
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 400);
  for (int round = 0; round < 1000; ++round) {
    std::string noise(length(random), '\0');
    for (char& c : noise) c = static_cast<char>(byte(random));
    feed(base64_encode_unpadded(noise));
    // Noise behind a plausible start: the header-length prefix and a preamble.
    feed(base64_encode_unpadded(body_.substr(0, 4 + 3 + round % 40) + noise));
    // Raw bytes go in without encoding, so this call tests the text layer, not the body reader.
    feed(noise);
  }
  // Unlike flipped bodies, noise may not be installed even once.
  EXPECT_EQ(accepted_, 0);
}

}  // namespace
