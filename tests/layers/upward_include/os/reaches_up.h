// SPDX-License-Identifier: MIT
// A service of the lowest layer that includes the drawing surface above it: the
// layer check must refuse it.
#pragma once

#include "gdi/gdi.h"
