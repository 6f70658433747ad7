// The host side of package-function registration: registers a package's functions with
// the host under the plug-in id "ZVRX", with ZYL_run_FuncID as their callback, and
// withdraws them through the same unregistration as the plug-in's own functions. The
// plug-in hands it to the package list at start and takes it back at shutdown.
#pragma once

#include "packages/function_registration.h"

// The registrar the plug-in installs. A host failure is answered as 7 (out of memory)
// or -1, so a failing host only costs the console message of that function.
PackageFunctionRegistrar& filemaker_package_registrar();
