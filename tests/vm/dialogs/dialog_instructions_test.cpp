// ALERT, CONFIRM and REQUEST run on the virtual machine, answered from scripted answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/vm/dialogs/dialog_vm_fixture.h"

namespace {

namespace ui = zyl::ui;
namespace desktop = zyl::desktop;

using DialogInstructions = DialogVmTest;

// One row of the table: the instructions to run, the answer queued for them, and what must come
// back and be shown. The result is written as show() prints a cell, kind before value, such as
// "bool:1".
struct Case {
  const char* body;
  std::optional<ui::DialogAnswer> answer;  // none: nothing scripted
  const char* result;
  const char* message;               // of the dialog shown
  std::vector<std::string> buttons;
  const char* field = "";            // REQUEST's preset
};

// Button 1 yields true, or the entered text for REQUEST; button 2 and a missing answer yield false
// or empty text. With REQUEST 4 the answer {2, "Alice"} gives "text:", so text typed before
// cancelling is dropped. Captions left off the stack fall back to OK and Cancel.
TEST_F(DialogInstructions, AnswerFromScriptedAnswersOrTheCancelAnswer) {
  const ui::DialogAnswer first{1, std::nullopt};
  const ui::DialogAnswer second{2, std::nullopt};
  const Case cases[] = {
      {"LDSTR \"Delete?\"\nCONFIRM 1", first, "bool:1", "Delete?", {"OK", "Cancel"}},
      {"LDSTR \"Delete?\"\nCONFIRM 1", second, "bool:0", "Delete?", {"OK", "Cancel"}},
      {"LDSTR \"Delete?\"\nLDSTR \"Yes\"\nCONFIRM 2", first, "bool:1", "Delete?", {"Yes", "Cancel"}},
      {"LDSTR \"Delete?\"\nLDSTR \"Yes\"\nLDSTR \"No\"\nCONFIRM 3", second, "bool:0", "Delete?", {"Yes", "No"}},
      {"LDSTR \"Delete?\"\nLDSTR \"Yes\"\nLDSTR \"No\"\nCONFIRM 3", std::nullopt, "bool:0", "Delete?", {"Yes", "No"}},
      {"LDINT 42\nCONFIRM 1", first, "bool:1", "42", {"OK", "Cancel"}},  // a number as the message
      {"LDSTR \"Name?\"\nLDSTR \"Bob\"\nREQUEST 2", ui::DialogAnswer{1, "Alice"}, "text:Alice", "Name?", {"OK", "Cancel"},
       "Bob"},
      {"LDSTR \"Name?\"\nLDSTR \"Bob\"\nLDSTR \"Save\"\nLDSTR \"Skip\"\nREQUEST 4", ui::DialogAnswer{2, "Alice"},
       "text:", "Name?", {"Save", "Skip"}, "Bob"},
      {"LDSTR \"Name?\"\nREQUEST 1", std::nullopt, "text:", "Name?", {"OK", "Cancel"}},
  };
  for (const Case& c : cases) {
    // The record of dialogs outlives a run, so without this the size check below would count
    // earlier rows too.
    desktop::clear_shown_dialogs();
    if (c.answer) desktop::queue_dialog_answer(*c.answer);
    EXPECT_EQ(show(run_body(c.body)), c.result) << c.body;
    ASSERT_EQ(desktop::shown_dialogs().size(), 1u) << c.body;
    const ui::DialogRequest& shown = desktop::shown_dialogs().front();
    EXPECT_EQ(shown.message, c.message) << c.body;
    EXPECT_EQ(shown.buttons, c.buttons) << c.body;
    EXPECT_EQ(shown.text, c.field) << c.body;
    // An answer left in the queue would be taken by the next row's dialog.
    EXPECT_EQ(desktop::queued_dialog_answers(), 0u) << c.body;
  }
}

// The 7 lies below the message; getting it back shows that ALERT removes its text and pushes
// nothing.
TEST_F(DialogInstructions, AlertShowsTheMessageAndLeavesTheStackBelow) {
  EXPECT_EQ(show(run_body("LDINT 7\nLDSTR \"Saved\"\nALERT")), "int:7");
  ASSERT_EQ(desktop::shown_dialogs().size(), 1u);
  EXPECT_EQ(desktop::shown_dialogs().front().message, "Saved");
}

TEST_F(DialogInstructions, ArgumentCountOutsideTheRangeEndsTheRunWithAnError) {
  // Four is too many and zero too few, while CONFIRM 2 has an allowed count but an empty stack.
  for (const char* body : {"LDSTR \"a\"\nLDSTR \"b\"\nLDSTR \"c\"\nLDSTR \"d\"\nCONFIRM 4", "LDSTR \"a\"\nREQUEST 0",
                           "CONFIRM 2"}) {
    EXPECT_TRUE(show(run_body(body)).starts_with("text:ERROR")) << body;
  }
  EXPECT_TRUE(desktop::shown_dialogs().empty());
}

}  // namespace
