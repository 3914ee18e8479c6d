// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/twosex_cohort.h"
#include "core/twosex_lifetable.h"
#include "file_checks.h"
#include "plots/figure.h"
#include "plots/layout.h"
#include "plots/raster.h"
#include "plots/text.h"
#include "plots/twosex_figures.h"
#include "table_builders.h"

namespace {

using namespace plot_utils;
using namespace file_checks;
using lifetable_core::TwoSexCohort;
using lifetable_core::TwoSexCurves;
using test_tables::kEmpty;
using test_tables::num;
using test_tables::txt;
namespace fs = std::filesystem;

// Builds small simulated cohorts, draws them with the two-sex figure code and reads the results
// back to check names, sizes, resolutions and panel contents. analysis() turns fixed-seed random
// rearing records into cohorts and their curves, kept in two vectors that match by index. inputs()
// pairs them up as pointers, which go to twosex_figure(), while the export tests hand the two
// vectors to write_twosex_figures(). Written files are read back from a directory that tmp_dir()
// has emptied first. The tests on names need no data and work on labels alone.
struct Analysis {
    std::vector<TwoSexCohort> cohorts;
    std::vector<TwoSexCurves> curves;
};

// Reared cohorts as a laboratory gives them: eggs, two larval instars and pupae of a few days
// each, deaths in every stage, females that lay for two to three weeks after a few days.
Analysis analysis(const std::vector<const char*>& treatments) {
    // One generator with a fixed seed feeds the whole simulation, so an extra call to pick
    // anywhere changes each individual simulated after it.
    std::mt19937_64 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    lifetable_core::Table ind{lifetable_core::individuals_columns(), {}};
    lifetable_core::Table egg{lifetable_core::eggs_columns(), {}};
    lifetable_core::Table stage{lifetable_core::stages_columns(), {}};
    const char* names[] = {"Egg", "L1", "L2", "Pupa"};
    // Shortest duration of each stage in days. With the 0 to 2 days added below, Egg and L1 last 3
    // to 5 days, L2 4 to 6 and Pupa 5 to 7, and the pupa takes one more day for each later
    // treatment so that the curves differ.
    const int lo[] = {3, 3, 4, 5};
    for (std::size_t t = 0; t < treatments.size(); ++t) {
        const int shift = static_cast<int>(t);
        for (int i = 0; i < 40; ++i) {
            const auto id = num(i + 1);
            int days = 0;
            int reached = 0;
            // After the loop, reached is the number of completed stages: 4 means an adult emerged,
            // a smaller value is the index of the stage in which the individual died.
            for (; reached < 4; ++reached) {
                // One chance in ten per stage, so about 0.9^4 = 66% of the 40 individuals reach
                // the adult stage.
                if (pick(0, 9) == 0) break;  // a death in this stage
                const int d = lo[reached] + pick(0, 2) + (reached == 3 ? shift : 0);
                days += d;
                stage.rows.push_back({txt(treatments[t]), id, txt(names[reached]), num(d)});
            }
            // A dead individual still gets a one-day record for its last stage. That keeps its
            // stage rows adding up to the days written in the individuals table, and gives at
            // least one day even to a death in the egg.
            if (reached < 4) {
                stage.rows.push_back({txt(treatments[t]), id, txt(names[reached]), num(1)});
                days += 1;
            }
            const bool female = pick(0, 1) == 1;
            // The longest adult life falls by two days per treatment: 6 to 24 days for the first,
            // 6 to 20 for the third. From the eleventh treatment on the upper bound would drop
            // below 6, which the distribution does not accept.
            const int adult = reached == 4 ? pick(6, 24 - 2 * shift) : 0;
            ind.rows.push_back({txt(treatments[t]), id, txt(female ? "F" : "M"), num(days),
                                adult > 0 ? num(adult) : kEmpty});
            if (!female || adult == 0) continue;
            // Laying starts on adult day 3 with 9 eggs, peaks at 14 on day 8 and falls to 0 by day
            // 22. Without the max, days 23 and 24 would give negative counts.
            for (int d = 3; d <= adult; ++d)
                egg.rows.push_back(
                    {txt(treatments[t]), id, num(d), num(std::max(0, 14 - std::abs(d - 8)))});
        }
    }
    const auto built = lifetable_core::build_twosex_cohorts(ind, egg, &stage);
    Analysis a;
    a.cohorts = built.cohorts;
    // Curves are appended in cohort order; inputs() relies on curves[t] belonging to cohorts[t].
    for (const auto& c : a.cohorts) {
        TwoSexCurves curves;
        lifetable_core::twosex_estimate(c, &curves);
        a.curves.push_back(std::move(curves));
    }
    return a;
}

// The result holds addresses into the given Analysis, so that object must stay alive and its
// vectors unchanged while the inputs are in use. Passing a temporary Analysis would leave dangling
// pointers.
std::vector<TwoSexFigureInput> inputs(const Analysis& a) {
    std::vector<TwoSexFigureInput> in;
    for (std::size_t t = 0; t < a.cohorts.size(); ++t) in.push_back({&a.cohorts[t], &a.curves[t]});
    return in;
}

// Removes what an earlier run left but does not create the directory. The tests for refused
// exports depend on this, since they take a missing directory as proof that nothing was written.
fs::path tmp_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "plots_twosex" / name;
    fs::remove_all(dir);
    return dir;
}

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    const std::string s = read_file(p);
    return {s.begin(), s.end()};
}

// Reads the horizontal density from the JFIF header, where it is stored with the high byte first:
// 300 is 1 * 256 + 44. The casts keep a byte of 128 or more from turning negative where char is
// signed, and the explicit length 5 makes the comparison include the closing zero byte.
int jfif_density(const std::string& jpg) {
    EXPECT_EQ(jpg.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(jpg[13], 1);  // dots per inch
    return (static_cast<unsigned char>(jpg[14]) << 8) | static_cast<unsigned char>(jpg[15]);
}

TEST(TwoSexFigureNames, SafeForLatexAndEveryFileSystem) {
    // A run of unsafe characters becomes a single underscore, so " & " shrinks to one, and a label
    // with nothing usable still gives "_" instead of an empty name. The degree label is split into
    // two literals because the C would otherwise be read as a further hex digit of the escape.
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"Control", "Control"},
        {"Neem 1%", "Neem_1_"},
        {"A & B #2", "A_B_2"},
        {"$x~{y}", "_x_y_"},
        {"dir/sub\\file.v2", "dir_sub_file_v2"},
        {"Temp 25 \xc2\xb0"
         "C",
         "Temp_25_C"},
        {"", "_"},
        {"   ", "_"},
        {"keep-this_one", "keep-this_one"},
    };
    for (const auto& c : cases) EXPECT_EQ(latex_safe_name(c.label), c.name) << c.label;
    // Long labels are cut at 80 characters, which leaves room for the prefix, resolution and
    // extension in a file name.
    EXPECT_EQ(latex_safe_name(std::string(300, 'a')).size(), 80u);
}

TEST(TwoSexFigureNames, PlanNumbersCollisionsAndNamesFiles) {
    // The first three labels all lead to the same name once case is ignored, as some file systems
    // do, so the second and third get the suffixes _2 and _3.
    const auto plan = twosex_figure_plan({"A B", "A_B", "a b", "C"});
    // Five figures cover all treatments together, one per kind. Each treatment then adds four of
    // its own, the overlay being left out, so treatment t starts at index 5 + 4 * t: 5, 9, 13 and
    // 17 below.
    ASSERT_EQ(plan.size(), 5u + 4u * 4u);
    std::vector<std::string> stems;
    for (const auto& p : plan) stems.push_back(p.stem);
    EXPECT_EQ(stems[0], "twosex_sxj");
    EXPECT_EQ(stems[4], "twosex_lx_mx");
    EXPECT_EQ(plan[5].treatment, 0);
    EXPECT_EQ(stems[5], "twosex_sxj_A_B");
    EXPECT_EQ(stems[9], "twosex_sxj_A_B_2");
    EXPECT_EQ(stems[13], "twosex_sxj_a_b_3");
    EXPECT_EQ(stems[17], "twosex_sxj_C");
    EXPECT_EQ(stems[18], "twosex_fecundity_C");
    // The resolution is part of the name for raster formats only; an svg has none, so its name
    // stays the same whatever dpi is passed. The format "tiff" gets the extension tif.
    EXPECT_EQ(twosex_figure_file_name("twosex_sxj", 600, "png"), "twosex_sxj_600dpi.png");
    EXPECT_EQ(twosex_figure_file_name("twosex_sxj", 300, "jpg"), "twosex_sxj_300dpi.jpg");
    EXPECT_EQ(twosex_figure_file_name("twosex_sxj", 300, "svg"), "twosex_sxj.svg");
    EXPECT_EQ(twosex_figure_file_name("twosex_sxj", 600, "tiff"), "twosex_sxj_600dpi.tif");
}

// A panel per treatment stays readable: nine treatments take three figures of each kind.
TEST(TwoSexFigureNames, ManyTreatmentsContinueOnFurtherFigures) {
    std::vector<std::string> labels;
    for (int t = 0; t < 9; ++t) labels.push_back("T" + std::to_string(t));
    const auto plan = twosex_figure_plan(labels);
    // Panels go four to a figure, so nine treatments split into 4 + 4 + 1. Four kinds with three
    // parts each, one overlay and 36 single-treatment figures make 49.
    ASSERT_EQ(plan.size(), 4u * 3u + 1u + 9u * 4u);
    struct Expected {
        const char* stem;
        std::size_t first, count, part;
    };
    // These are the first four entries of the plan, in order: the parts of one kind stand together
    // before the next kind begins. first counts treatments from 0, part counts from 1.
    const Expected expected[] = {{"twosex_sxj_part1", 0, 4, 1},
                                 {"twosex_sxj_part2", 4, 4, 2},
                                 {"twosex_sxj_part3", 8, 1, 3},
                                 {"twosex_fecundity_part1", 0, 4, 1}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(plan[i].stem, expected[i].stem);
        EXPECT_EQ(plan[i].treatment, -1);
        EXPECT_EQ(plan[i].first, expected[i].first);
        EXPECT_EQ(plan[i].count, expected[i].count);
        EXPECT_EQ(plan[i].part, expected[i].part);
        EXPECT_EQ(plan[i].parts, 3u);
    }
    const auto overlay = std::find_if(plan.begin(), plan.end(), [](const auto& p) {
        return p.kind == plot_utils::TwoSexFigureKind::lx_mx;
    });
    ASSERT_NE(overlay, plan.end());
    EXPECT_EQ(overlay->stem, "twosex_lx_mx");
    EXPECT_EQ(overlay->count, 9u) << "the overlay shows every treatment in its two panels";
}

TEST(TwoSexFigures, ExportWritesEveryFigureAtTheChosenSizeAndResolution) {
    const Analysis a = analysis({"Control", "Neem 1%"});
    const fs::path dir = tmp_dir("export");
    const auto paths = write_twosex_figures(dir, a.cohorts, a.curves, JournalSize::single_column(),
                                            300, twosex_formats());
    // Five joint figures and four for each of the two treatments make 13, each in six formats: 78
    // files.
    ASSERT_EQ(paths.size(), (5u + 4u * 2u) * 6u);
    for (const auto& p : paths) EXPECT_TRUE(fs::exists(p)) << p;
    // Paths run figure by figure, with the formats in the order of twosex_formats() inside each.
    // Index 5 is therefore the last format of the first figure.
    EXPECT_EQ(paths[0].filename(), "twosex_sxj_300dpi.png");
    EXPECT_EQ(paths[2].filename(), "twosex_sxj_300dpi.tif");
    EXPECT_EQ(paths[5].filename(), "twosex_sxj.svg");
    EXPECT_EQ(paths.back().filename(), "twosex_vxj_Neem_1_.svg");

    // 84 mm at 300 dpi is 992 pixels, one panel 63 mm high 744: the crop keeps the ink and a
    // thin margin, and white makes up the rest of the printed size.
    const double want = 84 / 25.4 * 300;
    for (const auto& p : paths) {
        if (p.extension() != ".png") continue;
        const Pixels px = decode(bytes_of(p));
        EXPECT_NEAR(px.width, want, 1) << p;
        // Only single-treatment files carry the label in their name, and those have the one panel
        // for which the 63 mm height holds.
        if (p.filename().string().find("_Control_") != std::string::npos) {
            EXPECT_NEAR(px.height, 63 / 25.4 * 300, 1) << p;
        }
        // PNG stores its density per metre: 300 / 0.0254 rounds to 11811.
        EXPECT_EQ(phys_ppm(bytes_of(p)), 11811u) << p;
    }
    EXPECT_EQ(jfif_density(read_file(dir / "twosex_fecundity_300dpi.jpg")), 300);
    const Tiff tif = read_tiff(dir / "twosex_fecundity_Control_300dpi.tif");
    EXPECT_EQ(tif.compression, COMPRESSION_LZW);
    EXPECT_EQ(tif.x_dpi, 300);
    EXPECT_EQ(tif.unit, RESUNIT_INCH);
    EXPECT_NEAR(tif.px.width, want, 1);

    const std::string pdf = read_file(dir / "twosex_fecundity.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // A PDF page is measured in points of 1/72 inch, so 84 mm is about 238. The third number of
    // the box is its right edge.
    const auto boxes = numbers_after(pdf, "/MediaBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0][2], 84 / 25.4 * 72, 1);

    const std::string svg = read_file(dir / "twosex_lx_mx.svg");
    EXPECT_EQ(svg.substr(0, 5), "<?xml");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("pt\""), std::string::npos);  // sized in points
    EXPECT_NE(svg.rfind("</svg>"), std::string::npos);

    const std::string eps = read_file(dir / "twosex_exj.eps");
    EXPECT_EQ(eps.substr(0, 10), "%!PS-Adobe");
}

TEST(TwoSexFigures, JournalWidthsHoldAtEveryColumnAndResolution) {
    const Analysis a = analysis({"Control", "Neem", "Oil"});
    const auto in = inputs(a);
    const fs::path dir = tmp_dir("widths");
    fs::create_directories(dir);
    for (const JournalSize size : {JournalSize::single_column(), JournalSize::one_and_half_column(),
                                   JournalSize::double_col(), JournalSize::inches(5, 3.5)}) {
        for (auto kind : {TwoSexFigureKind::fecundity, TwoSexFigureKind::sxj}) {
            // The survival figure gets all three treatments and the fecundity figure one, so the
            // width is checked with several panels as well as with a single one.
            const auto fig =
                twosex_figure(kind, kind == TwoSexFigureKind::sxj ? in : std::vector{in[0]}, size);
            for (int dpi : {300, 600}) {
                // The same figure object is rasterised at both resolutions; one pixel of tolerance
                // absorbs the rounding of widths that are not whole, such as 992.1.
                const RasterFigure raster(*fig, dpi);
                const double want = journal_width_mm(size) / 25.4 * dpi;
                EXPECT_NEAR(raster.width(), want, 1) << journal_size_text(size) << dpi;
            }
            const fs::path file = dir / (std::string(twosex_figure_key(kind)) + "_" +
                                         journal_size_text(size) + ".png");
            save_twosex_figure(*fig, file, 300, "png");
            EXPECT_TRUE(fs::exists(file));
        }
    }
}

TEST(TwoSexFigures, TooLargeLeavesNoFile) {
    const Analysis a = analysis({"Control"});
    const fs::path dir = tmp_dir("too_large");
    // 60 by 40 inches at 600 dpi would be 36000 by 24000 pixels, or 864 million. The refusal has
    // to come before the directory is created, as does the one for an unknown format below.
    EXPECT_THROW(
        write_twosex_figures(dir, a.cohorts, a.curves, JournalSize::inches(60, 40), 600, {"png"}),
        lifetable_core::Error);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_THROW(
        write_twosex_figures(dir, a.cohorts, a.curves, JournalSize::single_column(), 300, {"gif"}),
        lifetable_core::Error);
    EXPECT_FALSE(fs::exists(dir));
}

TEST(TwoSexFigures, PanelsAreLetteredAndDrawn) {
    const Analysis a = analysis({"Control", "Neem", "Oil"});
    const auto in = inputs(a);
    auto fig = twosex_figure(TwoSexFigureKind::sxj, in, JournalSize::single_column());
    ASSERT_EQ(fig->axes().size(), 3u);
    EXPECT_EQ(fig->axes()[0].panel_letter, "(a)");
    EXPECT_EQ(fig->axes()[2].panel_letter, "(c)");
    // One stage set for all: the legend shows once.
    EXPECT_TRUE(fig->axes()[0].legend);
    EXPECT_FALSE(fig->axes()[1].legend);

    const TextEngine text;
    const FigureLayout layout = layout_figure(*fig, text);
    for (const auto& al : layout.axes) {
        EXPECT_GT(al.box.y, 0);
        EXPECT_LE(al.box.right(), layout.width);
    }
    // The letters are ink: taking them away changes the picture.
    const auto with = render_png(*fig, 150);
    for (auto& ax : fig->axes()) ax.panel_letter.clear();
    EXPECT_NE(render_png(*fig, 150), with);

    // A single panel needs no letter to refer to it, so it gets none.
    const auto lone = twosex_figure(TwoSexFigureKind::sxj, {in[0]}, JournalSize::single_column());
    EXPECT_TRUE(lone->axes()[0].panel_letter.empty());
}

TEST(TwoSexFigures, FecundityReadsSurvivalOnTheRightAxis) {
    const Analysis a = analysis({"Control"});
    const auto fig =
        twosex_figure(TwoSexFigureKind::fecundity, inputs(a), JournalSize::single_column());
    const Axes& ax = fig->axes()[0];
    ASSERT_EQ(ax.lines.size(), 3u);
    ASSERT_EQ(ax.right_lines.size(), 1u);
    const TextEngine text;
    const FigureLayout layout = layout_figure(*fig, text);
    const AxesLayout& al = layout.axes[0];
    // Stops here if there is no right axis, since the checks below read its range and label
    // position.
    ASSERT_TRUE(al.right_axis);
    EXPECT_LE(al.y2.hi, 1.1);  // survival, not eggs
    EXPECT_GT(al.y.hi, 2);
    EXPECT_GT(al.right_ylabel_x, al.box.right());
    // The height of a text in the label's size stands for the width the label takes up, so this
    // fails if the label would run past the right edge of the figure.
    EXPECT_LT(al.right_ylabel_x + text.measure("x", {fig->style().label_size}).height,
              layout.width);
    // Every series differs from the others in marker or dash, for greyscale prints.
    for (std::size_t i = 0; i < ax.lines.size(); ++i)
        for (std::size_t k = i + 1; k < ax.lines.size(); ++k)
            EXPECT_TRUE(ax.lines[i].marker != ax.lines[k].marker ||
                        ax.lines[i].dashes != ax.lines[k].dashes);
}

TEST(TwoSexFigures, EveryKindDrawsItsTextsWithKnownGlyphs) {
    const Analysis a = analysis({"Control", "Neem"});
    const TextEngine text;
    for (auto kind : {TwoSexFigureKind::sxj, TwoSexFigureKind::fecundity, TwoSexFigureKind::exj,
                      TwoSexFigureKind::vxj, TwoSexFigureKind::lx_mx}) {
        const auto fig = twosex_figure(kind, inputs(a), JournalSize::double_col());
        for (const auto& ax : fig->axes())
            for (const auto* t : {&ax.ylabel, &ax.right_ylabel, &ax.xlabel, &ax.title})
                EXPECT_EQ(text.unknown_glyphs(*t, {8, false, true}), 0) << *t;
    }
    // A figure without treatments and an input with a missing curve pointer must both end in an
    // Error, the second instead of a null dereference.
    EXPECT_THROW(twosex_figure(TwoSexFigureKind::sxj, {}, JournalSize::single_column()),
                 lifetable_core::Error);
    EXPECT_THROW(twosex_figure(TwoSexFigureKind::sxj, {{&a.cohorts[0], nullptr}},
                               JournalSize::single_column()),
                 lifetable_core::Error);
}

}  // namespace
