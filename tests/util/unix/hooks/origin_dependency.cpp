// SPDX-License-Identifier: MIT
// The library hook_origin needs, found only beside it.
extern "C" int originAnswer() {
    return 0;
}
