// Shutdown with workbooks still open: their slots are released and the temporary files
// of their container pictures removed.
#include "plugin/entry.h"
#include "workbook/drawings.h"
#include "workbook/workbook_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Opens two workbooks with a container picture each, closes one, shuts the plug-in down and checks
// that neither the slots nor the picture files are left. Slots and paths are noted beforehand,
// because the workbook entries cannot be consulted for them afterwards.
TEST(PluginShutdown, ReleasesOpenWorkbooksAndTheirTemporaryPictures) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                       ("zyl-shutdown-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::string> pictures;
  std::vector<int32_t> slots;
  for (const char* name : {"one.xlsx", "two.xlsx"}) {
    const int32_t excelID = zyl::Excel_CreateWorkbook(nullptr, (folder / name).string(), true, "Sheet");
    const zyl::ImageSource picture{zyl::ImageSource::Container, "", "photo.png", "not really a png",
                                   10 | (10u << 16)};
    const int32_t image = zyl::Excel_AddImage(excelID, picture);
    const int32_t slot = zyl::slotOfHandle(excelID);
    // The image handle is turned into a position within its workbook's image list.
    pictures.push_back(zyl::workbookVector[static_cast<size_t>(slot)]
                           .images[static_cast<size_t>(zyl::positionOfHandle(image))]
                           .path);
    slots.push_back(slot);
    // Without this check the later test for absence would also pass if no file had ever been
    // written.
    ASSERT_TRUE(std::filesystem::exists(pictures.back()));
  }
  // The first workbook is closed before shutdown; the second stays open.
  zyl::Excel_FreeWorkbook(slots[0]);

  Shutdown();

  for (const std::string& picture : pictures) EXPECT_FALSE(std::filesystem::exists(picture)) << picture;
  for (const int32_t slot : slots) EXPECT_EQ(zyl::liveWorkbook(slot), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
