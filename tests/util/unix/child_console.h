// SPDX-License-Identifier: MIT
// Kept for tests written before the toolkit: include "toolkit.h" and call
// test::runWithConsole instead.
#pragma once

#include "toolkit.h"

namespace uninstall::testing {

using test::anonymousFile;
using test::ChildResult;
using test::kChildCrashed;
using test::kChildException;
using test::readWhole;

inline ChildResult runInChild(const std::string& input, const std::function<int()>& body) {
    return test::runWithConsole(input, body);
}

}  // namespace uninstall::testing
