// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <mutex>

namespace plot_utils::detail {

// Cairo keeps one table of scaled fonts for the whole process, and the cairo of Debian 12
// (1.16) can drop a font there while another thread draws with it: the export then ends in an
// assertion of cairo_scaled_font_destroy. Every step that makes, draws with or lets go of
// fonts holds this lock; encoding and compressing the drawn pixels does not, so an export
// still encodes its figures on every core. Recursive, as drawing a figure draws its texts.
std::recursive_mutex& font_lock();

using FontLock = std::lock_guard<std::recursive_mutex>;

}  // namespace plot_utils::detail
