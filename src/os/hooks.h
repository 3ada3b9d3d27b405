// SPDX-License-Identifier: MIT
// The points where a test build takes over the platform's answers: how much a file
// write may move, what finishing a file does, whether a memory block may be
// allocated, the screen's format and the colour dialog's answer.
//
// The library is linked with hooks_shipped.cpp, where each answers as if nothing were
// scripted; the test suites link their own implementation instead, which scripts
// failures and answers per thread. So the shipped library carries no test code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plotvane {
struct DeviceFormat;
}  // namespace plotvane

namespace plotvane::hooks {

// How many of `count` bytes the next write may move; *osError is set to the error to
// raise once they are written (0: none).
std::size_t WriteAllowance(std::size_t count, int* osError);
// Counts `written` bytes a write moved and returns how many may move before the write
// must come back here (SIZE_MAX: any number).
std::size_t WriteProgress(std::size_t written);
// A file is finished (synced, closed or about to be renamed into place): the error
// finishing it must fail with, 0 for none.
int FinishFile();
// Whether a memory block may be allocated now.
bool AllocationAllowed();
// The screen format that replaces the display's: false when there is none.
bool ScreenFormat(DeviceFormat* format);
// The answer a colour dialog gives instead of the headless cancel: false when none.
// The colour is a COLORREF (0x00BBGGRR).
bool ColorAnswer(int* result, std::uint32_t* color);

}  // namespace plotvane::hooks
