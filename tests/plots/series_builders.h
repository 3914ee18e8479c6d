// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small curve sets for the figure tests.
#include <string>
#include <vector>

#include "core/lifetable.h"

namespace test_series {

// A Series over ages 0..n-1 with simple, distinct curves.
inline lifetable_core::Series ramp(int n, double scale = 1) {
    lifetable_core::Series s;
    for (int a = 0; a < n; ++a) {
        s.age.push_back(a);
        s.lx.push_back(1.0 - a / static_cast<double>(n));
        s.mx.push_back(scale * a);
        s.ex.push_back(scale * (n - a));
    }
    return s;
}

inline lifetable_core::SeriesMap map_of(const std::vector<std::string>& labels, int n = 10) {
    lifetable_core::SeriesMap m;
    double scale = 1;
    for (const auto& l : labels) m.emplace_back(l, ramp(n, scale++));
    return m;
}

}  // namespace test_series
