// FileMaker arguments, EVAL, locale detection and container values, with the host
// simulator's calculation engine answering the evaluations.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmhost/evaluator.h"
#include "fmx/data.h"
#include "fmx/expr_env.h"
#include "fmx/host_link.h"
#include "tests/vm/data/data_fixture.h"
#include "vm/handlers_data.h"
#include "vm/host_state.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

namespace {

// A host whose evaluations the simulator's calculation engine answers; it records the
// expressions it was asked.
class EvalHost final : public fmx::Host {
 public:
  // Keeps its variables and fields between evaluations, so a test can set a field first or read a
  // variable that an earlier Let assigned.
  fmhost::Evaluator evaluator{fmhost::FileInfo{}};
  std::vector<std::string> asked;

  fmx::errcode evaluate(const fmx::ExprEnv&, const fmx::Text& expression, fmx::Data& result,
                        fmx::ErrorRecord&) override {
    asked.push_back(TextAsUTF8String2(expression));
    // The answer is computed from the UTF-8 text just recorded, so `asked` shows exactly what the
    // engine saw. The return code is 0 even for an expression the engine cannot evaluate; such a
    // failure shows in the result alone.
    result = evaluator.evaluate(asked.back());
    return 0;
  }
  // This and the overrides below complete the interface: they report success and leave their
  // result arguments untouched.
  fmx::errcode execute_file_sql(const fmx::ExprEnv&, const fmx::Text&, const fmx::Text&,
                                const fmx::DataVect&, fmx::RowVect&, fmx::ErrorRecord&) override {
    return 0;
  }
  fmx::errcode register_function(const fmx::FunctionRegistration&, fmx::ErrorRecord&) override { return 0; }
  fmx::errcode unregister_function(const fmx::QuadChar&, std::int16_t, fmx::ErrorRecord&) override {
    return 0;
  }
  fmx::errcode start_script(const fmx::Text&, const fmx::Text&, std::uint8_t, const fmx::Data&,
                            fmx::ErrorRecord&) override {
    return 0;
  }
};

// Saves and restores the process-wide locale values a test changes.
class FileMakerData : public DataVm {
 protected:
  // The base set-up runs first and the base tear-down last, so the values are saved and restored
  // while the base fixture is in place.
  void SetUp() override {
    DataVm::SetUp();
    saved_date_ = std_date_format;
    saved_point_ = std_dec_point;
    saved_formats_ = fmx::text_formats();
  }
  void TearDown() override {
    std_date_format = saved_date_;
    std_dec_point = saved_point_;
    fmx::set_text_formats(saved_formats_);
    DataVm::TearDown();
  }
  EvalHost host;
  // Holds a pointer to `host`, which is declared before it and therefore destroyed after it.
  fmx::ExprEnv env{&host};

 private:
  std::string saved_date_;
  std::string saved_point_;
  fmx::TextFormats saved_formats_;
};

// Builds a date by default; for a time the date parts are passed as zeros, and for a timestamp all
// six numbers count.
fmx::Data date_value(int y, int m, int d, fmx::DataType type = fmx::DataType::kDate, int h = 0,
                     int mi = 0, int s = 0) {
  return fmx::Data::host_date_time(fmx::DateTime{y, m, d, h, mi, s}, type);
}

// The first argument is the name of the function to call and gets no type, so 14 arguments meet 13
// types and the last cell pushed is number 12. Each argument is converted to the type at its
// position, whatever type the host gave it.
TEST_F(FileMakerData, ArgumentsOfEveryType) {
  std_date_format = "%d.%m.%Y";
  fmx::BinaryData picture;
  picture.add(fmx::QuadChar('P', 'N', 'G', 'f'), 3, "abc");
  fmx::DataVect args;
  args.push_back(fmx::Data::host_text("f"));
  args.push_back(fmx::Data::host_number(42.9));                                   // int
  args.push_back(fmx::Data::host_number(5e9));                                    // long
  args.push_back(fmx::Data::host_text("h\xC3\xA9"));                              // string
  args.push_back(fmx::Data::host_number(1));                                      // bool
  args.push_back(fmx::Data::host_number(2.5));                                    // double
  args.push_back(date_value(1969, 12, 24));                                       // date
  args.push_back(fmx::Data::host_text("11.12.2019"));                             // date from text
  args.push_back(date_value(0, 0, 0, fmx::DataType::kTime, 1, 2, 3));             // time
  args.push_back(date_value(2019, 12, 11));                                       // timestamp from a date
  args.push_back(date_value(2019, 12, 11, fmx::DataType::kTimeStamp, 10, 0, 1));  // timestamp
  args.push_back(fmx::Data::host_binary(picture));                                // container
  args.push_back(fmx::Data::host_text("not a container"));                        // container
  args.push_back(fmx::Data::host_text("{}"));                                     // json
  const std::vector<var_types> types{TYPE_INT,  TYPE_LONG,      TYPE_STRING,    TYPE_BOOL, TYPE_DOUBLE,
                                     TYPE_DATE, TYPE_DATE,      TYPE_TIME,      TYPE_TIMESTAMP,
                                     TYPE_TIMESTAMP, TYPE_CONTAINER, TYPE_CONTAINER, TYPE_JSON};
  ZYL_Runtime rt;
  rt.initRuntime();
  parseAndMatchParameters(rt, args, types);
  ASSERT_EQ(rt.sp, 12);
  std::vector<std::string> shown;
  for (int i = 0; i <= rt.sp; ++i) shown.push_back(show(rt.stack[static_cast<size_t>(i)]));
  // 42.9 loses its fraction. Dates count seconds from 1970, so 1969-12-24, eight days earlier, is
  // -8 * 86400 = -691200. The time 1:02:03 is 3600 + 120 + 3 = 3723, and a date taken as a
  // timestamp means its midnight. The text given for a container yields -1 where the real
  // container has index 0.
  EXPECT_EQ(shown, (std::vector<std::string>{"int:42", "long:5000000000", "text:h\xC3\xA9", "bool:1",
                                             "double:2.5", "date:-691200", "date:1576022400",
                                             "time:3723", "timestamp:1576022400",
                                             "timestamp:1576058401", "type14:0", "type14:-1",
                                             "type11:0"}));
  // The JSON argument's cell has its type but no document behind it, although the text was "{}".
  EXPECT_EQ(rt.stack[12].json(), nullptr);
  EXPECT_EQ(Container_GetData(rt, rt.stack[10], "PNGf"), "abc");

  ZYL_Runtime bad;
  bad.initRuntime();
  EXPECT_THROW(
      {
        try {
          // The inner try checks the message and throws again, so that EXPECT_THROW still sees the
          // exception. TYPE_ARRAY is the second type, which means that one conversion has
          // succeeded before the failure.
          parseAndMatchParameters(bad, args, {TYPE_INT, TYPE_ARRAY});
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Unsupported parameter type.");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(bad.sp, 0);  // the int before it stays pushed
}

// These arguments arrive as text and not as host values, so the conversion depends on the
// spelling, the date format and the decimal point.
TEST_F(FileMakerData, TextArgumentsOfZyluFunctions) {
  struct Case {
    var_types type;
    const char* text;
    const char* point;
    const char* shown;
  };
  // The bool spellings are case-sensitive: "True" is true, "true" is not. Numbers are read up to
  // the first character that does not fit, so "12,5" is 12.5 with a decimal comma but 12 with a
  // point, and "12abc" is 12.
  const Case cases[] = {
      {TYPE_BOOL, "1", ",", "bool:1"},         {TYPE_BOOL, "T", ",", "bool:1"},
      {TYPE_BOOL, "True", ",", "bool:1"},      {TYPE_BOOL, "true", ",", "bool:0"},
      {TYPE_BOOL, "yes", ",", "bool:0"},       {TYPE_DOUBLE, "12,5", ",", "double:12.5"},
      {TYPE_DOUBLE, "12,5", ".", "double:12"}, {TYPE_INT, "12abc", ".", "int:12"},
      {TYPE_LONG, "5000000000", ".", "long:5000000000"},
      {TYPE_DATE, "11.12.2019", ".", "date:1576022400"},
      {TYPE_TIME, "01:01:01", ".", "time:3661"},
      {TYPE_STRING, "abc", ".", "text:abc"},
  };
  // Day before month: "11.12.2019" has to be read as 11 December to give 1576022400.
  std_date_format = "%d.%m.%Y";
  for (const Case& c : cases) {
    std_dec_point = c.point;
    ZYL_Runtime rt;
    rt.initRuntime();
    addParameterToStack(rt, c.type, c.text);
    ASSERT_EQ(rt.sp, 0);
    EXPECT_EQ(show(rt.stack[0]), c.shown) << c.text;
  }
}

// Mode 1 assigns: the value lies below the variable's name on the stack, and both are gone
// afterwards. Mode 0 evaluates the text on top and leaves the result there as text. Other modes,
// such as 2, are refused.
TEST_F(FileMakerData, EvalBuildsLetExpressions) {
  struct Case {
    vstack value;
    const char* point;
    const char* expression;  // empty: the error below
    const char* error;
  };
  vstack date(TYPE_DATE);
  date.lval = 1576022400;  // 2019-12-11
  vstack time(TYPE_TIME);
  time.lval = 3661;
  vstack stamp(TYPE_TIMESTAMP);
  stamp.lval = 1576058401;
  // Numbers are written with six decimals and the case's decimal point, integers included. Quotes
  // and backslashes in texts get a backslash before them. Dates are passed as month, day, year;
  // the timestamp is 36001 seconds past midnight of that date, hence Time(10;0;1). A JSON value
  // has no such form and raises the error.
  const Case cases[] = {
      {double_cell(2.5), ",", "Let($x=2,500000;1)", ""},
      {int_cell(3), ".", "Let($x=3.000000;1)", ""},
      {text_cell("a\"b\\c"), ".", "Let($x=\"a\\\"b\\\\c\";1)", ""},
      {date, ".", "Let($x=Date(12;11;2019);1)", ""},
      {time, ".", "Let($x=Time(1;1;1);1)", ""},
      {stamp, ".", "Let($x=Timestamp ( Date(12;11;2019);Time(10;0;1));1)", ""},
      {vstack(TYPE_JSON), ".", "", "EVAL:Datatype not implemented yet:  "},
  };
  for (const Case& c : cases) {
    // The decimal point is held both in std_dec_point and in the text formats; both are set, so
    // that the two sides agree on how 2,500000 is written.
    std_dec_point = c.point;
    fmx::TextFormats formats;
    formats.decimal_point = *c.point;
    fmx::set_text_formats(formats);
    // The host is shared by the cases, so its record is emptied before each one; otherwise the
    // count of one evaluation below would fail from the second case on.
    host.asked.clear();
    ZYL_Runtime rt;
    rt.initRuntime();
    rt.push(c.value);
    rt.push(text_cell("$x"));
    if (*c.expression != '\0') {
      EvaluateFileMaker(rt, env, 1);
      ASSERT_EQ(host.asked.size(), 1u);
      EXPECT_EQ(host.asked[0], c.expression);
      EXPECT_EQ(rt.sp, -1);
    } else {
      try {
        EvaluateFileMaker(rt, env, 1);
        // Reached when nothing was thrown; without it the case would pass silently.
        ADD_FAILURE() << "no error";
      } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), c.error);
      }
    }
  }
  // The simulator took the text assignment: $x holds the text with its quote.
  fmx::set_text_formats(fmx::TextFormats{});
  ZYL_Runtime rt;
  rt.initRuntime();
  rt.push(text_cell("say \"hi\""));
  rt.push(text_cell("$$y"));
  EvaluateFileMaker(rt, env, 1);
  // Shows the assignment's effect and not just its text: the escaped quotes have to come back as
  // plain ones.
  ASSERT_NE(host.evaluator.variable("$$y"), nullptr);
  EXPECT_EQ(TextAsUTF8String2(host.evaluator.variable("$$y")->get_as_text()), "say \"hi\"");
  // Names that are not FileMaker variables are refused before anything is evaluated.
  for (const char* name : {"x", "$", "$a;1)&Let($b", "$a=1"}) {
    host.asked.clear();
    rt.push(int_cell(1));
    rt.push(text_cell(name));
    EXPECT_THROW(EvaluateFileMaker(rt, env, 1), std::invalid_argument) << name;
    EXPECT_TRUE(host.asked.empty());
    // Takes the value and the name off again, so each name starts from the same stack.
    rt.pop(2);
  }
  // Evaluation of an expression; "?" is an error.
  rt.push(text_cell("1 + 2"));
  EvaluateFileMaker(rt, env, 0);
  EXPECT_EQ(show(rt.top()), "text:3");
  rt.push(text_cell("Nonsense ( )"));
  // The host returns 0 here as well, so the exception comes from looking at the answer and not
  // from an error code.
  EXPECT_THROW(EvaluateFileMaker(rt, env, 0), std::invalid_argument);
  EXPECT_THROW(EvaluateFileMaker(rt, env, 2), std::invalid_argument);
}

// Detection takes the date format and the decimal point from the host's text formats. The cases
// differ in both the order of the date parts and the separators, so a value left over from the
// case before would be noticed.
TEST_F(FileMakerData, LocaleDetection) {
  struct Case {
    fmx::TextFormats formats;
    const char* date_format;
    const char* point;
  };
  const Case cases[] = {
      {{',', "%d.%m.%Y", "%H:%M:%S", "%d.%m.%Y %H:%M:%S"}, "%d.%m.%Y", ","},
      {{'.', "%Y-%m-%d", "%H:%M:%S", "%Y-%m-%d %H:%M:%S"}, "%Y-%m-%d", "."},
      {{'.', "%m/%d/%y", "%H:%M:%S", "%m/%d/%y %H:%M:%S"}, "%m/%d/%y", "."},
  };
  for (const Case& c : cases) {
    fmx::set_text_formats(c.formats);
    auto_detect_locale(env);
    EXPECT_EQ(std_date_format, c.date_format);
    EXPECT_EQ(std_dec_point, c.point);
    EXPECT_TRUE(locale_initialized);
    EXPECT_EQ(appVersion, "Pro 21.0.1");
    EXPECT_FALSE(isServer);
  }
}

// A 1x1 GIF (header and logical screen of 3x2 pixels are all that the size reader needs).
void write_gif(const std::string& path, int width, int height) {
  // Width and height fill the low byte of their two-byte fields and the high bytes are zero, so
  // sizes up to 255 can be written. The file is 35 bytes long, the number that ContainersFromFiles
  // expects at the end of its result.
  std::ofstream out(path, std::ios::binary);
  const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a', static_cast<unsigned char>(width), 0,
                                 static_cast<unsigned char>(height), 0, 0x80, 0, 0, 0, 0, 0,
                                 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02,
                                 0x44, 0x01, 0x00, 0x3B};
  out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(FileMakerData, ContainersFromFiles) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zyl_vm_data_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_gif((dir / "pic.GIF").string(), 3, 2);
  { std::ofstream((dir / "README").string()) << "read me"; }
  { std::ofstream((dir / "doc.pdf").string()) << "%PDF-1.4"; }
  { std::ofstream((dir / "other.gif").string()) << "x"; }
  const std::string d = dir.string() + "/";
  // In f, c takes a GIF and then a PDF as two streams of one container, while r is loaded, read,
  // cleared and read again. In g, both files have the GIF extension, so the second load asks for a
  // stream type the container already has.
  const std::string source =
      "package t;\nfunction f()\n container c;\n container r;\n"
      " container_loadfile(c, \"" + d + "pic.GIF\");\n"
      " container_loadfile(c, \"" + d + "doc.pdf\");\n"
      " container_loadfile(r, \"" + d + "README\");\n"
      " string s = get_imagesize(\"" + d + "pic.GIF\") + \"|\" + get_imagesize(\"" + d + "README\");\n"
      " s = s + \"|\" + container_getfilename(c) + \"|\" + container_getdata(c) + \"|\" + "
      "container_getdata(r, \"FILE\");\n"
      " clear(r);\n s = s + \"|\" + container_getdata(r, \"FILE\") + \"|\" + string(length(container_getdata(c, \"GIFf\")));\n"
      " return s;\nend\n"
      "function g()\n container c;\n container_loadfile(c, \"" + d + "pic.GIF\");\n"
      " container_loadfile(c, \"" + d + "other.gif\");\nend\n";
  const vstack result = compile_and_run(source, "f");
  // README is no image, hence 0x0. The file name and the data read without a stream name are those
  // of the PDF, loaded last. The empty part is r after clear, and 35 is the length of the GIF
  // stream, which the PDF did not displace.
  EXPECT_EQ(show(result), "text:3x2|0x0|doc.pdf|%PDF-1.4|read me||35");
  ASSERT_TRUE(runtime);
  ASSERT_TRUE(runtime->host);
  ASSERT_EQ(runtime->host->containers.size(), 2u);
  // Width is in the low 16 bits and height above them. c, the first local, keeps the picture's
  // size after the PDF was added.
  EXPECT_EQ(Container_GetSize(*runtime, runtime->locals[0]), 3u | (2u << 16));
  // This run replaces `runtime`, so everything checked on f's containers has to come before it.
  const vstack second = compile_and_run(source, "g");
  EXPECT_NE(show(second).find("Stream 'GIFf' already exists in the container"), std::string::npos);
  std::filesystem::remove_all(dir);

  // The extension decides, in any mix of cases. Types have four characters, so "SVG " is padded
  // with a blank; an unknown or absent extension gives "FILE".
  EXPECT_EQ(getContainerTypeFromFileName("a.JPeG"), "JPEG");
  EXPECT_EQ(getContainerTypeFromFileName("a.svg"), "SVG ");
  EXPECT_EQ(getContainerTypeFromFileName("noext"), "FILE");
  EXPECT_EQ(getContainerTypeFromFileName("x.docx"), "FILE");
}

// GetFMContainer evaluates the expression on top of the stack and leaves a container there. The
// fields are set in the simulator first, so that "T::pic" and "T::ref" have something to answer.
TEST_F(FileMakerData, ContainersFromFileMaker) {
  fmx::BinaryData data;
  data.add_fnam(fmx::Text::host_made("image:photo.png"));
  data.add(fmx::QuadChar('P', 'N', 'G', 'f'), 2, "pp");
  data.add_size(640, 480);
  host.evaluator.set_field("T::pic", fmx::Data::host_binary(data));
  host.evaluator.set_field("T::ref", fmx::Data::host_text("file:README"));
  ZYL_Runtime rt;
  rt.initRuntime();
  rt.push(text_cell("T::pic"));
  GetFMContainer(rt, env);
  ASSERT_EQ(rt.top().type, TYPE_CONTAINER);
  EXPECT_EQ(Container_GetFileName(rt, rt.top()), "photo.png");
  // An empty stream name picks the picture's data, not the file name or size stored beside it. The
  // name itself has lost its "image:" prefix.
  EXPECT_EQ(Container_GetData(rt, rt.top(), ""), "pp");
  EXPECT_EQ(Container_GetSize(rt, rt.top()), 640u | (480u << 16));
  rt.push(text_cell("T::ref"));
  GetFMContainer(rt, env);
  // A text that refers to a file gives a container with a name but no data; the "file:" prefix is
  // dropped and the file is not read.
  EXPECT_EQ(Container_GetFileName(rt, rt.top()), "README");
  EXPECT_EQ(Container_GetData(rt, rt.top(), ""), "");
  rt.push(text_cell("1 + 1"));
  // The result is the number 2, which is neither a container nor a file reference.
  EXPECT_THROW(GetFMContainer(rt, env), std::runtime_error);
  // Stream types have four characters, so a name of seven is refused as an argument and not
  // answered with empty data.
  EXPECT_THROW(Container_GetData(rt, rt.stack[0], "TOOLONG"), std::invalid_argument);
}

}  // namespace
