// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/projection_bootstrap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "bounded_draw.h"
#include "core/error.h"
#include "core/twosex_lifetable.h"
#include "engine.h"
#include "work_team.h"

namespace stats_bootstrap {

using lifetable_core::ProjectionPlan;
using lifetable_core::ProjectionScratch;
using lifetable_core::ProjectionTable;
using lifetable_core::TwoSexCohort;

std::int64_t band_replicate_cap(std::int64_t days, std::size_t stages, std::int64_t value_cap) {
    return value_cap / ((days + 1) * static_cast<std::int64_t>(stages + 1));
}

std::int64_t lower_lambda_rank(std::int64_t n) {
    return (25 * n + 999) / 1000;
}

std::int64_t upper_lambda_rank(std::int64_t n) {
    return (975 * n + 999) / 1000;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kLambda = lifetable_core::twosex_index("lambda");
constexpr std::size_t kRate = lifetable_core::twosex_index("r");

// The values of one (day, series) of a treatment's bands over the replicates used so far: all
// of them, or once there are many only the `keep` smallest and `keep` largest, which hold every
// order statistic the two percentiles can need for any count up to the planned one.
struct Tails {
    std::vector<double> values;
    // Once the middle has been dropped, `keep` values are at most `low` and `keep` at least
    // `high`: a value from low to high changes neither the smallest nor the largest `keep`
    // values, and need not be kept (the count seen counts it).
    double low = kInf, high = -kInf;

    void add(double v) {
        if (v < low || v > high) values.push_back(v);
    }

    // Drops the middle once it is large; `all` drops it now (a count of values that differs from
    // the count seen tells that some were dropped before).
    void compact(std::size_t keep, bool all = false) {
        const std::size_t slack = all ? 0 : std::max<std::size_t>(keep, 16);
        if (values.size() <= 2 * keep + slack) return;
        const auto lower = values.begin() + static_cast<std::ptrdiff_t>(keep);
        std::nth_element(values.begin(), lower - 1, values.end());
        low = *(lower - 1);
        const auto upper = values.end() - static_cast<std::ptrdiff_t>(keep);
        std::nth_element(lower, upper, values.end());
        high = *upper;
        values.erase(lower, upper);
    }

    // The q-th percentile of the n values seen: the classic rule of linear interpolation
    // between order statistics, +infinity when it needs one that is.
    double percentile(std::size_t n, double q) const {
        const double h = static_cast<double>(n - 1) * q / 100;
        const auto l = static_cast<std::size_t>(std::floor(h));
        const double fraction = h - static_cast<double>(l);
        const double a = at(n, l);
        if (fraction == 0 || l + 1 >= n) return a;
        const double b = at(n, l + 1);
        if (std::isinf(a) || std::isinf(b)) return kInf;
        return a + fraction * (b - a);
    }

    // The value of rank k (0-based, ascending) among n; values must be sorted.
    double at(std::size_t n, std::size_t k) const {
        return values.size() == n || k < values.size() / 2 ? values[k]
                                                           : values[values.size() - (n - k)];
    }
};

// One projected treatment of a run.
struct Treatment {
    std::size_t cohort = 0;
    lifetable_core::TwoSexSamplePlan values_plan;
    ProjectionPlan plan;
    std::vector<std::pair<std::size_t, double>> start_stages;
    std::vector<std::string> stage_names;
    std::size_t series = 0;  // banded series: every stage total, the total, any consumption
    std::size_t width = 0;   // days of the bands: 0 ... observed last day
    std::int64_t cap = 0;
    std::size_t keep = 0;
    // Per iteration of the current chunk.
    std::vector<double> lambda;
    std::vector<char> valid;
    std::vector<double> rows;  // series x width x chunk: a day's values side by side
    std::size_t chunk = 0;
    std::vector<std::size_t> used;  // positions in the chunk of the rows the bands take
    std::vector<Tails> tails;       // series x width
    std::vector<std::pair<double, std::int64_t>> ranked;  // (lambda, iteration) of valid ones
    std::int64_t n_valid = 0, n_used = 0;
};

constexpr std::size_t kLanes = lifetable_core::kProjectionLanes;
// Days and series merged by one task: enough that a task outweighs taking it.
constexpr std::size_t kColumnsPerTask = 64;

struct Worker {
    lifetable_core::TwoSexScratch values_scratch;
    std::vector<double> values;
    ProjectionScratch scratch;
    ProjectionTable table;
    // Per projected treatment, one table per lane: each keeps its treatment's cells.
    std::vector<std::array<ProjectionTable, kLanes>> lane_tables;
    std::array<std::vector<double>, kLanes> starts;
    lifetable_core::LaneScratch lanes;
};

Engine seeded_engine(const std::optional<std::uint64_t>& seed) {
    if (seed) return Engine(*seed);
    std::random_device entropy;
    return Engine((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
}

// The generator as it stood before an iteration, kept every so often so that a sample can be
// drawn again from the nearest one before it.
struct Snapshot {
    std::int64_t iteration;
    Engine engine;
};

class Run {
  public:
    Run(const std::vector<TwoSexCohort>& cohorts, const ProjectionRequest& request,
        const BootstrapOptions& options)
        : cohorts_(cohorts),
          request_(request),
          options_(options),
          engine_(seeded_engine(options.random_state)),
          team_(options.threads > 0 ? options.threads
                                    : std::max(1u, std::thread::hardware_concurrency())) {
        for (const auto& c : cohorts_) {
            if (c.individuals.size() > std::numeric_limits<std::uint32_t>::max())
                throw lifetable_core::Error("Too many records to resample.");
            draw_offset_.push_back(draws_per_iteration_);
            draws_per_iteration_ += c.individuals.size();
        }
        const std::int64_t n_boot = std::max<std::int64_t>(0, options.n_boot);
        double cost = static_cast<double>(draws_per_iteration_);
        for (std::size_t k = 0; k < request_.projected.size(); ++k) {
            Treatment& t = treatments_.emplace_back();
            const TwoSexCohort& c = cohorts_[request_.projected[k]];
            t.cohort = request_.projected[k];
            t.values_plan = lifetable_core::make_sample_plan(c);
            t.plan = lifetable_core::make_projection_plan(c);
            t.start_stages = lifetable_core::start_stages(c, request_.start);
            for (const auto& s : c.stages) t.stage_names.push_back(s.name);
            t.series = lifetable_core::banded_series(t.plan.cells);
            t.width = static_cast<std::size_t>(request_.last_day.at(k) + 1);
            // The cap counts every banded series: the consumption series share the values.
            t.cap = band_replicate_cap(request_.days, t.series - 1, request_.band_value_cap);
            const auto planned = static_cast<std::size_t>(std::min(n_boot, t.cap));
            t.keep = static_cast<std::size_t>(std::ceil(0.025 * static_cast<double>(planned))) + 3;
            t.tails.resize(t.series * t.width);
            cost +=
                static_cast<double>(t.width) *
                static_cast<double>(t.plan.cells.size() + t.plan.cells.move_to.size() + t.series);
        }
        // A chunk of iterations is a few milliseconds of every thread's work: cancel answers
        // quickly and the waits between the steps of a chunk stay small.
        const double per_chunk = static_cast<double>(team_.size()) * 8e6 / std::max(cost, 1.0);
        chunk_ = static_cast<std::size_t>(std::clamp(per_chunk, 64.0, 8192.0));
        workers_.resize(team_.size());
        for (auto& w : workers_) w.lane_tables.resize(treatments_.size());
    }

    ProjectionBootstrap run() {
        ProjectionBootstrap out;
        out.n_boot = std::max<std::int64_t>(0, options_.n_boot);
        const std::int64_t n_boot = out.n_boot;
        // At most about a thousand snapshots, whatever the iteration count.
        const auto chunks =
            (n_boot + static_cast<std::int64_t>(chunk_) - 1) / static_cast<std::int64_t>(chunk_);
        const std::int64_t stride = std::max<std::int64_t>(1, (chunks + 1023) / 1024);
        auto chunk_at = [&](std::int64_t first) {
            return static_cast<std::size_t>(
                std::max<std::int64_t>(0, std::min<std::int64_t>(n_boot - first, chunk_)));
        };
        std::int64_t b = 0, chunk_index = 0;
        // The draws of a chunk are taken while the chunk before it is analysed: one task of its
        // batch draws them, in order, into the other buffer.
        if (n_boot > 0) {
            snapshots_.push_back({0, engine_});
            ++chunk_index;
            draw_chunk(chunk_at(0), draws_);
        }
        while (b < n_boot) {
            if (options_.cancel && options_.cancel()) break;
            const std::size_t count = chunk_at(b);
            const std::int64_t next = b + static_cast<std::int64_t>(count);
            const std::size_t next_count = chunk_at(next);
            if (next_count > 0 && chunk_index++ % stride == 0)
                snapshots_.push_back({next, engine_});
            run_chunk(b, count, next_count);
            std::swap(draws_, next_draws_);
            b = next;
            if (options_.progress) options_.progress(b, n_boot);
        }
        out.n_completed = b;
        for (auto& t : treatments_) out.treatments.push_back(finish(t, b));
        if (options_.progress) options_.progress(n_boot, n_boot);
        return out;
    }

  private:
    void draw(Engine& engine, std::uint32_t* out) {
        for (const auto& c : cohorts_) {
            draw_many_below(engine, c.individuals.size(), c.individuals.size(), out);
            out += c.individuals.size();
        }
    }

    void draw_chunk(std::size_t count, std::vector<std::uint32_t>& into) {
        into.resize(count * draws_per_iteration_);
        for (std::size_t i = 0; i < count; ++i)
            draw(engine_, into.data() + i * draws_per_iteration_);
    }

    // Analyses the chunk in draws_ and, meanwhile, draws the next `next_count` iterations.
    void run_chunk(std::int64_t first, std::size_t count, std::size_t next_count) {
        for (auto& t : treatments_) {
            t.lambda.assign(count, 0.0);
            t.valid.assign(count, 0);
            // Once the cap is reached no further row is used: none is projected.
            if (t.n_used < t.cap) t.rows.resize(count * t.series * t.width);
            t.chunk = count;
        }
        const std::size_t T = treatments_.size();
        const std::size_t groups = (count + kLanes - 1) / kLanes;
        const std::size_t drawing = next_count > 0 ? 1 : 0;
        team_.run(drawing + groups * T, [&](std::size_t task, std::size_t worker) {
            if (task < drawing) {
                draw_chunk(next_count, next_draws_);
                return;
            }
            task -= drawing;
            const std::size_t first_lane = task / T * kLanes;
            samples(task % T, first_lane, std::min(count, first_lane + kLanes), workers_[worker]);
        });
        for (auto& t : treatments_) {
            t.used.clear();
            for (std::size_t i = 0; i < count; ++i) {
                if (!t.valid[i]) continue;
                ++t.n_valid;
                if (!std::isnan(t.lambda[i]))
                    t.ranked.emplace_back(t.lambda[i], first + static_cast<std::int64_t>(i));
                if (t.n_used < t.cap) {
                    t.used.push_back(i);
                    ++t.n_used;
                }
            }
        }
        std::vector<std::pair<std::size_t, std::size_t>> columns;
        for (std::size_t k = 0; k < T; ++k)
            if (!treatments_[k].used.empty())
                for (std::size_t col = 0; col < treatments_[k].tails.size(); col += kColumnsPerTask)
                    columns.emplace_back(k, col);
        team_.run(columns.size(), [&](std::size_t task, std::size_t) {
            Treatment& t = treatments_[columns[task].first];
            const std::size_t from = columns[task].second;
            for (std::size_t col = from; col < std::min(from + kColumnsPerTask, t.tails.size());
                 ++col) {
                for (const std::size_t i : t.used) t.tails[col].add(t.rows[col * t.chunk + i]);
                t.tails[col].compact(t.keep);
            }
        });
    }

    // Iterations [first, last) of the chunk (at most kLanes) for projected treatment k.
    void samples(std::size_t k, std::size_t first, std::size_t last, Worker& w) {
        Treatment& t = treatments_[k];
        const bool banded = t.n_used < t.cap;
        std::array<const ProjectionTable*, kLanes> tables{};
        std::array<const std::vector<double>*, kLanes> starts{};
        std::array<double*, kLanes> rows{};
        std::size_t lanes = 0;
        w.values.resize(t.values_plan.values());
        for (std::size_t i = first; i < last; ++i) {
            const std::uint32_t* draws =
                draws_.data() + i * draws_per_iteration_ + draw_offset_[t.cohort];
            lifetable_core::twosex_sample_values(t.values_plan, draws, w.values_scratch,
                                                 w.values.data());
            t.lambda[i] = w.values[kLambda];
            if (t.start_stages.empty() && !banded) {
                t.valid[i] = 1;
                continue;
            }
            ProjectionTable& table = w.lane_tables[k][lanes];
            lifetable_core::sample_projection_table(t.plan, draws, w.scratch, table);
            w.starts[lanes] =
                lifetable_core::start_state(table, w.values[kRate], request_.start, t.start_stages);
            if (!request_.start.from_eggs() && w.starts[lanes].empty()) continue;
            t.valid[i] = 1;
            if (!banded) continue;
            tables[lanes] = &table;
            starts[lanes] = &w.starts[lanes];
            rows[lanes] = t.rows.data() + i;
            ++lanes;
        }
        if (lanes > 0)
            lifetable_core::project_banded_lanes(t.plan, tables.data(), starts.data(), lanes,
                                                 static_cast<std::int64_t>(t.width) - 1, w.lanes,
                                                 rows.data(), t.chunk);
    }

    ProjectionUncertainty finish(Treatment& t, std::int64_t completed) {
        ProjectionUncertainty u;
        u.lambda_n_valid = static_cast<std::int64_t>(t.ranked.size());
        u.bands_n_valid = t.n_valid;
        u.bands_n_used = t.n_used;
        if (!t.ranked.empty()) {
            u.lower = projected_sample(t, lower_lambda_rank(u.lambda_n_valid), completed);
            u.upper = projected_sample(t, upper_lambda_rank(u.lambda_n_valid), completed);
        }
        if (t.n_used == 0) return u;
        const auto n = static_cast<std::size_t>(t.n_used);
        using lifetable_core::SeriesKind;
        const std::size_t S = t.stage_names.size();
        for (std::size_t s = 0; s < t.series; ++s) {
            ProjectionBand& band = u.bands.emplace_back();
            band.kind = s < S        ? SeriesKind::stage_total
                        : s == S     ? SeriesKind::total
                        : s == S + 1 ? SeriesKind::consumption
                                     : SeriesKind::consumption_cumulative;
            band.name = s < S        ? t.stage_names[s]
                        : s == S     ? "total"
                        : s == S + 1 ? "consumption"
                                     : "consumption_cumulative";
            band.low.resize(t.width);
            band.high.resize(t.width);
        }
        team_.run(t.tails.size(), [&](std::size_t col, std::size_t) {
            Tails& tails = t.tails[col];
            if (tails.values.size() != n) tails.compact(t.keep, true);
            std::sort(tails.values.begin(), tails.values.end());
            ProjectionBand& band = u.bands[col / t.width];
            band.low[col % t.width] = tails.percentile(n, 2.5);
            band.high[col % t.width] = tails.percentile(n, 97.5);
        });
        return u;
    }

    // The replicate at 1-based rank k of (lambda, iteration), drawn again and projected with the
    // run's start over the days asked.
    ProjectionSample projected_sample(Treatment& t, std::int64_t k, std::int64_t completed) {
        const auto at = t.ranked.begin() + (k - 1);
        std::nth_element(t.ranked.begin(), at, t.ranked.end());
        ProjectionSample s{k, at->second, at->first, {}};
        auto from =
            std::upper_bound(snapshots_.begin(), snapshots_.end(), s.iteration,
                             [](std::int64_t b, const Snapshot& x) { return b < x.iteration; });
        Engine engine = std::prev(from)->engine;
        std::vector<std::uint32_t> draws(draws_per_iteration_);
        for (std::int64_t b = std::prev(from)->iteration; b <= s.iteration && b < completed; ++b)
            draw(engine, draws.data());
        const std::uint32_t* mine = draws.data() + draw_offset_[t.cohort];
        Worker& w = workers_[0];
        w.values.resize(t.values_plan.values());
        lifetable_core::twosex_sample_values(t.values_plan, mine, w.values_scratch,
                                             w.values.data());
        lifetable_core::sample_projection_table(t.plan, mine, w.scratch, w.table);
        const auto n0 =
            lifetable_core::start_state(w.table, w.values[kRate], request_.start, t.start_stages);
        s.projection = lifetable_core::project(w.table, n0, request_.days, t.stage_names);
        return s;
    }

    const std::vector<TwoSexCohort>& cohorts_;
    const ProjectionRequest& request_;
    const BootstrapOptions& options_;
    Engine engine_;
    WorkTeam team_;
    std::vector<Worker> workers_;
    std::vector<Treatment> treatments_;
    std::vector<std::size_t> draw_offset_;
    std::size_t draws_per_iteration_ = 0;
    std::size_t chunk_ = 16;
    std::vector<std::uint32_t> draws_, next_draws_;
    std::vector<Snapshot> snapshots_;
};

}  // namespace

ProjectionBootstrap projection_bootstrap(const std::vector<TwoSexCohort>& cohorts,
                                         const ProjectionRequest& request,
                                         const BootstrapOptions& options) {
    if (options.n_boot > kMaxIterations)
        throw lifetable_core::Error("Iteration count must be at most 10000000.");
    if (options.n_boot > 0 && cohorts.empty())
        throw lifetable_core::Error("Individuals sheet has no data rows.");
    Run run(cohorts, request, options);
    return run.run();
}

}  // namespace stats_bootstrap
