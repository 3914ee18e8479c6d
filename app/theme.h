// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace app {

// Fusion with its standard light palette, or Fusion with a dark palette, for the whole
// application; every window is redrawn at once.
void apply_theme(bool dark);

}  // namespace app
