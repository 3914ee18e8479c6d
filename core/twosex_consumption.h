// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The consumption rates of a cohort: what its individuals ate, day by day, turned into the
// net consumption rate C0, the transformation rate Qp, the stable consumption rate psi, the
// finite predation rate omega, the mean amounts by stage and sex, and the curves by age and
// stage. The sample plan carries each individual's amounts and sums of them, so a bootstrap
// sample costs a short row per individual (its days one by one only for a sample whose rate
// lies far from the cohort's).
#include <cstdint>

#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"

namespace lifetable_core {

// Adds the consumption arrays of `cohort` to its plan (already holding its individuals and
// their completed spells); nothing for a cohort not analysed for consumption.
void add_consumption_plan(const TwoSexCohort& cohort, TwoSexSamplePlan& plan);

// Expands psi's weighted amounts around the rate r (the cohort's own) into the plan, once
// add_consumption_plan has run; nothing when r is not a number or the expansion would not
// be accurate for rates near it.
void add_psi_expansion(double r, TwoSexSamplePlan& plan);

// The consumption values of the sample at draws[0 .. plan.size() - 1] into their places of
// `values`, whose two-sex values (the counts, R0, r, lambda) are already set; times_drawn[i]
// is how often individual i was drawn. Sums over individuals run in draw order (with whole
// amounts any order gives the same sums). NaN throughout for a cohort without counted rows.
void consumption_sample_values(const TwoSexSamplePlan& plan, const std::uint32_t* draws,
                               const std::uint32_t* times_drawn, TwoSexScratch& scratch,
                               double* values);

// c_xj, k_x, q_x and the cumulative q_x of the cohort, over the ages of curves.age.
void fill_consumption_curves(const TwoSexCohort& cohort, const TwoSexSamplePlan& plan,
                             TwoSexCurves& curves);

}  // namespace lifetable_core
