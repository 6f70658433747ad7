// Temporary folders with theme files for the Markdown page tests.
#pragma once

#include "tests/support/scratch_folder.h"

// A fresh folder under the temporary folder, removed with everything in it.
using TempFolder = test_support::ScratchFolder;
