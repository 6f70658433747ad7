// GENHASH: the key, IV and RSA modes refuse with their mode number instead of doing
// nothing; other modes are unknown options. Digests and HMACs (modes 0 and 1) are
// tested with the services in tests/services/crypto.
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/vm_test_support.h"

namespace {

using GenHash = VmTest;

TEST_F(GenHash, EveryModeRaisesItsOwnError) {
  // Arguments as the compiler pushes them for create_key("pass", 32) and the like.
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"LDINT 9\nLDSTR \"abc\"\nLDINT 1\nGENHASH 0", "Unknown hash method: 9"},
      {"LDSTR \"pass\"\nLDINT 32\nGENHASH 2", "GENHASH option not supported: 2"},
      {"LDSTR \"pass\"\nLDINT 16\nGENHASH 3", "GENHASH option not supported: 3"},
      {"LDINT 2\nLDSTR \"key\"\nLDSTR \"abc\"\nLDINT 1\nGENHASH 4", "GENHASH option not supported: 4"},
      {"LDINT 2\nLDSTR \"abc\"\nLDSTR \"sig\"\nLDSTR \"pub\"\nLDINT 1\nGENHASH 5",
       "GENHASH option not supported: 5"},
      {"LDSTR \"abc\"\nGENHASH 6", "GENHASH with unknown option: 6"},
      {"LDSTR \"abc\"\nGENHASH -1", "GENHASH with unknown option: -1"},
  };
  for (const auto& c : cases) {
    const std::string shown = show(run_body(c.body));
    EXPECT_EQ(shown.rfind(std::string("text:ERROR - Exception: ") + c.error + "(pc:", 0), 0u)
        << c.body << "\n" << shown;
  }
}

}  // namespace
