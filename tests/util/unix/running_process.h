// SPDX-License-Identifier: MIT
// Kept for tests written before the toolkit: include "toolkit.h" and use
// test::RunningProcess instead.
#pragma once

#include "toolkit.h"

namespace uninstall::testing {

using test::RunningProcess;

}  // namespace uninstall::testing
