// Shared fixture of the workbook model tests: an empty registry for every test and a
// private temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/error_text.h"
#include "workbook/workbook_registry.h"

class WorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyl::workbookVector.clear();
    folder_ = std::filesystem::temp_directory_path() /
              ("zyl_workbook_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    zyl::workbookVector.clear();
    std::filesystem::remove_all(folder_);
  }

  std::string pathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::string writeFile(const std::string& name, const std::string& content = "x") const {
    std::ofstream(pathOf(name)) << content;
    return pathOf(name);
  }
  // A new workbook (no file behind it) and its slot.
  int32_t newWorkbook(const std::string& sheetName = "Sheet1") const {
    return zyl::slotOfHandle(
        zyl::Excel_CreateWorkbook(nullptr, pathOf("book.xlsx"), true, sheetName));
  }

  std::filesystem::path folder_;
};

