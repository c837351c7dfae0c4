// SPDX-License-Identifier: MIT
// Kept for tests written before the toolkit: include "toolkit.h" instead.
#pragma once

#include "toolkit.h"
