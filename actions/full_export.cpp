// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/full_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <regex>

#include "actions/archive.h"
#include "actions/file_names.h"
#include "core/error.h"
#include "core/output_folder.h"
#include "plots/figure.h"
#include "plots/raster.h"
#include "plots/task_pool.h"
#include "workbook/results_writer.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using lifetable_core::Error;
using plot_utils::FigurePtr;

// This order sets the order of the figures and of the report's chart pages, and the length enters
// the file total in run_full_export.
constexpr std::array<const char*, 3> metrics{"lx", "mx", "ex"};

// A name the figures of a full export take: "<name>_lx_300dpi.png", any metric, resolution
// and format of the set.
bool is_figure_name(const std::string& name) {
    static const std::regex own(R"(.+_(lx|mx|ex)_(300|600)dpi\.(png|jpg|eps))");
    return std::regex_match(name, own);
}

// One figure of the set and the names of the files it is written to, in writing order.
struct FigureJob {
    const char* metric = "lx";
    // Not owned: the caller's full map for an overlay, or a one-treatment map in
    // FigureSet::singles_. Both must stay alive and in place while the job is used.
    const SeriesMap* series_map = nullptr;
    // Grouped by resolution, then format: resolution d and format f sit at d * formats + f. With
    // 300 and 600 dpi and png, jpg, eps, index 3 is the 600 dpi png. FigureSet::check and write
    // both index by this layout.
    std::vector<std::string> files;
};

void make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw Error("Cannot create the folder " + folder.string() + ": " + ec.message() + ".");
    // Covers a path that already exists as something other than a folder when create_directories
    // has reported no error for it.
    if (!fs::is_directory(folder, ec))
        throw Error("Cannot create the folder " + folder.string() +
                    ": a file of that name exists.");
}

std::vector<FigureJob> plan_figures(const SeriesMap& series_map,
                                    const std::vector<SeriesMap>& singles,
                                    const std::vector<int>& dpis,
                                    const std::vector<std::string>& formats) {
    std::vector<FigureJob> jobs;
    std::vector<std::string> names;
    for (const char* metric : metrics) {
        jobs.push_back({metric, &series_map, {}});
        names.push_back(std::string("overlay_") + metric);
    }
    for (const auto& single : singles) {
        const std::string stem = file_name_label(single.front().first);
        for (const char* metric : metrics) {
            jobs.push_back({metric, &single, {}});
            names.push_back(stem + "_" + metric);
        }
    }
    names = distinct_names(names);
    for (std::size_t j = 0; j < jobs.size(); ++j)
        for (int dpi : dpis)
            for (const auto& format : formats)
                jobs[j].files.push_back(names[j] + "_" + std::to_string(dpi) + "dpi." + format);
    return jobs;
}

// What one figure task holds at most: a band of the raster and the encoded files of one
// resolution, which for a chart stay far below the raw size of its largest raster.
std::uint64_t task_bytes(FigSize size, const std::vector<int>& dpis) {
    // `dpis` must not be empty, since the result of max_element is dereferenced; write returns
    // early when there are no files. A 9.8 by 4.8 inch figure at 600 dpi gives about 6000 by 3000
    // pixels, or 72 million bytes, plus the band.
    const double dpi = *std::max_element(dpis.begin(), dpis.end());
    const double margin = 0.2;
    const double w = std::ceil((size.width + margin) * dpi);
    const double h = std::ceil((size.height + margin) * dpi);
    return static_cast<std::uint64_t>(plot_utils::RasterFigure::default_band_bytes +
                                      std::max(w, 1.0) * std::max(h, 1.0) * 4);
}

// Reports files written to `progress`; a cancel seen at a report stops the export.
class ProgressCounter {
  public:
    ProgressCounter(const Progress& progress, std::size_t total)
        : progress_(progress), total_(static_cast<std::int64_t>(total)) {}
    // Every file written is counted, also those finished after a cancel, so that the count
    // says which files are complete.
    void files_written(std::size_t count) {
        std::lock_guard lock(mutex_);
        for (std::size_t k = 0; k < count; ++k) progress_(++written_, total_);
        if (progress_.cancelled()) throw Error("The export was stopped.");
    }
    static void report(std::int64_t done, std::int64_t total, const Progress& progress) {
        if (progress.cancelled()) throw Error("The export was stopped.");
        progress(done, total);
    }

  private:
    const Progress& progress_;
    std::int64_t total_;
    std::int64_t written_ = 0;
    std::mutex mutex_;
};

// Failures of the libraries below (file system, memory) as the one error type of the unit.
template <class F>
auto as_export_error(F&& work) {
    try {
        return work();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(lifetable_core::out_of_memory_message("writing the export"));
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

// The pages of the report: the summary table, then the overlays of every metric.
std::vector<FigurePtr> report_pages(const std::vector<lifetable_core::SummaryRow>& summary_df,
                                    const SeriesMap& series_map, const ChartLabels* labels,
                                    FigSize fig_size) {
    // Both make_pdf_report and the advance check in run_full_export build their pages here, so the
    // pages checked are made the same way as the pages written.
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : summary_df)
        cells.push_back(lifetable_core::param_cells(row.Tratamento, row,
                                                    lifetable_core::classic_params(),
                                                    lifetable_core::CellForm::report));
    std::vector<FigurePtr> pages;
    pages.push_back(
        plot_utils::table_page("Life Table Summary", lifetable_core::summary_columns(), cells));
    for (const char* metric : metrics)
        pages.push_back(plot_utils::fig_metric(metric, series_map, {}, true, labels, fig_size));
    return pages;
}

// The figure set of an export: what is drawn, and under which file names.
class FigureSet {
  public:
    FigureSet(const SeriesMap& series_map, const std::vector<int>& dpis,
              const std::vector<std::string>& formats, const ChartLabels* labels, FigSize fig_size)
        : dpis_(dpis), formats_(formats), labels_(labels), fig_size_(fig_size) {
        if (series_map.empty()) throw Error("No data loaded.");
        if (std::any_of(dpis.begin(), dpis.end(), [](int d) { return d <= 0; }))
            throw Error("Resolutions must be positive.");
        for (const auto& entry : series_map) singles_.push_back(SeriesMap{entry});
        jobs_ = plan_figures(series_map, singles_, dpis, formats);
    }
    FigureSet(const FigureSet&) = delete;  // the jobs point into singles_
    FigureSet& operator=(const FigureSet&) = delete;

    // Throws, before anything is written, the error the first figure that cannot be drawn
    // would meet, named after its file.
    void check(unsigned threads) const {
        // Without formats the jobs have no files, and the lookup of a file name for the error
        // message below would run past the end.
        if (formats_.empty()) return;
        auto check_job = [&](std::size_t j) {
            const FigureJob& job = jobs_[j];
            const FigurePtr fig = figure(job);
            for (std::size_t d = 0; d < dpis_.size(); ++d) {
                try {
                    plot_utils::check_figure_formats(*fig, dpis_[d], formats_);
                } catch (const Error& e) {
                    // The first file of the resolution serves for all its formats, because stem()
                    // drops the extension: a failure at 600 dpi is reported as "overlay_lx_600dpi:
                    // ...".
                    const fs::path file = job.files[d * formats_.size()];
                    throw Error(file.stem().string() + ": " + e.what());
                }
            }
        };
        const unsigned workers = plot_utils::worker_count(threads, jobs_.size(), 0);
        as_export_error([&] { plot_utils::run_tasks(jobs_.size(), workers, check_job); });
    }

    // Writes the files into `folder`, the held folder of out_dir; see export_all_figures.
    // Returns the files reached through the held folder.
    std::vector<std::string> write(const lifetable_core::OutputFolder& folder, unsigned threads,
                                   const Progress& progress) const {
        std::vector<std::string> paths;
        for (const auto& job : jobs_)
            for (const auto& name : job.files) paths.push_back(folder.file(name).string());
        if (paths.empty()) return paths;

        ProgressCounter counter(progress, paths.size());
        // One task per figure and resolution, the finest first: the largest images are
        // started early and the small ones fill in behind them, so no core idles at the end.
        std::vector<std::size_t> order(dpis_.size());
        for (std::size_t d = 0; d < order.size(); ++d) order[d] = d;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return dpis_[a] > dpis_[b]; });
        const std::size_t tasks = jobs_.size() * dpis_.size();
        auto render = [&](std::size_t task) {
            const std::size_t d = order[task / jobs_.size()];
            const FigureJob& job = jobs_[task % jobs_.size()];
            const FigurePtr fig = figure(job);
            std::vector<fs::path> files;
            for (std::size_t k = 0; k < formats_.size(); ++k)
                files.push_back(folder.file(job.files[d * formats_.size() + k]));
            plot_utils::save_figure_formats(*fig, files, dpis_[d], formats_);
            counter.files_written(files.size());
        };
        const unsigned workers =
            plot_utils::worker_count(threads, tasks, task_bytes(fig_size_, dpis_));
        as_export_error([&] { plot_utils::run_tasks(tasks, workers, render); });
        return paths;
    }

  private:
    FigurePtr figure(const FigureJob& job) const {
        return plot_utils::fig_metric(job.metric, *job.series_map, {}, true, labels_, fig_size_);
    }

    std::vector<int> dpis_;
    std::vector<std::string> formats_;
    const ChartLabels* labels_;
    FigSize fig_size_;
    std::vector<SeriesMap> singles_;
    std::vector<FigureJob> jobs_;
};

}  // namespace

std::vector<std::string> export_all_figures(const SeriesMap& series_map, const fs::path& out_dir,
                                            const std::vector<int>& dpis,
                                            const std::vector<std::string>& formats,
                                            const ChartLabels* labels, FigSize fig_size,
                                            unsigned threads, const Progress& progress) {
    const FigureSet set(series_map, dpis, formats, labels, fig_size);
    set.check(threads);
    const auto folder = lifetable_core::OutputFolder::chosen(out_dir);
    std::vector<std::string> paths = set.write(folder, threads, progress);
    for (auto& p : paths) p = (out_dir / fs::path(p).filename()).string();
    return paths;
}

std::string make_pdf_report(const std::vector<lifetable_core::SummaryRow>& summary_df,
                            const SeriesMap& series_map, const fs::path& out_pdf,
                            const ChartLabels* labels, FigSize fig_size) {
    // A bare file name has an empty parent path, and there is then no folder to create.
    if (out_pdf.has_parent_path()) make_folder(out_pdf.parent_path());
    plot_utils::PdfDocument pdf(out_pdf);
    for (const auto& page : report_pages(summary_df, series_map, labels, fig_size))
        pdf.add_page(*page);
    pdf.close();
    return out_pdf.string();
}

std::string run_full_export(const fs::path& folder,
                            const std::vector<lifetable_core::SummaryRow>& summary,
                            const SeriesMap& series_map, const ChartLabels* labels,
                            FigSize fig_size, unsigned threads, const Progress& progress) {
    if (summary.empty() || series_map.empty()) throw Error("No data loaded.");
    const std::vector<int> dpis{300, 600};
    const std::vector<std::string> formats{"png", "jpg", "eps"};
    const FigureSet set(series_map, dpis, formats, labels, fig_size);
    // Everything that could be refused as undrawable is tried before the first file.
    set.check(threads);
    as_export_error([&] {
        for (const auto& page : report_pages(summary, series_map, labels, fig_size))
            plot_utils::check_figure_formats(*page, 72, {"eps"});
    });
    // The figures' folder is opened, refusing a link there, before the first file.
    const auto chosen = lifetable_core::OutputFolder::chosen(folder);
    const auto figure_folder = chosen.sub("figures");
    const std::size_t figures = std::size(metrics) * (series_map.size() + 1);
    const auto total = static_cast<std::int64_t>(figures * dpis.size() * formats.size() + 3);
    std::int64_t written = 0;
    auto step_done = [&] { ProgressCounter::report(++written, total, progress); };
    const Progress figure_progress{[&](std::int64_t done, std::int64_t) {
                                       written = done;
                                       progress(done, total);
                                   },
                                   progress.cancel};

    std::vector<std::string> paths = set.write(figure_folder, threads, figure_progress);
    const std::size_t figure_files = paths.size();
    const fs::path workbook_file = folder / "results.xlsx";
    as_export_error([&] { workbook::write_summary_workbook(workbook_file, summary); });
    paths.push_back(workbook_file.string());
    step_done();
    paths.push_back(as_export_error([&] {
        return make_pdf_report(summary, series_map, folder / "LifeTable_Report.pdf", labels,
                               fig_size);
    }));
    step_done();
    const std::string zip_file = zip_outputs(folder / "LifeTable_Outputs.zip", paths, threads);
    step_done();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < figure_files; ++i)
        names.push_back(fs::path(paths[i]).filename().string());
    const std::string removed =
        removed_files_note(remove_earlier_files(figure_folder, names, is_figure_name), "figures");
    return "All exports generated. Folder: " + folder.string() + " | ZIP: " + zip_file +
           (removed.empty() ? "" : " |" + removed);
}

}  // namespace actions
