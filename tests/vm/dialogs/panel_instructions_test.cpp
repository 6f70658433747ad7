// The open and save panels (select_file, select_directory, save_file_dialogue) written
// in ZYL source, compiled, installed and run, answered from scripted answers: what the
// compiler pushes meets what the panel instructions read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/vm/dialogs/dialog_vm_fixture.h"

namespace {

namespace ui = zyl::ui;
namespace desktop = zyl::desktop;

using PanelInstructions = DialogVmTest;

struct Case {
  const char* expression;
  std::optional<ui::DialogAnswer> answer;  // none: nothing scripted (the cancel answer)
  const char* result;
  // The panel shown.
  ui::DialogKind kind;
  const char* message;
  const char* start_folder;
  bool choose_files;
  const char* proposed_name;
};

TEST_F(PanelInstructions, ChosenPathOrEmptyTextAndThePanelAsShown) {
  using K = ui::DialogKind;
  const ui::DialogAnswer cancel{2, std::nullopt};
  const Case cases[] = {
      {R"(select_file("Choose"))", ui::DialogAnswer{1, "/tmp/a.txt"}, "text:/tmp/a.txt", K::kOpenPanel, "Choose", "",
       true, ""},
      {R"(select_file("Choose", "/tmp"))", cancel, "text:", K::kOpenPanel, "Choose", "/tmp", true, ""},
      {R"(select_directory("Choose", "/tmp"))", ui::DialogAnswer{1, "/tmp/sub"}, "text:/tmp/sub", K::kOpenPanel,
       "Choose", "/tmp", false, ""},
      {R"(select_directory("Choose"))", std::nullopt, "text:", K::kOpenPanel, "Choose", "", false, ""},
      {R"(save_file_dialogue("Save", "a.txt", "/tmp"))", ui::DialogAnswer{1, "/tmp/b.txt"}, "text:/tmp/b.txt",
       K::kSavePanel, "Save", "/tmp", true, "a.txt"},
      {R"(save_file_dialogue("Save", "a.txt", "/tmp"))", cancel, "text:", K::kSavePanel, "Save", "/tmp", true, "a.txt"},
      {R"(save_file_dialogue("Save", "a.txt"))", ui::DialogAnswer{1, "/x/a.txt"}, "text:/x/a.txt", K::kSavePanel, "Save",
       "", true, "a.txt"},
      {R"(save_file_dialogue("Save"))", ui::DialogAnswer{1, std::nullopt}, "text:", K::kSavePanel, "Save", "", true, ""},
      // Texts below the arguments stay where they were: the answer takes the deepest slot.
      {R"("<" + select_file("Choose", "/tmp") + ">")", ui::DialogAnswer{1, "/tmp/a"}, "text:</tmp/a>", K::kOpenPanel,
       "Choose", "/tmp", true, ""},
      {R"("<" + save_file_dialogue("Save", "a.txt", "/tmp") + ">")", ui::DialogAnswer{1, "/tmp/a"}, "text:</tmp/a>",
       K::kSavePanel, "Save", "/tmp", true, "a.txt"},
  };
  for (const Case& c : cases) {
    desktop::clear_shown_dialogs();
    if (c.answer) desktop::queue_dialog_answer(*c.answer);
    EXPECT_EQ(run_expression(c.expression), c.result) << c.expression;
    ASSERT_EQ(desktop::shown_dialogs().size(), 1u) << c.expression;
    const ui::DialogRequest& shown = desktop::shown_dialogs().front();
    EXPECT_EQ(shown.kind, c.kind) << c.expression;
    EXPECT_EQ(shown.message, c.message) << c.expression;
    EXPECT_EQ(shown.start_folder, c.start_folder) << c.expression;
    EXPECT_EQ(shown.text, c.proposed_name) << c.expression;
    if (c.kind == K::kOpenPanel) {
      EXPECT_EQ(shown.choose_files, c.choose_files) << c.expression;
    }
    EXPECT_EQ(desktop::queued_dialog_answers(), 0u) << c.expression;
  }
}

// Counts the compiler never emits for a clean compile, and a stack holding fewer cells
// than the count, end the run with an error before any panel is shown.
TEST_F(PanelInstructions, BadArgumentCountsEndTheRunWithAnError) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"LDSTR \"a\"\nSELECTFILEFOLDER 0 1", "SELECTFILEFOLDER: argument count 0 outside 1 to 2"},
      {"LDSTR \"a\"\nLDSTR \"b\"\nLDSTR \"c\"\nSELECTFILEFOLDER 3 0", "SELECTFILEFOLDER: argument count 3 outside 1 to 2"},
      {"LDSTR \"a\"\nSAVE_FILE_DIA 0", "SAVE_FILE_DIA: argument count 0 outside 1 to 3"},
      {"LDSTR \"a\"\nLDSTR \"b\"\nLDSTR \"c\"\nLDSTR \"d\"\nSAVE_FILE_DIA 4", "SAVE_FILE_DIA: argument count 4 outside 1 to 3"},
      {"LDSTR \"a\"\nSELECTFILEFOLDER 2 1", "Stack underflow"},
      {"LDSTR \"a\"\nLDSTR \"b\"\nSAVE_FILE_DIA 3", "Stack underflow"},
  };
  for (const auto& c : cases) {
    const std::string shown = show(run_body(c.body));
    EXPECT_TRUE(shown.starts_with("text:ERROR")) << c.body << " -> " << shown;
    EXPECT_NE(shown.find(c.error), std::string::npos) << c.body << " -> " << shown;
  }
  EXPECT_TRUE(desktop::shown_dialogs().empty());
}

}  // namespace
