// SPDX-License-Identifier: GPL-3.0-or-later
// The classic life table's parameters as the tables, writers and views show them.
#include <array>

#include "core/lifetable.h"

namespace lifetable_core {
namespace {

using Field = ParamField<LifeTableParams>;

// A Field joins a parameter's names and number rule to a function that reads its value from
// LifeTableParams, so one definition serves each list it is put in.
constexpr Field kR0{{"R0", "R0"}, [](const LifeTableParams& p) { return p.R0; }};
constexpr Field kT{{"T", "T"}, [](const LifeTableParams& p) { return p.T; }};
constexpr Field krm{{"rm", "rm"}, [](const LifeTableParams& p) { return p.rm; }};
constexpr Field klambda{{"lambda", "lambda", NumberRule::real, "\u03bb"},
                        [](const LifeTableParams& p) { return p.lambda; }};
constexpr Field kDT{{"DT", "DT", NumberRule::real, {}, true},
                    [](const LifeTableParams& p) { return p.DT; }};
constexpr Field ke0{{"e0", "e0"}, [](const LifeTableParams& p) { return p.e0; }};
constexpr Field kvida_media{{"vida_media", "mean_lifespan"},
                            [](const LifeTableParams& p) { return p.vida_media; }};
// The count is cast to double so that it can stand in the same list as the other parameters.
constexpr Field kn_individuos{
    {"n_individuos", "n_individuals", NumberRule::count},
    [](const LifeTableParams& p) { return static_cast<double>(p.n_individuos); }};

// A parameter added here enters classic_params() and is handed to param_columns for both column
// lists below.
constexpr std::array kClassic{kR0, kT, krm, klambda, kDT, ke0, kvida_media, kn_individuos};
// The first five of kClassic in the same order, without ke0, kvida_media and kn_individuos.
constexpr std::array kBoot{kR0, kT, krm, klambda, kDT};

}  // namespace

ParamList<LifeTableParams> classic_params() {
    return kClassic;
}
ParamList<LifeTableParams> boot_params() {
    return kBoot;
}

const std::vector<std::string>& summary_columns() {
    // Built on the first call and kept, so the reference returned stays valid; C++ runs this
    // initialisation once even when several threads arrive together.
    static const std::vector<std::string> cols = param_columns(classic_params(), false);
    return cols;
}

const std::vector<std::string>& summary_external_columns() {
    // The same parameters with the flag set to true, kept in a static of its own so that neither
    // list overwrites the other.
    static const std::vector<std::string> cols = param_columns(classic_params(), true);
    return cols;
}

}  // namespace lifetable_core
