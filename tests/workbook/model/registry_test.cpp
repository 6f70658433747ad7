// The workbook registry: slots, handles, create, open, release and archives.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/zip_archives.h"
#include "workbook_test_support.h"

namespace {

using namespace zyl;

// Drives the workbook registry through its public calls and checks the returned handles, the
// records in workbookVector and the error texts. A handle carries the slot above its low 16 bits
// and a sheet or image position within them, while freeing a workbook and adding a sheet take the
// bare slot. The fixture empties the registry around each test, so slots count from 0 and handles
// can be written as literals. A released slot stays in the registry and is handed out again by a
// later create.
TEST(WorkbookHandles, Encoding) {
  EXPECT_EQ(makeExcelID(0), 0);
  EXPECT_EQ(makeExcelID(1), 65536);
  // Slot 1, position 3 gives 1 * 65536 + 3 = 65539, which the two calls below split back into 1
  // and 3.
  EXPECT_EQ(makeSheetID(1, 3), 65539);
  EXPECT_EQ(makeSheetID(2, 65536 + 5), 2 * 65536 + 5);  // position cut to 16 bits
  EXPECT_EQ(makeImageID(3, 1), 3 * 65536 + 1);
  EXPECT_EQ(slotOfHandle(65539), 1);
  EXPECT_EQ(positionOfHandle(65539), 3);
  // The highest slot is 32767. One more would need 0x80000000, which no longer fits a positive
  // int32_t.
  EXPECT_EQ(makeExcelID(kMaxWorkbookSlots - 1), 0x7FFF0000);
}

TEST_F(WorkbookTest, CreateGivesSlotsAndReusesReleasedOnes) {
  EXPECT_EQ(Excel_CreateWorkbook(nullptr, pathOf("a.xlsx"), true, "One"), 0);
  EXPECT_EQ(Excel_CreateWorkbook(nullptr, pathOf("b.xlsx"), true, "Two"), 65536);
  Excel_FreeWorkbook(0);
  EXPECT_EQ(Excel_CreateWorkbook(nullptr, pathOf("c.xlsx"), true, "Three"), 0);
  // The third workbook went into slot 0, so the registry did not grow. The check is fatal because
  // the code below indexes into it.
  ASSERT_EQ(workbookVector.size(), 2u);

  const ExcelWorkbook& book = workbookVector[0];
  EXPECT_TRUE(book.inUse);
  EXPECT_FALSE(book.readOnly);
  EXPECT_EQ(book.path, pathOf("c.xlsx"));
  EXPECT_EQ(book.author, "ZYL-Plugin for FileMaker");
  EXPECT_EQ(book.lastModifiedBy, "ZYL-Plugin for FileMaker");
  EXPECT_GT(book.created, 0);
  EXPECT_EQ(book.created, book.modified);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "Three");
  ASSERT_EQ(book.styles.size(), 1u);
  const ExcelStyle& base = book.styles[0];
  EXPECT_EQ(base.name, "Default");
  EXPECT_EQ(base.font.name, "Arial");
  EXPECT_EQ(base.font.size, 11);
  EXPECT_EQ(base.font.color.rgb, "000000");
  EXPECT_TRUE(base.fillColor.rgb.empty());
  // Creating the first sheet does not count as a use of the default style.
  EXPECT_EQ(base.useCount, 0);
}

TEST_F(WorkbookTest, AddSheetAndSheetLookup) {
  const int32_t slot = slotOfHandle(Excel_CreateWorkbook(nullptr, pathOf("a.xlsx"), true, "A"));
  const int32_t second = newWorkbook("First");
  EXPECT_EQ(slot, 0);
  // The result is the sheet's position in the workbook, not a handle: "First" holds 0, so this one
  // gets 1.
  EXPECT_EQ(Excel_AddSheet(second, "Second"), 1);
  EXPECT_EQ(Excel_AddSheet(second, "Second"), 2);  // duplicate names are accepted
  EXPECT_EQ(GetSheetFromSheetID(makeSheetID(second, 1)).name, "Second");
  // A workbook handle has position 0 and therefore also names the first sheet. Comparing addresses
  // shows that the lookup returns the stored sheet, not a copy.
  EXPECT_EQ(&GetSheetFromSheetID(makeExcelID(second)), &workbookVector[1].sheets[0]);

  Excel_FreeWorkbook(slot);
  // Slots 0 and 1 exist, so 7 is out of range; sheets 0 to 2 exist, so 3 is one past the end. Slot
  // 0 is in range but released, which gets a message of its own.
  const struct {
    int32_t handle;
    const char* error;
  } cases[] = {
      {-1, "Invalid Workbook Index"},
      {makeExcelID(7), "Invalid Workbook Index"},
      {makeSheetID(second, 3), "Invalid Sheet Index"},
      {makeExcelID(slot), "Excel archive inactive"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorText([&] { GetSheetFromSheetID(c.handle); }), c.error) << c.handle;
  // Excel_AddSheet gives the same text for a negative slot, one past the end and a released one.
  for (int32_t bad : {-1, 2, slot})
    EXPECT_EQ(errorText([&] { Excel_AddSheet(bad, "x"); }), "Invalid workbook index.") << bad;
}

TEST_F(WorkbookTest, SheetReferencesSurviveNewWorkbooks) {
  const int32_t slot = newWorkbook();
  ExcelSheet& sheet = GetSheetFromSheetID(makeExcelID(slot));
  // Growing the registry must leave existing records where they are, since callers hold references
  // into them; a container that copied its elements while growing would leave this one dangling.
  for (int i = 0; i < 100; ++i) newWorkbook();
  EXPECT_EQ(&sheet, &workbookVector[slot].sheets[0]);
}

TEST_F(WorkbookTest, ReleaseEmptiesTheSlotOnce) {
  const int32_t slot = newWorkbook();
  ExcelWorkbook& book = workbookVector[slot];
  // These entries are added by hand so that the emptiness checks after the release have something
  // to prove.
  book.sharedStrings.push_back("kept?");
  book.relationshipTargets["rId1"] = "xl/workbook.xml";
  book.definedNames.emplace_back("Area", "Sheet1!$A$1", false);
  Excel_FreeWorkbook(slot);
  EXPECT_FALSE(book.inUse);
  EXPECT_TRUE(book.sheets.empty() && book.styles.empty() && book.sharedStrings.empty() &&
              book.relationshipTargets.empty());
  EXPECT_TRUE(book.path.empty() && book.author.empty() && book.lastModifiedBy.empty());
  EXPECT_EQ(book.created, 0);
  EXPECT_EQ(book.modified, 0);
  EXPECT_EQ(book.definedNames.size(), 1u);  // kept until the slot is reused
  // A second release of the same slot is accepted quietly; a slot outside the registry is an
  // error.
  EXPECT_NO_THROW(Excel_FreeWorkbook(slot));
  for (int32_t bad : {-1, 1})
    EXPECT_EQ(errorText([&] { Excel_FreeWorkbook(bad); }), "Invalid workbook index.");

  newWorkbook();
  EXPECT_TRUE(workbookVector[slot].definedNames.empty());  // reuse replaces the record
}

TEST_F(WorkbookTest, CreateReplacesOnlyXlsxFiles) {
  // The file holds a single "x", so it is removed on the strength of its name, not its content.
  // Nothing is written in its place at creation.
  const std::string book = writeFile("old.xlsx");
  Excel_CreateWorkbook(nullptr, book, true, "S");
  EXPECT_FALSE(std::filesystem::exists(book));

  const std::string text = writeFile("notes.txt");
  EXPECT_EQ(errorText([&] { Excel_CreateWorkbook(nullptr, text, true, "S"); }),
            "Can only remove files with extention '.xlsx' with this function: " + text);
  EXPECT_TRUE(std::filesystem::exists(text));
  // The extension is matched with regard to case: an upper-case one is refused and the file stays.
  const std::string upper = writeFile("OLD.XLSX");
  EXPECT_NE(errorText([&] { Excel_CreateWorkbook(nullptr, upper, true, "S"); }),
            "<no exception>");
  EXPECT_TRUE(std::filesystem::exists(upper));
  EXPECT_EQ(workbookVector.size(), 1u);  // failed creates leave the registry alone
}

TEST_F(WorkbookTest, CreateExpandsHome) {
  const char* home = std::getenv("HOME");
  // The value is copied before setenv runs, because the pointer from getenv may not survive a
  // change to the environment.
  const std::string saved = home ? home : "";
  setenv("HOME", folder_.c_str(), 1);
  const std::string book = writeFile("home.xlsx");
  Excel_CreateWorkbook(nullptr, "~/home.xlsx", true, "S");
  setenv("HOME", saved.c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists(book));
  // The tilde is expanded for the file access, while the record keeps the path as it was given.
  EXPECT_EQ(workbookVector[0].path, "~/home.xlsx");
}

TEST_F(WorkbookTest, OpenMakesReadOnlyRecords) {
  const std::string book = writeFile("in.xlsx");
  // The file exists, so the mode is the sole reason for refusal; it must equal "r" exactly.
  for (const char* mode : {"rb", "w", "R", ""})
    EXPECT_EQ(errorText([&] { Excel_OpenWorkbook(nullptr, book, mode); }),
              "This version of the ZYL-plugin allows import only. Access mode must be 'r'.")
        << mode;
  // An existing folder is reported just like a missing file.
  EXPECT_EQ(errorText([&] { Excel_OpenWorkbook(nullptr, folder_.string(), "r"); }),
            "No such file: " + folder_.string());
  EXPECT_EQ(errorText([&] { Excel_OpenWorkbook(nullptr, pathOf("none.xlsx"), "r"); }),
            "No such file: " + pathOf("none.xlsx"));
  EXPECT_TRUE(workbookVector.empty());

  // Slot 0 is taken first, so the handle returned by the open below, 65536, differs from its slot
  // number 1.
  newWorkbook();
  ArchiveList owner;
  EXPECT_EQ(Excel_OpenWorkbook(&owner, book, "r"), 65536);
  const ExcelWorkbook& opened = workbookVector[1];
  EXPECT_TRUE(opened.readOnly);
  EXPECT_EQ(opened.ownerArchives, &owner);
  // Opening succeeds although the content is no workbook: the call sets up the record and leaves
  // sheets, styles and author for later reading.
  EXPECT_TRUE(opened.sheets.empty() && opened.styles.empty() && opened.author.empty());
  EXPECT_EQ(opened.created, 0);
}

TEST_F(WorkbookTest, FindOrCreateEntry) {
  EXPECT_EQ(findOrCreateWorkbookEntry(), 0);
  // The first call already marked its entry as in use, otherwise this one would return 0 again.
  EXPECT_EQ(findOrCreateWorkbookEntry(), 1);
  Excel_FreeWorkbook(0);
  EXPECT_EQ(findOrCreateWorkbookEntry(), 0);
  EXPECT_TRUE(workbookVector[0].inUse);
}

TEST_F(WorkbookTest, ArchivesTakeTheFirstClosedRecord) {
  ArchiveList owner;
  EXPECT_EQ(errorText([&] { OpenZIPFile(nullptr, pathOf("a.xlsx")); }),
            "ZIP archives need a running package");
  EXPECT_EQ(OpenZIPFile(&owner, pathOf("a.xlsx")), "ZIP<0>:");
  EXPECT_EQ(OpenZIPFile(&owner, pathOf("b.xlsx")), "ZIP<1>:");
  close_zip(owner, "ZIP<0>:");
  // Closing keeps the record in the list, so its number is given out again and the list stays at
  // two.
  EXPECT_EQ(OpenZIPFile(&owner, pathOf("c.xlsx")), "ZIP<0>:");
  EXPECT_EQ(owner.size(), 2u);
  close_all_archives(owner);
}

}  // namespace
