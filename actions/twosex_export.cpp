// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/twosex_export.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "actions/file_names.h"
#include "core/error.h"
#include "core/number_format.h"
#include "core/output_folder.h"
#include "core/sha256.h"
#include "core/twosex_table.h"
#include "core/utf8.h"
#include "plots/charts.h"
#include "plots/projection_figures.h"
#include "plots/raster.h"
#include "plots/report_document.h"
#include "plots/task_pool.h"
#include "plots/text.h"

#ifndef VANTORA_VERSION
// A build that sets no VANTORA_VERSION still compiles; the word then stands where the version
// goes, in the report's fields, its creator text and the citation, which reads "Vantora (version
// unknown)".
#define VANTORA_VERSION "unknown"
#endif

namespace actions {
namespace {

namespace fs = std::filesystem;
using lifetable_core::Error;
using stats_bootstrap::TwoSexParamSummary;

constexpr const char* kCitationAuthor = "Vantora developers";
constexpr const char* kCitationDoi = "not yet assigned";

// A figure of all treatments as the report shows it, with its caption in Pango markup, and
// what it was drawn from, so that the report can draw it anew at a size that fits its page.
struct ReportFigure {
    // Owned here: the drawing job hands its figure over once the files are saved, so the report
    // can place it without drawing it a second time.
    plot_utils::FigurePtr fig;
    std::string caption;
    plot_utils::TwoSexFigureKind kind = plot_utils::TwoSexFigureKind::sxj;
    // These inputs hold pointers to the cohorts and curves of the export's inputs, not copies, so
    // a ReportFigure must not outlive the TwoSexExportInputs it was drawn from.
    std::vector<plot_utils::TwoSexFigureInput> drawn;
};

// The figure at the size the files have when it fits the page at print size, so that its text
// keeps the sizes it was made for (8 points, subscripts of 6); otherwise drawn again at a double
// column's width, which does.
const plot_utils::Figure& fitting_figure(const plot_utils::ReportDocument& doc,
                                         const ReportFigure& f, const std::string& caption,
                                         plot_utils::FigurePtr& redrawn) {
    constexpr double width = plot_utils::ReportDocument::figure_width;
    // The caption is part of the question because it shares the page with the figure: a longer
    // caption leaves less height and so a smaller scale. A scale of 1 or more means that nothing
    // has to shrink.
    const double scale = doc.figure_scale(*f.fig, width, caption);
    if (scale >= 1) return *f.fig;
    redrawn = plot_utils::twosex_figure(f.kind, f.drawn, plot_utils::JournalSize::double_col());
    // The new drawing wins only if it has to shrink less than the first one; on a tie the first is
    // kept. The reference returned may point into redrawn, so the caller's pointer has to stay
    // alive until the figure has been placed.
    return doc.figure_scale(*redrawn, width, caption) > scale ? *redrawn : *f.fig;
}

// Captions are set at 9 points.
std::string caption_symbol(const char* letter, const char* subscript) {
    return plot_utils::symbol_markup(letter, subscript, 9);
}

std::string figure_caption(plot_utils::TwoSexFigureKind kind) {
    using Kind = plot_utils::TwoSexFigureKind;
    const auto sym = caption_symbol;
    switch (kind) {
        case Kind::sxj:
            return "Age-stage survival rate (" + sym("s", "xj") + ") of every treatment.";
        case Kind::fecundity:
            return "Age-specific survival rate (" + sym("l", "x") +
                   "), female age-specific fecundity (" + sym("f", "x") +
                   "), age-specific fecundity (" + sym("m", "x") + ") and net maternity (" +
                   sym("l", "x") + sym("m", "x") + ") of every treatment.";
        case Kind::exj:
            return "Age-stage life expectancy (" + sym("e", "xj") + ") of every treatment.";
        case Kind::vxj:
            return "Age-stage reproductive value (" + sym("v", "xj") + ") of every treatment.";
        case Kind::cxj:
            return "Age-stage consumption rate (" + sym("c", "xj") +
                   ") of every treatment with consumption data.";
        case Kind::consumption:
            return "Age-specific consumption rate (" + sym("k", "x") +
                   "), age-specific net consumption rate (" + sym("q", "x") +
                   ") and survival rate (" + sym("l", "x") +
                   ") of every treatment with consumption data.";
        case Kind::consumption_cumulative:
            return "Cumulative net consumption (the running sum of " + sym("q", "x") +
                   "), rising to the net consumption rate C0, of every treatment with "
                   "consumption data.";
        // The overlay of lx and mx leaves the switch and takes the caption at the end, so that a
        // path past the switch still returns a string. Without a default label, compilers can warn
        // about a new kind that has no case here.
        case Kind::lx_mx:
            break;
    }
    return "Age-specific survival rate (" + sym("l", "x") + ") and fecundity (" + sym("m", "x") +
           ") of the treatments overlaid.";
}

// A name the figures of a two-sex export take: "twosex_..." in one of the figure formats.
bool is_figure_name(const std::string& name) {
    // With 0 as the start position, rfind can match nowhere but at the start, so this is a prefix
    // test: "twosex_sxj.png" passes and "my_twosex_sxj.png" does not.
    if (name.rfind("twosex_", 0) != 0) return false;
    const std::string extension = fs::path(name).extension().string();
    // The extension includes its dot and is compared with its letter case, so "twosex_a.PNG" is
    // not taken for a figure of an export. The list has to grow with the formats the export can
    // write, or earlier files of a new format would not be recognised.
    for (const char* e : {".png", ".jpg", ".tif", ".eps", ".pdf", ".svg"})
        if (extension == e) return true;
    return false;
}

std::string today_utc() {
    // system_clock counts from the Unix epoch in UTC, so rounding down to whole days gives the UTC
    // date, which near midnight can differ from the local one.
    const std::chrono::year_month_day day{
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    char text[16];
    // The year comes first and is padded to four digits because citation() cuts the first four
    // characters off as the year. The text takes ten characters and a terminator, which the buffer
    // holds.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// Gathers what identifies the run: its inputs with their hashes, the bootstrap settings, the
// version and the date. The workbook and the report both get this one object, so they can't
// disagree, even when an export runs past midnight.
workbook::TwoSexRunInfo run_info(const TwoSexExportInputs& in) {
    workbook::TwoSexRunInfo run;
    run.n_boot = in.n_boot;
    run.n_completed = in.n_completed;
    run.seed = in.seed;
    run.alpha = in.alpha;
    // No list of input files means that the analysis came from the one workbook, which is then
    // named and hashed itself. With a list, workbook_file is not used here.
    if (in.input_files.empty()) {
        run.input_name = in.workbook_file.filename().string();
        run.input_sha256 = lifetable_core::sha256_file(in.workbook_file);
    }
    for (const auto& file : in.input_files) {
        // The separator is chosen before the name is appended and then used for both strings, so
        // names and hashes stay in step: files a.csv and b.csv give "a.csv, b.csv" and the two
        // hashes in the same order.
        const std::string glue = run.input_name.empty() ? "" : ", ";
        run.input_name += glue + file.filename().string();
        run.input_sha256 += glue + lifetable_core::sha256_file(file);
    }
    run.consumption_sheet = in.consumption_sheet;
    run.version = VANTORA_VERSION;
    run.date = today_utc();
    return run;
}

void make_folder(const fs::path& folder) {
    // The overloads with an error code don't throw filesystem_error, so that a failure reaches the
    // user as one Error that names the folder. A folder that exists already is no error.
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The second test asks for the result itself: the path has to be a folder now, whatever
    // create_directories reported.
    if (ec || !fs::is_directory(folder, ec))
        throw Error("Cannot create the folder " + folder.string() + ".");
}

// A treatment as the report names it: a label that is empty after trimming would leave a blank.
std::string shown_label(const std::string& label) {
    return label.empty() ? "(empty label)" : label;
}

// A user's text inside Pango markup.
std::string markup_escaped(const std::string& text) {
    std::string out;
    // Going byte by byte is enough, since in UTF-8 the bytes of a multi-byte character are never
    // those of the three ASCII signs replaced here. The text passes through valid_utf8 first
    // because a label is the user's own.
    for (const char c : lifetable_core::valid_utf8(text)) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Which treatments a figure continued over several shows: " Part 2 of 9: T06 to T11."
std::string part_caption(const plot_utils::TwoSexFigurePlan& plan,
                         const std::vector<plot_utils::TwoSexFigureInput>& drawn) {
    // A figure that was not split gets no addition. Otherwise the text begins with a space, as it
    // is joined to a caption that already ends in a full stop, and a part with a single treatment
    // names it alone: " Part 3 of 3: T12."
    if (plan.parts <= 1 || drawn.empty()) return "";
    return " Part " + std::to_string(plan.part) + " of " + std::to_string(plan.parts) + ": " +
           markup_escaped(shown_label(drawn.front().cohort->label)) +
           (drawn.size() > 1 ? " to " + markup_escaped(shown_label(drawn.back().cohort->label))
                             : std::string()) +
           ".";
}

// A paper cell as the report prints it, with true minus signs.
std::string true_minus(std::string text) {
    // The search goes on from the place just replaced. That ends, because the true minus sign
    // takes three bytes in UTF-8 and none of them is a hyphen. Hyphens that are not minus signs
    // are replaced too, so this is meant for cells of numbers and not for labels.
    for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at))
        text.replace(at, 1, "−");
    return text;
}

std::string fixed(double v, int decimals) {
    // Going through paper_cell gives a single number the same formatting as the cells of the
    // parameter table, and the minus sign is then replaced as it is there.
    return true_minus(lifetable_core::paper_cell(v, std::nan(""), "", decimals));
}

// ---- The projection ----

// A paper of both the projection and the consumption rates.
constexpr const char* kHuangChiSmith2018 =
    "Huang HW, Chi H, Smith CL (2018) Linking demography and consumption of <i>Henosepilachna "
    "vigintioctopunctata</i> (Coleoptera: Coccinellidae) fed on <i>Solanum photeinocarpum</i> "
    "(Solanales: Solanaceae): with a new method to project the uncertainty of population growth "
    "and consumption. <i>Journal of Economic Entomology</i> 111: 1–9.";

// The papers the projection adds to the two-sex ones.
const std::vector<std::string>& projection_references() {
    // Built on the first call and kept for the whole run, so the reference stays valid. A paper
    // that stands in two lists comes from one shared constant, because write_report drops
    // duplicates only when their texts are equal to the letter.
    static const std::vector<std::string> refs{
        "Caswell H (2001) <i>Matrix Population Models</i>, 2nd ed. Sinauer, Sunderland.",
        "Chi H (1990) Timing of control based on the stage structure of pest populations: a "
        "simulation approach. <i>Journal of Economic Entomology</i> 83: 1143–1150.",
        "Chi H, You M, Atlıhan R, Smith CL, Kavousi A, Özgökçe MS, Güncan A, Tuan SJ, Fu JW, "
        "Xu YY, Zheng FQ, Ye BH, Chu D, Yu Y, Gharekhani G, Saska P, Gotoh T, Schneider MI, "
        "Bussaman P, Gökçe A, Liu TX (2020) Age-stage, two-sex life table: an introduction to "
        "theory, data analysis, and application. <i>Entomologia Generalis</i> 40: 103–124.",
        kHuangChiSmith2018,
    };
    return refs;
}

std::string decimals4(double v) {
    return fixed(v, 4);
}

plot_utils::ReportTable projection_table(const stats_bootstrap::ProjectionRun& p) {
    plot_utils::ReportTable table;
    table.headers = {"Treatment", "λ", "Damping ratio", "Period", "Stable stages (%)"};
    // The two extra headers are added under the same condition as the two extra cells below; the
    // conditions must stay equal, or rows and headers would differ in length.
    if (p.resampled()) table.headers.insert(table.headers.end(), {"λ samples", "Bands"});
    table.font_size = 8;
    table.left_columns = 1;
    for (std::size_t k = 0; k < p.treatments.size(); ++k) {
        const auto& t = p.treatments[k];
        // A period of 0 or less means that there is none to show, and the cell gets a dash instead
        // of a number.
        std::vector<std::string> row{
            shown_label(t.label), decimals4(t.lambda), decimals4(t.damping_ratio),
            t.period > 0 ? std::to_string(t.period) : "—", stats_bootstrap::stable_stage_text(t)};
        if (p.resampled()) {
            // The bootstrap's treatments are read with the index of the projection's, so when
            // samples were drawn both lists must have the same length and order.
            const auto& u = p.boot.treatments[k];
            auto one = [](const std::optional<stats_bootstrap::ProjectionSample>& s) {
                return s ? "iteration " + std::to_string(s->iteration) + ", λ " +
                               lifetable_core::format_rounded(s->lambda, 4)
                         : std::string("—");
            };
            // Names the two samples that were projected, with how many samples had a valid λ,
            // which can be fewer than the iterations. For example: "2.5%: iteration 17, λ 1.1023;
            // 97.5%: iteration 402, λ 1.1987 (of 998)". A sample that is not there shows a dash.
            row.push_back("2.5%: " + one(u.lower) + "; 97.5%: " + one(u.upper) + " (of " +
                          std::to_string(u.lambda_n_valid) + ")");
            row.push_back(stats_bootstrap::bands_text(u));
        }
        table.rows.push_back(std::move(row));
    }
    table.note =
        "λ: finite rate; damping ratio λ/|λ₂|; period: the greatest common divisor of "
        "the ages (+1) at which eggs were laid.";
    return table;
}

void projection_section(plot_utils::ReportDocument& doc, const stats_bootstrap::ProjectionRun& p,
                        const workbook::TwoSexRunInfo& run,
                        const std::vector<const plot_utils::Figure*>& figures,
                        std::size_t first_number) {
    doc.heading("Population projection");
    doc.fields({{"Start", stats_bootstrap::start_text(p.settings.start)},
                {"Days", std::to_string(p.settings.days)},
                {"Iterations", std::to_string(p.n_completed()) + " of " + std::to_string(p.n_boot)},
                {"Seed", run.seed ? std::to_string(*run.seed) : "none (unseeded)"}});
    // This is a plain paragraph and not a markup one, so the ampersands stand as they are; in the
    // markup texts of this report they have to be escaped.
    doc.paragraph(
        "Each treatment's population was projected day by day with its age-stage, two-sex life "
        "table (Chi & Liu 1985; Chi 1990; Tuan et al. 2014): eggs laid on a day are age 0 the "
        "next day, and survival and development follow the observed transitions between "
        "stages. Counts are expected numbers. The damping ratio and period come from the "
        "eigenvalues of the projection matrix (Caswell 2001). With a bootstrap, the samples at "
        "the 2.5th and 97.5th percentiles of λ were projected (Huang et al. 2018), and the 2.5 "
        "and 97.5 percentiles of every day's numbers over the valid replicates form the bands "
        "(Efron & Tibshirani 1993; Chi et al. 2020).");
    if (!plot_utils::consumption_figure_inputs(p).empty())
        doc.paragraph(
            "With consumption data, the projected daily consumption is the sum over ages and "
            "stages of each cell's mean daily amount (c_xj) times the number projected in it, "
            "with its running sum from day 0; a bootstrap sample takes its amounts from its own "
            "individuals, and the bands are formed as for the numbers. A treatment without "
            "consumption rows has none.");
    doc.table(projection_table(p));
    // Captions go by position: numbers, stable distribution, consumption. projection_plan adds the
    // figures of every treatment in this order, and the two must change together.
    const char* captions[] = {
        "Projected numbers by stage (log scale) of every treatment.",
        "Stable age-stage distribution of every treatment.",
        ("Projected daily consumption and its running sum (log scale) of every treatment "
         "with consumption data.")};
    // Numbering goes on after the two-sex figures: with seven of them first_number is 8, and these
    // become Figures 8, 9 and, with consumption data, 10. The bound of 3 keeps the index inside
    // the captions.
    for (std::size_t i = 0; i < figures.size() && i < 3; ++i)
        doc.figure(*figures[i], plot_utils::ReportDocument::figure_width,
                   "Figure " + std::to_string(first_number + i) + ". " + captions[i]);
    if (p.resampled()) doc.paragraph(stats_bootstrap::kSamplesCaveat);
}

// ---- The report ----

// In Pango markup: symbols with their subscripts, Latin names in italics.
std::string method_markup(const workbook::TwoSexRunInfo& run) {
    // Symbols in running text are made for 10 points, where those in captions are made for 9.
    const auto sym = [](const char* letter, const char* subscript) {
        return plot_utils::symbol_markup(letter, subscript, 10);
    };
    std::string text =
        "The data were analysed with the age-stage, two-sex life table (Chi &amp; Liu 1985; Chi "
        "1988), which takes both sexes and the variable developmental rate among individuals "
        "into account. For every treatment Vantora computed the age-stage survival rate " +
        sym("s", "xj") + ", the age-specific survival rate " + sym("l", "x") +
        ", the age-specific fecundity " + sym("f", "x") + " and " + sym("m", "x") +
        ", the age-stage life expectancy " + sym("e", "xj") + " and the reproductive value " +
        sym("v", "xj") +
        " (Chi &amp; Su 2006; Tuan et al. 2014), and the population parameters: the intrinsic "
        "rate of increase <i>r</i> (the root of Σ" +
        plot_utils::subscript_markup("x", 10) + " e<sup>−<i>r</i>(<i>x</i>+1)</sup> " +
        sym("l", "x") + " " + sym("m", "x") +
        " = 1), the finite rate <i>λ</i> = e<sup><i>r</i></sup>, the net reproductive rate " +
        sym("R", "0") + ", the mean generation time <i>T</i> = ln " + sym("R", "0") +
        " / <i>r</i> and the gross reproductive rate GRR. ";
    // The text gives the iterations that were completed, not those asked for, so after a cancelled
    // bootstrap it still states the samples the standard errors rest on. With none completed it
    // says that nothing was compared, which agrees with the note under the parameter tables.
    if (run.n_completed > 0)
        text += "Standard errors come from " + std::to_string(run.n_completed) +
                " bootstrap samples of whole individuals, and treatments were compared with the "
                "paired bootstrap test (Huang &amp; Chi 2012) at α = " +
                lifetable_core::format_shortest(run.alpha) +
                "; 95% intervals are the 2.5 and 97.5 percentiles of the samples.";
    else
        text +=
            "No bootstrap was run: the estimates have no standard errors and the treatments "
            "were not compared.";
    return text;
}

// In Pango markup, as an entomology journal lists them.
const std::vector<std::string>& references() {
    // Each entry is markup, so a literal ampersand in it must be escaped. The order here does not
    // decide the printed one, since write_report sorts the joined lists by their text; an entry
    // therefore has to begin with its first author.
    static const std::vector<std::string> refs{
        "Chi H (1988) Life-table analysis incorporating both sexes and variable development "
        "rates among individuals. <i>Environmental Entomology</i> 17: 26–34.",
        "Chi H, Liu H (1985) Two new methods for the study of insect population ecology. "
        "<i>Bulletin of the Institute of Zoology, Academia Sinica</i> 24: 225–240.",
        "Chi H, Su HY (2006) Age-stage, two-sex life tables of <i>Aphidius gifuensis</i> "
        "(Ashmead) (Hymenoptera: Braconidae) and its host <i>Myzus persicae</i> (Sulzer) "
        "(Homoptera: Aphididae) with mathematical proof of the relationship between female "
        "fecundity and the net reproductive rate. <i>Environmental Entomology</i> 35: 10–21.",
        "Efron B, Tibshirani RJ (1993) <i>An Introduction to the Bootstrap</i>. Chapman &amp; "
        "Hall, New York.",
        "Huang YB, Chi H (2012) Age-stage, two-sex life tables of <i>Bactrocera cucurbitae</i> "
        "(Coquillett) (Diptera: Tephritidae) with a discussion on the problem of applying "
        "female age-specific life tables to insect populations. <i>Insect Science</i> 19: "
        "263–273.",
        "Tuan SJ, Lee CC, Chi H (2014) Population and damage projection of <i>Spodoptera "
        "litura</i> (F.) on peanuts (<i>Arachis hypogaea</i> L.) under different conditions "
        "using the age-stage, two-sex life table. <i>Pest Management Science</i> 70: 805–813.",
    };
    return refs;
}

// The papers of the consumption rates, added when the workbook has consumption data.
const std::vector<std::string>& consumption_references() {
    // The last entry is the constant that the projection's list holds too; a report with both
    // sections prints it once.
    static const std::vector<std::string> refs{
        "Chi H, Yang TC (2003) Two-sex life table and predation rate of <i>Propylaea japonica</i> "
        "Thunberg (Coleoptera: Coccinellidae) fed on <i>Myzus persicae</i> (Sulzer) (Homoptera: "
        "Aphididae). <i>Environmental Entomology</i> 32: 327–333.",
        "Yu JZ, Chi H, Chen BH (2005) Life table and predation of <i>Lemnia biplagiata</i> "
        "(Coleoptera: Coccinellidae) fed on <i>Aphis gossypii</i> (Homoptera: Aphididae) with a "
        "proof on relationship among gross reproduction rate, net reproduction rate, and "
        "preadult survivorship. <i>Annals of the Entomological Society of America</i> 98: "
        "475–482.",
        "Chi H, Mou DF, Allahyari H, Yu JZ, Huang YB, Yang TC, Farhadi R, Gholizadeh M (2011) "
        "Finite predation rate: a novel parameter for the quantitative measurement of predation "
        "potential of predator at population level. <i>Nature Precedings</i>.",
        "Yu JZ, Chi H, Chen BH (2013) Comparison of the life tables and predation rates of "
        "<i>Harmonia dimidiata</i> (F.) (Coleoptera: Coccinellidae) fed on <i>Aphis gossypii</i> "
        "Glover (Hemiptera: Aphididae) at different temperatures. <i>Biological Control</i> 64: "
        "1–9.",
        kHuangChiSmith2018,
    };
    return refs;
}

// Folds the findings into one row per kind, counted and shown with the first of its kind as the
// example. Findings of the kinds a, b, a give the rows a with 2 and b with 1.
plot_utils::ReportTable check_table(const std::vector<workbook::CheckRow>& findings) {
    struct KindCount {
        std::string severity;
        std::size_t count = 0;
        std::string first;
    };
    std::vector<std::pair<std::string, KindCount>> kinds;
    for (const auto& f : findings) {
        // A vector searched from the start keeps the kinds in the order they first appear, which a
        // map sorted by key would lose. Severity and example are those of the first finding; later
        // ones of the kind add to the count alone.
        auto it = std::find_if(kinds.begin(), kinds.end(),
                               [&](const auto& k) { return k.first == f.kind; });
        if (it == kinds.end()) {
            // The count starts at 0 because the increment after the branch also runs for the
            // finding that opened the kind.
            kinds.push_back(
                {f.kind,
                 {f.severity, 0, f.sheet + " row " + std::to_string(f.row) + ": " + f.message}});
            it = std::prev(kinds.end());
        }
        ++it->second.count;
    }
    plot_utils::ReportTable table;
    table.headers = {"Kind", "Severity", "Rows", "First finding"};
    table.font_size = 8;
    table.shrink_to_fit = false;
    table.left_columns = 4;
    for (const auto& [kind, k] : kinds)
        table.rows.push_back({kind, k.severity, std::to_string(k.count), k.first});
    table.note = "Every finding is listed in the sheet data_check of twosex_results.xlsx.";
    return table;
}

std::string check_summary(const std::vector<workbook::CheckRow>& findings) {
    const auto warnings = std::count_if(findings.begin(), findings.end(),
                                        [](const auto& f) { return f.severity == "warning"; });
    // Whatever is not a warning counts as a note. The size is made signed first to match the type
    // count_if returns. With three findings of which one is a warning, the text reads "1 warning
    // and 2 notes".
    const auto notes = static_cast<std::ptrdiff_t>(findings.size()) - warnings;
    if (findings.empty())
        return "The data check found nothing to report: every row entered the analysis as it "
               "reads.";
    return "The data check found " + std::to_string(warnings) +
           (warnings == 1 ? " warning" : " warnings") + " and " + std::to_string(notes) +
           (notes == 1 ? " note" : " notes") +
           ". Warnings mark rows taken otherwise than they read or left out; notes mark "
           "fractional counts.";
}

// Treatments per parameter table: more would not fit an A4 page's width at a legible size.
constexpr std::size_t kTreatmentsPerTable = 5;

// The rows of the paper table of the treatments [first, first + kTreatmentsPerTable).
plot_utils::ReportTable parameter_table(const TwoSexExportInputs& in, std::size_t first,
                                        const std::vector<lifetable_core::PaperRow>& rows) {
    plot_utils::ReportTable table;
    table.headers = {"Parameter"};
    const auto& all = in.comparison.treatments;
    // The last table takes what is left: twelve treatments give the ranges 0 to 4, 5 to 9 and 10
    // to 11. The caller steps first by the same constant, so no treatment is skipped or repeated.
    const std::size_t end = std::min(all.size(), first + kTreatmentsPerTable);
    for (std::size_t t = first; t < end; ++t) {
        // The number of individuals is kept as a parameter named N. A treatment without that
        // summary gets its label alone, without the second line.
        const TwoSexParamSummary* n = stats_bootstrap::find_summary(all[t], "N");
        table.headers.push_back(shown_label(all[t].label) +
                                (n ? "\n(n = " + fixed(n->estimate, 0) + ")" : ""));
    }
    // Each cell is looked up by the treatment's index in the whole comparison, not by its column
    // in this table, so t must run from first and not from 0.
    for (const auto& row : rows) {
        std::vector<std::string> cells{row.label};
        for (std::size_t t = first; t < end; ++t)
            cells.push_back(true_minus(stats_bootstrap::paper_table_cell(in.comparison, t, row)));
        table.rows.push_back(std::move(cells));
    }
    table.note =
        in.n_completed > 0
            ? "Estimate ± SE (" + std::to_string(in.n_completed) +
                  " bootstrap samples). Within a row, values followed by the same letter do not "
                  "differ (paired bootstrap test, α = " +
                  lifetable_core::format_shortest(in.alpha) + "); — : not defined."
            : "Estimates without bootstrap; — : not defined.";
    return table;
}

// A parameter whose pairs are to be listed: key has to equal the one in the comparison's pairwise
// list, name is what the table prints, and decimals applies to the difference and both ends of its
// interval.
struct PairedKey {
    std::string key, name;
    int decimals;
};

// The pairs of the given parameters, each heading its group of pairs.
plot_utils::ReportTable pairwise_table(const TwoSexExportInputs& in,
                                       const std::vector<PairedKey>& keys) {
    plot_utils::ReportTable table;
    table.headers = {"Parameter", "A", "B", "Mean B − A", "95% interval", "p"};
    // One number of decimals for the whole column, taken from the completed iterations, so that
    // the p values line up and the note below can quote the same form.
    const int p_decimals = lifetable_core::p_value_decimals(in.n_completed);
    // The given keys form the outer loop, so groups come in the order asked for, however the
    // comparison orders its own. A key the comparison lacks adds no rows and raises no error.
    for (const PairedKey& paired : keys)
        for (const auto& [k, pairs] : in.comparison.pairwise) {
            if (k != paired.key) continue;
            const int d = paired.decimals;
            for (const auto& p : pairs)
                table.rows.push_back(
                    {&p == &pairs.front() ? paired.name : "", shown_label(p.A), shown_label(p.B),
                     fixed(p.diff, d), fixed(p.ci_low, d) + " to " + fixed(p.ci_high, d),
                     lifetable_core::format_p_value(p.p_bootstrap, p.n_boot, p_decimals)});
        }
    // The text the note quotes is made by formatting a p of 0 with the same function and decimals
    // as the cells, so that the note shows what the reader finds in the column.
    table.note =
        "Mean B − A: the mean of the differences B minus A of the paired bootstrap "
        "samples; the interval holds their 2.5 and 97.5 percentiles. p: the paired "
        "bootstrap test; \"" +
        lifetable_core::format_p_value(0, in.n_completed, p_decimals) +
        "\" where no sample's difference reached zero (p below one over the samples). "
        "Every parameter's pairs are in the sheet pairwise of twosex_results.xlsx.";
    return table;
}

// In Pango markup: what the consumption rows are, in words.
std::string consumption_markup() {
    const auto sym = [](const char* letter, const char* subscript) {
        return plot_utils::symbol_markup(letter, subscript, 10);
    };
    return "The amounts eaten by every individual on each day of its life were analysed with "
           "the consumption rates of the age-stage, two-sex life table (Chi &amp; Yang 2003; Yu "
           "et al. 2005), in the unit of the workbook; a day of an individual's life without a "
           "row counts as 0. The age-stage consumption rate " +
           sym("c", "xj") +
           " is the mean amount eaten by the individuals of stage <i>j</i> at age <i>x</i>, the "
           "age-specific consumption rate " +
           sym("k", "x") +
           " that of all individuals alive at age <i>x</i>, and the age-specific "
           "net consumption rate " +
           sym("q", "x") + " = " + sym("l", "x") + " " + sym("k", "x") +
           ". The net consumption rate " + sym("C", "0") + " = Σ" +
           plot_utils::subscript_markup("x", 10) + " " + sym("q", "x") +
           " is the mean amount an individual eats in its life (those that die early count "
           "with what they ate), and the transformation rate " +
           sym("Q", "p") + " = " + sym("C", "0") + " / " + sym("R", "0") +
           " the amount needed for one offspring. The stable consumption rate <i>ψ</i> is the "
           "mean daily amount of a population in its stable age-stage distribution, and the "
           "finite predation rate <i>ω</i> = <i>λ ψ</i> (Chi et al. 2011; Yu et al. 2013). The "
           "stage rows are mean amounts over the individuals that completed the stage, that "
           "emerged, and of each sex.";
}

std::string citation(const workbook::TwoSexRunInfo& run) {
    // The year is the first four characters of the run's date, so it is the year of the export and
    // relies on today_utc putting the year first.
    return std::string(kCitationAuthor) + " (" + run.date.substr(0, 4) + "). Vantora (version " +
           run.version + ") [Computer software]. Licence GPL-3.0-or-later. DOI: " + kCitationDoi;
}

// Writes the PDF from top to bottom, so the order of the calls is the order on the pages. Sections
// on comparisons, consumption, figures and the projection appear only when there is something for
// them. The figures have to be alive until this returns.
void write_report(const fs::path& file, const TwoSexExportInputs& in,
                  const workbook::TwoSexRunInfo& run, const std::vector<ReportFigure>& figures,
                  const std::vector<const plot_utils::Figure*>& projection_figures) {
    plot_utils::ReportDocument doc(file, "Age-stage, two-sex life table report",
                                   "Vantora " + run.version);
    doc.title("Age-stage, two-sex life table report");
    // Three cases: no bootstrap asked for gives "none"; 1000 of 1000 done gives "1000 iterations
    // done"; 400 of 1000 gives "400 iterations done of 1000 asked (cancelled)".
    const std::string boot =
        run.n_boot == 0 ? "none"
                        : std::to_string(run.n_completed) + " iterations done" +
                              (run.n_completed < run.n_boot
                                   ? " of " + std::to_string(run.n_boot) + " asked (cancelled)"
                                   : "");
    doc.fields({{"Input file", run.input_name},
                {"SHA-256", run.input_sha256},
                {"Date", run.date},
                {"Vantora version", run.version},
                {"Bootstrap", boot},
                {"Seed", run.seed ? std::to_string(*run.seed) : "none (unseeded)"},
                {"α", lifetable_core::format_shortest(run.alpha)}});

    doc.heading("Method");
    doc.markup_paragraph(method_markup(run));
    doc.heading("Data check");
    doc.paragraph(check_summary(in.findings));
    if (!in.findings.empty()) doc.table(check_table(in.findings));

    // The consumption rows follow the two-sex ones and have a section of their own.
    std::vector<lifetable_core::PaperRow> rows =
        lifetable_core::twosex_table_rows(in.cohorts, in.estimates);
    // The split point between the two groups of rows: the list of the two-sex rows alone is built
    // and counted. It must use the stages of the same cohorts as the full list, as a different set
    // would move the cut.
    const auto twosex_count =
        lifetable_core::twosex_paper_rows(lifetable_core::preadult_stage_union(in.cohorts)).size();
    // The tail is copied before the resize below cuts it off. If it is empty the analysis has no
    // consumption rows, and this same test later leaves out the consumption section and its
    // papers.
    const std::vector<lifetable_core::PaperRow> eaten(
        rows.begin() + static_cast<std::ptrdiff_t>(twosex_count), rows.end());
    rows.resize(twosex_count);
    // Comparing needs bootstrap samples and at least two treatments; without either there are no
    // pairs to list.
    const bool paired = in.n_completed > 0 && in.cohorts.size() > 1;
    doc.heading("Population parameters");
    for (std::size_t first = 0; first < in.comparison.treatments.size();
         first += kTreatmentsPerTable)
        doc.table(parameter_table(in, first, rows));
    if (paired) {
        doc.heading("Pairwise comparisons of r, λ, R0 and T");
        doc.table(pairwise_table(
            in,
            {{"r", "r (d⁻¹)", 4}, {"lambda", "λ (d⁻¹)", 4}, {"R0", "R0", 2}, {"T", "T (d)", 2}}));
    }
    if (!eaten.empty()) {
        doc.heading("Consumption");
        doc.markup_paragraph(consumption_markup());
        for (std::size_t first = 0; first < in.comparison.treatments.size();
             first += kTreatmentsPerTable)
            doc.table(parameter_table(in, first, eaten));
        if (paired) {
            std::vector<PairedKey> keys;
            // Of the consumption rows only these four population parameters are compared here.
            // Their names and decimals come from the rows themselves, so the pairs are rounded
            // like the estimates in the table above them.
            for (const auto& row : eaten)
                if (row.key == "C0" || row.key == "Qp" || row.key == "psi" || row.key == "omega")
                    keys.push_back({row.key, row.label, row.decimals});
            doc.heading("Pairwise comparisons of C0, Qp, ψ and ω");
            doc.table(pairwise_table(in, keys));
        }
    }
    if (!figures.empty()) {
        doc.heading("Figures");
        for (std::size_t i = 0; i < figures.size(); ++i) {
            // The caption is complete, number included, before the figure is fitted, because the
            // scale depends on the caption that is set with it.
            const std::string caption =
                "Figure " + std::to_string(i + 1) + ". " + figures[i].caption;
            // Declared inside the loop so that a figure drawn anew lives until it has been placed
            // and is then freed, before the next one is drawn.
            plot_utils::FigurePtr redrawn;
            doc.figure(fitting_figure(doc, figures[i], caption, redrawn),
                       plot_utils::ReportDocument::figure_width, caption);
        }
    }
    if (in.projection)
        projection_section(doc, *in.projection, run, projection_figures, figures.size() + 1);
    doc.heading("How to cite");
    doc.paragraph(citation(run) +
                  ". Cite with it the papers of the methods reported here, listed under "
                  "References; the input file is identified by its SHA-256 above.");
    doc.heading("References");
    // One list for the whole report, in author order, each paper once.
    std::vector<std::string> refs = references();
    if (in.projection)
        refs.insert(refs.end(), projection_references().begin(), projection_references().end());
    if (!eaten.empty())
        refs.insert(refs.end(), consumption_references().begin(), consumption_references().end());
    // Sorting puts equal entries next to each other, which unique needs to remove them. The
    // comparison goes by bytes over the whole entry: papers that share their leading authors are
    // ordered by whatever follows in the text.
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    for (const auto& r : refs) doc.markup_paragraph(r, 9, 18);
    doc.close();
}

// ---- The figure files ----

// Settings the figures would refuse are refused before the first file is written. A format
// asked for twice is written once.
TwoSexFigureSettings checked_figure_settings(TwoSexFigureSettings s) {
    const plot_utils::JournalSize& size = s.size;
    // The test is written as the negation of what is wanted, so that a NaN, for which every
    // comparison is false, is refused too; isfinite keeps infinity out. The other kinds of size
    // don't use the width and height given here.
    if (size.kind == plot_utils::JournalSize::Kind::inches &&
        !(size.width_in > 0 && size.height_in > 0 && std::isfinite(size.width_in) &&
          std::isfinite(size.height_in)))
        throw Error("Figure size must be a positive number of inches.");
    if (s.dpi <= 0 || s.dpi > 2400) throw Error("Resolutions must be between 1 and 2400 dpi.");
    // The first mention of a format keeps its place: png, pdf, png becomes png, pdf. The export
    // relies on this, since it counts files as figures times formats and a repeated format would
    // write the same name again. An empty list is accepted and gives no figure files.
    std::vector<std::string> formats;
    for (const auto& f : s.formats) {
        if (!plot_utils::is_twosex_format(f)) throw Error("Unknown image format: " + f);
        if (std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
    }
    s.formats = std::move(formats);
    return s;
}

// A projection figure of the export: after which figure of the two-sex plan it comes, which
// kind, of every projected treatment (-1) or of one (an index into the projection's), and its
// file stem.
struct ProjectionFigurePlan {
    // An index into the two-sex plan; -1 puts the figure ahead of all of them.
    std::ptrdiff_t after = -1;
    bool stable = false;
    // Counts along the projection's treatments, whereas the two-sex plan counts along the cohorts,
    // so the two numbers can't be compared directly.
    std::ptrdiff_t treatment = -1;
    // Becomes part of a file name, so it has to differ from the other stems even where letter case
    // is ignored.
    std::string stem;
    bool consumption = false;  // the daily consumption of every treatment with consumption data
};

std::string lowered(std::string s) {
    // tolower is undefined for negative values other than EOF, and a char of a non-ASCII label can
    // be negative, hence the step through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "twosex_projection" and "twosex_stable" (and "twosex_projection_consumption" when a projected
// treatment has consumption data) after the last figure of every treatment, and a
// projected treatment's own after its last one; stems that coincide with another, ignoring
// letter case, are numbered.
std::vector<ProjectionFigurePlan> projection_plan(
    const TwoSexExportInputs& in, const std::vector<plot_utils::TwoSexFigurePlan>& plan) {
    std::vector<ProjectionFigurePlan> out;
    if (!in.projection) return out;
    // Starts with the stems of the two-sex figures, because both kinds of figure go into one
    // folder. They are kept in lower case since on Windows, for one, names that differ in case
    // alone usually mean the same file.
    std::vector<std::string> taken;
    for (const auto& p : plan) taken.push_back(lowered(p.stem));
    // Returns a free stem and reserves it, so the order of the calls decides which figure keeps
    // the plain name. If two treatments yield the names A and a, the first gets
    // "twosex_projection_A" and the second "twosex_projection_a_2". The suffix counts up from 2
    // until nothing matches.
    auto stem = [&](std::string wanted) {
        std::string candidate = wanted;
        for (int k = 2; std::find(taken.begin(), taken.end(), lowered(candidate)) != taken.end();
             ++k)
            candidate = wanted + "_" + std::to_string(k);
        taken.push_back(lowered(candidate));
        return candidate;
    };
    // The position of the last figure of a treatment in the two-sex plan, where -1 as the
    // treatment stands for figures of all of them. The result is -1 if there is none, which as a
    // place means before the first figure.
    auto last_of = [&](std::ptrdiff_t treatment) {
        std::ptrdiff_t last = -1;
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (plan[i].treatment == treatment) last = static_cast<std::ptrdiff_t>(i);
        return last;
    };
    const std::ptrdiff_t after_all = last_of(-1);
    // The order of these calls is also the order in which the figures reach the report, where
    // captions are given by position: numbers, stable distribution, consumption.
    out.push_back({after_all, false, -1, stem("twosex_projection")});
    out.push_back({after_all, true, -1, stem("twosex_stable")});
    if (!plot_utils::consumption_figure_inputs(*in.projection).empty())
        out.push_back({after_all, false, -1, stem("twosex_projection_consumption"), true});
    const auto& treatments = in.projection->treatments;
    for (std::size_t k = 0; k < treatments.size(); ++k) {
        const auto cohort = static_cast<std::ptrdiff_t>(treatments[k].cohort);
        // A projected treatment without a figure of its own in the two-sex plan has its projection
        // placed after the figures of every treatment.
        const std::ptrdiff_t after = last_of(cohort) >= 0 ? last_of(cohort) : after_all;
        const std::string safe = plot_utils::latex_safe_name(treatments[k].label);
        out.push_back(
            {after, false, static_cast<std::ptrdiff_t>(k), stem("twosex_projection_" + safe)});
        out.push_back({after, true, static_cast<std::ptrdiff_t>(k), stem("twosex_stable_" + safe)});
    }
    return out;
}

plot_utils::FigurePtr projection_figure_of(const stats_bootstrap::ProjectionRun& run,
                                           const ProjectionFigurePlan& f,
                                           const plot_utils::JournalSize& size) {
    // Tested first, because the consumption plan leaves stable false and treatment at -1 and would
    // otherwise be drawn as the figure of projected numbers.
    if (f.consumption)
        return plot_utils::consumption_projection_figure(plot_utils::consumption_figure_inputs(run),
                                                         size,
                                                         plot_utils::consumption_figure_note(run));
    auto inputs = plot_utils::projection_figure_inputs(run);
    // Narrows the inputs to one treatment, so they must run in the order of the projection's
    // treatments, which the index refers to. The braces copy the element into a list before the
    // vector is overwritten, so assigning from its own element works.
    if (f.treatment >= 0) inputs = {inputs[static_cast<std::size_t>(f.treatment)]};
    if (f.stable) return plot_utils::stable_distribution_figure(inputs, size);
    return plot_utils::projection_figure(inputs, size, plot_utils::projection_figure_note(run));
}

}  // namespace

TwoSexExportInputs twosex_export_inputs(const fs::path& workbook_file, const TwoSexRun& run,
                                        const std::vector<workbook::Finding>& findings) {
    TwoSexExportInputs in;
    in.workbook_file = workbook_file;
    in.cohorts = run.cohorts.cohorts;
    in.estimates = run.estimates;
    in.curves = run.curves;
    // Curves that don't match the cohorts in number, for example when the run kept none, are
    // computed anew for all cohorts. The estimate the call returns is dropped, as the run's own
    // estimates are already taken over.
    if (in.curves.size() != in.cohorts.size()) {
        in.curves.assign(in.cohorts.size(), {});
        for (std::size_t t = 0; t < in.cohorts.size(); ++t)
            lifetable_core::twosex_estimate(in.cohorts[t], &in.curves[t]);
    }
    in.comparison = run.comparison;
    in.n_boot = run.settings.n_boot;
    in.n_completed = run.n_completed();
    in.seed = run.settings.seed;
    in.alpha = run.settings.alpha;
    const auto& built = run.cohorts;
    if (built.consumption_sheet_used) {
        std::size_t counted = 0;
        // Counts the consumption entries that ended up in a cohort; the rest of the rows read were
        // left out. With 120 rows and 115 entries the text is "115 rows counted, 5 left out". The
        // difference is unsigned, so consumption_rows must not be smaller than the count.
        for (const auto& c : built.cohorts) counted += c.consumption.size();
        in.consumption_sheet = std::to_string(counted) + " rows counted, " +
                               std::to_string(built.consumption_rows - counted) + " left out";
    }
    // Runs after the count so that its text replaces whatever stands there: a sheet that was
    // ignored is described by the reason. A finding that names a column means the column is
    // lacking; one without means the sheet could not be read.
    for (const auto& f : findings)
        if (f.kind == "consumption_sheet_ignored")
            in.consumption_sheet =
                f.column.empty() ? "ignored (it cannot be read)" : "ignored (it lacks a column)";
    for (const auto& f : findings)
        // A finding of records files is placed by its file where a sheet names the others'.
        in.findings.push_back({workbook::severity_name(f.severity), f.kind,
                               f.file.empty() ? f.sheet : f.file, f.row, f.column,
                               lifetable_core::cell_text(f.value), f.message});
    return in;
}

// Runs in a fixed order: refuse bad input, draw the two-sex figures once as a trial, open the
// folders, then write the workbook, the figure files and the report, and last clear out figures of
// earlier exports. Errors that can be found beforehand thus come up before a file is written.
TwoSexExportResult run_twosex_export(const fs::path& folder, const TwoSexExportInputs& inputs,
                                     const TwoSexExportSettings& settings,
                                     const Progress& progress) {
    if (inputs.cohorts.empty()) throw Error("No two-sex analysis to export.");
    if (inputs.curves.size() != inputs.cohorts.size())
        throw Error("Every treatment needs its curves.");
    const TwoSexFigureSettings figs = checked_figure_settings(settings.figures);
    // Hashes the input files now, so a file that can't be read stops the export before the folder
    // is made.
    const workbook::TwoSexRunInfo run = run_info(inputs);
    const workbook::TwoSexResults results{inputs.cohorts,
                                          inputs.estimates,
                                          inputs.curves,
                                          inputs.comparison,
                                          inputs.findings,
                                          run,
                                          inputs.projection ? &*inputs.projection : nullptr};
    // Checked while nothing has been written yet; a failure inside the workbook writer would come
    // after the folders exist.
    workbook::check_twosex_results(results);

    // Holds the addresses of the cohorts and curves, which is why the inputs must stay unchanged
    // and alive until the report is written.
    std::vector<plot_utils::TwoSexFigureInput> all;
    std::vector<std::string> labels;
    std::vector<bool> fed;
    for (std::size_t t = 0; t < inputs.cohorts.size(); ++t) {
        all.push_back({&inputs.cohorts[t], &inputs.curves[t]});
        labels.push_back(inputs.cohorts[t].label);
        fed.push_back(inputs.cohorts[t].has_consumption());
    }
    const std::vector<plot_utils::TwoSexFigurePlan> plan =
        plot_utils::twosex_figure_plan(labels, fed);
    const std::vector<ProjectionFigurePlan> projected = projection_plan(inputs, plan);

    TwoSexExportResult result;
    // The 2 stands for the workbook and the report. Eight two-sex and two projection figures in
    // three formats make 2 + 10 × 3 = 32 steps. No step is counted for the trial drawing.
    const auto total =
        static_cast<std::int64_t>(2 + (plan.size() + projected.size()) * figs.formats.size());
    // For the files written outside the figure tasks. The file is listed and counted before a
    // cancel is looked at, so a stop here comes after a complete file.
    auto written = [&](const fs::path& file) {
        result.files.push_back(file);
        progress(static_cast<std::int64_t>(result.files.size()), total);
        if (progress.cancelled()) throw Error("The export was stopped.");
    };

    // Every figure is drawn once before the first file, so that none the outputs would
    // refuse leaves half an export; each is drawn again when written, to keep memory low.
    plot_utils::run_tasks(plan.size(), plot_utils::worker_count(settings.threads, plan.size(), 0),
                          [&](std::size_t i) {
                              const auto& p = plan[i];
                              plot_utils::check_twosex_figure(
                                  *plot_utils::twosex_figure(
                                      p.kind, plot_utils::twosex_figure_inputs(p, all), figs.size),
                                  figs.dpi, figs.formats);
                          });

    // The figures' folder is opened, refusing a link there, before the first file.
    make_folder(folder);
    const auto chosen = lifetable_core::OutputFolder::chosen(folder);
    std::optional<lifetable_core::OutputFolder> figure_folder;
    // Without formats there is no folder to open, and the value stays empty. The figures are then
    // still drawn for the report: the drawing task uses the folder only inside its loop over the
    // formats.
    if (!plan.empty() && !figs.formats.empty()) figure_folder = chosen.sub("twosex_figures");
    // The path under which the files are listed in the result. Writing goes through the opened
    // folder instead, so both have to name the same place.
    const fs::path figure_dir = folder / "twosex_figures";

    const fs::path xlsx = folder / "twosex_results.xlsx";
    workbook::write_twosex_results(xlsx, results);
    written(xlsx);

    // Each figure is built once, written in every format, and kept for the report when it
    // shows every treatment. Figures are drawn and encoded on every thread; their files are
    // listed in plan order whatever order they were finished in. A projection figure comes
    // after the two-sex figure its plan names.
    struct Job {
        // One of the two indexes is set and the other stays -1; the drawing task looks at this one
        // to decide which plan to use.
        std::ptrdiff_t twosex = -1;      // index into plan
        std::ptrdiff_t projection = -1;  // index into projected
    };
    std::vector<Job> jobs;
    // The index of a plan is worked out from its address, so the loop has to take the elements by
    // reference, and projected must not change its storage while this runs.
    for (const auto& f : projected)
        if (f.after < 0) jobs.push_back({-1, &f - projected.data()});
    // Weaves the two plans together: with three two-sex figures and the projection's two common
    // ones placed after index 1, the jobs are 0, 1, numbers, stable, 2. This order becomes the
    // order of the files and of the report.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        jobs.push_back({static_cast<std::ptrdiff_t>(i), -1});
        for (const auto& f : projected)
            if (f.after == static_cast<std::ptrdiff_t>(i))
                jobs.push_back({-1, &f - projected.data()});
    }
    // One slot per job, sized before the tasks start. A task writes to its own slots only, so no
    // lock is needed for them and the order of finishing does not matter.
    std::vector<std::vector<fs::path>> figure_files(jobs.size());
    std::vector<std::optional<ReportFigure>> kept(jobs.size());
    std::vector<plot_utils::FigurePtr> kept_projection(jobs.size());
    // Guards the count of finished figure files and the calls to progress, which come from several
    // threads.
    std::mutex progress_mutex;
    std::size_t figure_files_done = 0;
    // Runs on the worker threads, once per job: draws the figure, saves it in each format, reports
    // the files, and keeps the figure only if the report will show it.
    auto draw = [&](std::size_t i) {
        const Job& job = jobs[i];
        std::vector<plot_utils::TwoSexFigureInput> drawn;
        plot_utils::FigurePtr fig;
        std::string stem;
        if (job.twosex >= 0) {
            const auto& p = plan[static_cast<std::size_t>(job.twosex)];
            drawn = plot_utils::twosex_figure_inputs(p, all);
            fig = plot_utils::twosex_figure(p.kind, drawn, figs.size);
            stem = p.stem;
        } else {
            const auto& f = projected[static_cast<std::size_t>(job.projection)];
            fig = projection_figure_of(*inputs.projection, f, figs.size);
            stem = f.stem;
        }
        // The raster files and the EPS come from one drawing; PDF and SVG have their own.
        std::vector<fs::path> joint_files;
        std::vector<std::string> joint_formats;
        // PDF and SVG are saved at once; the other formats are collected and saved together after
        // the loop. The names are recorded first, in the order of the formats, whichever way a
        // file is written.
        for (const auto& format : figs.formats) {
            const std::string name = plot_utils::twosex_figure_file_name(stem, figs.dpi, format);
            figure_files[i].push_back(figure_dir / name);
            if (format == "pdf" || format == "svg") {
                plot_utils::save_twosex_figure(*fig, figure_folder->file(name), figs.dpi, format);
            } else {
                joint_files.push_back(figure_folder->file(name));
                joint_formats.push_back(format);
            }
        }
        if (!joint_files.empty())
            plot_utils::save_figure_formats(*fig, joint_files, figs.dpi, joint_formats);
        {
            // While the tasks run, result.files holds the workbook alone, so the numbers reported
            // start at 2. With two figures in three formats they go from 2 to 7, and the report
            // makes the 8th and last step.
            const std::lock_guard lock(progress_mutex);
            // Every file written is counted, also after a cancel, so that the count says
            // which files are complete.
            for (std::size_t f = 0; f < figure_files[i].size(); ++f)
                progress(static_cast<std::int64_t>(result.files.size() + ++figure_files_done),
                         total);
            if (progress.cancelled()) throw Error("The export was stopped.");
        }
        // Figures of a single treatment are freed when the task ends, since the report shows only
        // those of every treatment; keeping them all would make memory grow with the number of
        // treatments.
        if (job.twosex >= 0) {
            const auto& p = plan[static_cast<std::size_t>(job.twosex)];
            if (p.treatment < 0)
                kept[i] = ReportFigure{
                    std::move(fig), figure_caption(p.kind) + part_caption(p, drawn), p.kind, drawn};
        } else if (projected[static_cast<std::size_t>(job.projection)].treatment < 0) {
            kept_projection[i] = std::move(fig);
        }
    };
    // A figure's whole image at the double-column size, which none exceeds by much.
    const double dpi = figs.dpi;
    // An estimate of what one task needs, by which worker_count can hold down the number of
    // threads. At 300 dpi the image term is 4 × 300 × 300 × 7.5 × 10 = 27,000,000 bytes; doubling
    // the resolution makes it four times as large. The trial drawing passes 0 instead.
    const auto figure_bytes = static_cast<std::uint64_t>(
        plot_utils::RasterFigure::default_band_bytes + 4.0 * dpi * dpi * 7.5 * 10);
    plot_utils::run_tasks(
        jobs.size(), plot_utils::worker_count(settings.threads, jobs.size(), figure_bytes), draw);
    std::vector<ReportFigure> report_figures;
    std::vector<plot_utils::FigurePtr> projection_report;
    // Back on one thread, the slots are read in job order. That gives the file list its fixed
    // order and brings the projection figures out in the sequence their captions expect.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        result.files.insert(result.files.end(), figure_files[i].begin(), figure_files[i].end());
        if (kept[i]) report_figures.push_back(std::move(*kept[i]));
        if (kept_projection[i]) projection_report.push_back(std::move(kept_projection[i]));
    }

    const fs::path pdf = folder / "TwoSex_Report.pdf";
    // Plain pointers for write_report; projection_report stays the owner and has to live past that
    // call.
    std::vector<const plot_utils::Figure*> projection_pages;
    for (const auto& f : projection_report) projection_pages.push_back(f.get());
    write_report(pdf, inputs, run, report_figures, projection_pages);
    written(pdf);
    std::string removed;
    // Comes last on purpose: an export that fails or is stopped before this point has not yet
    // removed any figure of an earlier one.
    if (figure_folder) {
        std::vector<std::string> names;
        // Picks the figure files out of everything written. The comparison works because those
        // paths were made by joining a name to this same figure_dir, while the workbook and the
        // report lie one folder up.
        for (const auto& file : result.files)
            if (file.parent_path() == figure_dir) names.push_back(file.filename().string());
        removed = removed_files_note(remove_earlier_files(*figure_folder, names, is_figure_name),
                                     "twosex_figures");
    }
    result.message = "Two-sex exports written. Folder: " + folder.string() +
                     (removed.empty() ? "" : "." + removed);
    return result;
}

// For an analysis read from several files. The list must not be empty, as its first file is taken
// as the workbook.
TwoSexExportInputs twosex_export_inputs(const std::vector<fs::path>& files, const TwoSexRun& run,
                                        const std::vector<workbook::Finding>& findings) {
    TwoSexExportInputs in = twosex_export_inputs(files.front(), run, findings);
    // The list is kept only for two files or more; a single file is already held as the workbook,
    // and run_info names and hashes it from there.
    if (files.size() > 1) in.input_files = files;
    return in;
}

}  // namespace actions
