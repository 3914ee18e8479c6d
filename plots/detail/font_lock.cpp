// SPDX-License-Identifier: GPL-3.0-or-later
#include "font_lock.h"

namespace plot_utils::detail {

// Returns the process's one mutex, created on the first call.
std::recursive_mutex& font_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace plot_utils::detail
