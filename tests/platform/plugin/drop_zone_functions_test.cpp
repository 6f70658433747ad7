// The drop-zone functions against the host simulator: definition and its trace, the
// argument guards, removal by handle, and a drop starting the zone's script.
#include "plugin/drop_zone_functions.h"

#include "core/consolle.h"
#include "fmhost/simulator.h"
#include "platform/desktop/headless_desktop.h"
#include "plugin_base/plugin_state.h"

#include <gtest/gtest.h>

namespace {

namespace desktop = zyl::desktop;

// Calls the drop-zone functions directly with a simulated host behind them and watches what they
// leave in the result text, the global zone `dz`, the console and the headless desktop. The entry
// point given to the simulator does nothing, since the calls come straight from the tests.
// consolle_take hands out the text gathered since it was last taken or cleared, so a test clears
// the console when only later lines matter.
void silent_entry(fmx::ExternCallStruct*) {}

// Trace of the options when a definition passes none; the tests add the brace that closes the
// zone.
constexpr const char* kDefaultOptionsTrace =
    "opt{highlight=true, border=true, copyOnDrop=true, allowDirs=false, opacity=0.12, dragOpacity=0.25, "
    "extensions=[], acceptUTIs=[], debug=false}";

class DropZoneFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop::reset();
    consolle_clear();
    // Refers to the fixture's own `host`, so TearDown sets the pointer back to null before the
    // fixture is destroyed.
    gFMX_ExternCallPtr = &host.call_struct();
  }
  void TearDown() override {
    // `dz` is global and would carry over into the next test. The current handle is passed because
    // only a matching one removes the zone; file_name is cleared separately, as it can be filled
    // even when no zone exists.
    ZYL_RemoveDragAndDrop(dz.handle);
    dz.file_name.clear();
    gFMX_ExternCallPtr = nullptr;
    g_last_error = 0;
    consolle_clear();
    desktop::reset();
  }

  // Calls a function with text arguments; answers its code and puts its result text in
  // `result_text`.
  fmx::errcode call(PluginFunction& function, std::initializer_list<const char*> texts) {
    fmx::DataVect args;
    for (const char* text : texts)
      args.push_back(fmx::Data::host_text(text));
    fmx::Data result;
    const fmx::errcode code = function(0, host.environment(), args, result);
    // An empty result is turned into "" without asking for its text.
    result_text = result.empty() ? "" : result.get_as_text().utf8();
    return code;
  }

  fmhost::Simulator host{silent_entry, ""};
  std::string result_text;
};

TEST_F(DropZoneFunctionsTest, DefineTracesTheZoneAndKeepsTheFileName) {
  EXPECT_EQ(call(ZYL_DefineDragAndDrop, {"10 20 310 60", "Import"}), 0);
  EXPECT_EQ(result_text, "");
  EXPECT_EQ(dz.handle, 1);
  EXPECT_EQ(dz.file_name, "Simulated");
  EXPECT_EQ(consolle_take(), std::string("DD Startet:DropZone{handle=1, script=\"Import\", rel=(10,20 300x40), ") +
                                 kDefaultOptionsTrace + "}\n");

  EXPECT_EQ(call(ZYL_DefineDragAndDrop, {"0 0 50 10", "Other", R"({"extensions": "PDF, .Jpg"})"}), 0);
  EXPECT_EQ(consolle_take(), "DD Startet:DropZone{handle=1, script=\"Other\", rel=(0,0 50x10), opt{highlight=true, "
                             "border=true, copyOnDrop=true, allowDirs=false, opacity=0.12, dragOpacity=0.25, "
                             "extensions=[pdf,jpg], acceptUTIs=[], debug=false}}\n");
  // Two definitions, one overlay: the second takes the place of the first and keeps handle 1.
  EXPECT_EQ(desktop::visible_overlays().size(), 1u);
}

// Unreadable coordinates leave the earlier zone in force, and the trace shows that zone, not the
// one asked for. Without a window even a valid definition ends with an empty zone. Both cases
// answer code 0 and can be told apart only by the zone or its trace.
TEST_F(DropZoneFunctionsTest, InvalidCoordinatesKeepTheZoneAndNoWindowLosesIt) {
  ASSERT_EQ(call(ZYL_DefineDragAndDrop, {"10 20 310 60", "Import"}), 0);
  consolle_clear();
  EXPECT_EQ(call(ZYL_DefineDragAndDrop, {"10,20,310,60", "Other"}), 0);
  EXPECT_EQ(result_text, "");
  EXPECT_EQ(consolle_take(), std::string("DD Startet:DropZone{handle=1, script=\"Import\", rel=(10,20 300x40), ") +
                                 kDefaultOptionsTrace + "}\n");

  desktop::close_all_windows();
  EXPECT_EQ(call(ZYL_DefineDragAndDrop, {"10 20 310 60", "Other"}), 0);
  EXPECT_EQ(dz.handle, 0);
  EXPECT_EQ(dz.file_name, "Simulated"); // written in both states
  EXPECT_EQ(consolle_take(), std::string("DD Startet:DropZone{handle=0, script=\"\", rel=(0,0 0x0), ") +
                                 kDefaultOptionsTrace + "}\n");
}

TEST_F(DropZoneFunctionsTest, MissingArgumentsAndUpdate) {
  struct GuardCase {
    PluginFunction* function;
    std::initializer_list<const char*> arguments;
    const char* result;
  };
  // The guards report through the result text while the code stays 0. Define and Update share one
  // message, and Update with two arguments answers an empty text.
  const GuardCase cases[] = {
      {ZYL_DefineDragAndDrop, {"10 20 310 60"}, "ERROR: Define Drag and Drop, missing parameters"},
      {ZYL_UpdateDragAndDrop, {}, "ERROR: Define Drag and Drop, missing parameters"},
      {ZYL_RemoveDragAndDrop, {}, "ERROR: ZYL_RemoveDragAndDrop, missing parameters"},
      {ZYL_UpdateDragAndDrop, {"1", "moved"}, ""},
  };
  for (const GuardCase& c : cases) {
    EXPECT_EQ(call(*c.function, c.arguments), 0);
    EXPECT_EQ(result_text, c.result);
  }
  // Neither the guards nor the update define a zone or write a trace.
  EXPECT_EQ(dz.handle, 0);
  EXPECT_EQ(consolle_take(), "");
}

TEST_F(DropZoneFunctionsTest, RemoveNeedsTheZonesHandle) {
  ASSERT_EQ(call(ZYL_DefineDragAndDrop, {"10 20 310 60", "Import"}), 0);
  // A handle other than the zone's own is ignored without an error, and so is a text that is no
  // number.
  for (const char* stale : {"2", "0", "abc"}) {
    EXPECT_EQ(call(ZYL_RemoveDragAndDrop, {stale}), 0);
    EXPECT_EQ(dz.handle, 1) << stale;
  }
  EXPECT_EQ(call(ZYL_RemoveDragAndDrop, {"1"}), 0);
  EXPECT_EQ(result_text, "");
  EXPECT_EQ(dz.handle, 0);
  EXPECT_TRUE(desktop::visible_overlays().empty());
}

TEST_F(DropZoneFunctionsTest, DropStartsTheScriptWithThePathsOnLines) {
  ASSERT_EQ(call(ZYL_DefineDragAndDrop, {"10 20 310 60", "Import", R"({"extensions": "pdf"})"}), 0);
  consolle_clear();
  // The zone takes pdf only, so a lone .txt is refused and starts no script, as the count of one
  // below confirms.
  EXPECT_EQ(desktop::drop_files({"/x/notes.txt"}), desktop::DropOutcome::kRefused);
  // One matching file is enough for the whole drop to be accepted, and the script then gets both
  // paths, the .txt included.
  EXPECT_EQ(desktop::drop_files({"/a/b.pdf", "/c d/e.txt"}), desktop::DropOutcome::kDropped);
  ASSERT_EQ(host.scripts_started().size(), 1u);
  const fmhost::ScriptStart& start = host.scripts_started().front();
  EXPECT_EQ(start.script_name, "Import");
  EXPECT_EQ(start.file_name, "Simulated");
  EXPECT_EQ(start.control, 3);
  EXPECT_EQ(start.parameter, "/a/b.pdf\n/c d/e.txt");
  // "draggingEntered" appears twice because the refused drop had entered the zone as well.
  EXPECT_EQ(consolle_take(), "draggingEntered fired\n"
                             "draggingEntered fired\n"
                             "ZYL_PerformScript_UTF8:\n"
                             "ScriptName: Import\n"
                             "File: Simulated\n"
                             "Parameters:/a/b.pdf\n/c d/e.txt\n"
                             "\nAfterStartScript:0\n");
}

TEST_F(DropZoneFunctionsTest, TextHelpers) {
  EXPECT_EQ(ZYL::MakeText("Größe")->utf8(), "Größe");
  const std::unique_ptr<fmx::Data> data = ZYL::MakeTextData("a\nb");
  EXPECT_EQ(data->native_type(), fmx::DataType::kText);
  EXPECT_EQ(data->get_as_text().utf8(), "a\nb");
}

} // namespace
