// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>

#include "actions/actions.h"
#include "actions/records.h"
#include "actions/twosex.h"
#include "actions/workbook_summary.h"
#include "app/charts_tab.h"
#include "app/controls.h"
#include "app/data_check_view.h"
#include "app/flow_layout.h"
#include "app/origin_line.h"
#include "app/path_text.h"
#include "app/projection_tab.h"
#include "app/qt_choosers.h"
#include "app/stats_tab.h"
#include "app/status_line.h"
#include "app/theme.h"
#include "app/toggle_switch.h"
#include "app/twosex_tab.h"
#include "workbook/cell_parse.h"

namespace app {
namespace {

// Builds the main window and runs its actions: loading a workbook or records files, analysing,
// exporting and switching the theme. Buttons, shortcuts and drops lead to methods that pass the
// file work to the actions functions, keep the outcome in state_ and report through log(). A load
// or an analysis is followed by results_changed(), which brings the origin lines and the
// projection tab up to date with state_. Choosers answer through a callback, so an action that
// asks for a file or folder has two halves, and the second checks again what it needs.
constexpr int kChartsTabIndex = 2;
// Used twice: as the cap on the rows copied into the preview and as the row limit given to
// fit_height_to_rows().
constexpr int kPreviewRows = 10;
constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 700;
constexpr int kHistoryLines = 5000;
// Treatments listed at once on the Data tab; more scroll inside the table.
constexpr int kCountRows = 6;
constexpr const char* kCitationAuthor = "Vantora developers";
constexpr const char* kCitationDoi = "not yet assigned";
constexpr const char* kTemplateFile = "lifetable_template.xlsx";
// Shown by show_instructions() when the string table has no 'instr_text' for the current language.
constexpr const char* kInstructionsFallback =
    "Fill the spreadsheet (sheets: 'individuals' and 'eggs') and load it via 'Open filled "
    "workbook...'";

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList to_qt(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& t : texts) out << utf8(t);
    return out;
}

// The object name is more than a label: set_focus_order() looks the buttons up by it, so a name
// changed here must change there too.
QPushButton* sidebar_button(const QString& text, const QString& object_name, const QString& tip,
                            QWidget* parent) {
    QPushButton* btn = make_button(text, object_name, parent);
    btn->setToolTip(tip);
    btn->setMinimumHeight(32);
    return btn;
}

// The year comes from the computer's clock when the text is built, so it is not fixed at start.
QString citation_text() {
    return QString::fromLatin1(kCitationAuthor) + " (" +
           QString::fromStdString(std::to_string(QDate::currentDate().year())) +
           "). Vantora [Computer software]. DOI: " + QString::fromLatin1(kCitationDoi);
}

}  // namespace

MainWindow::MainWindow(AppPaths paths, std::unique_ptr<Choosers> choosers,
                       i18n::StringTable strings)
    : strings_(std::move(strings)), paths_(std::move(paths)), choosers_(std::move(choosers)) {
    // The toolkit hands the user's locale to the C library at start; the workbook, chart and
    // number writers format through it, and a decimal comma would then reach the cells of
    // results.xlsx and the chart ticks. Numbers are the same whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    setObjectName("main_window");
    setWindowTitle(L("app_title", "Vantora"));
    // The argument means dark, so the window starts light; on_theme_change() passes the switch's
    // state to the same function.
    apply_theme(false);
    // The default fits a 1366 x 768 laptop under its panel; a smaller screen gets what it has.
    QSize size(kDefaultWidth, kDefaultHeight);
    // screen() may be null, and then the default stands. boundedTo() takes the smaller value of
    // each dimension on its own: with 1024 x 740 available, 1200 x 700 becomes 1024 x 700.
    if (const QScreen* shown_on = screen())
        size = size.boundedTo(shown_on->availableGeometry().size());
    resize(size);
    setAcceptDrops(true);
    set_icons();
    // A caller may pass choosers of its own, which this window then owns; a null pointer gets the
    // Qt dialogs.
    if (!choosers_) choosers_ = std::make_unique<QtChoosers>(this);

    auto* central = new QWidget(this);
    auto* frame = new QVBoxLayout(central);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(build_app_bar());

    // The tabs are built before the sidebar and the status bar: build_status_bar() reads the text
    // of console_, which build_tabs() creates.
    QTabWidget* tabs = build_tabs();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(build_sidebar());
    auto* tabs_box = new QWidget(central);
    auto* tabs_layout = new QVBoxLayout(tabs_box);
    tabs_layout->setContentsMargins(8, 8, 8, 8);
    tabs_layout->addWidget(tabs);
    // The stretch of 1 gives the tabs the width the sidebar leaves: its own is fixed at 300, so a
    // window 1200 wide leaves them 900.
    row->addWidget(tabs_box, 1);
    frame->addLayout(row, 1);
    setCentralWidget(central);
    build_status_bar();

    // These steps come last because they work on finished parts: the focus order searches the
    // window for the sidebar's widgets, which it finds only once the layouts have made them
    // descendants of the window.
    set_focus_order();
    install_shortcuts();
    update_results_headers();
    stats_tab_->update_boot_note();
}

// The tabs go before the state, so a tab may stop and join work of its own that uses it.
MainWindow::~MainWindow() {
    // takeCentralWidget() gives up the window's ownership, so the delete runs the tabs'
    // destructors here, in the body, while state_ and the other members still exist. Left to the
    // base class, the tabs would be deleted as child widgets after those members were gone.
    delete takeCentralWidget();
}

// Looks up the current language first and the key within it. A missing language, a missing key or
// an exception on the way gives the default text, so a gap in the table costs a translation and
// does not stop the window from being built.
QString MainWindow::L(const std::string& key, const QString& default_text) const {
    try {
        const auto lang = strings_.find(lang_);
        if (lang == strings_.end()) return default_text;
        const auto it = lang->second.find(key);
        if (it == lang->second.end()) return default_text;
        return utf8(it->second);
    } catch (...) {
        return default_text;
    }
}

// Both places are tried and the later one wins. The relative path depends on the directory the
// program was started from; a file that cannot be read gives a null pixmap, which leaves the icon
// set before it.
void MainWindow::set_icons() {
    const QPixmap relative("assets/icons/app_icon.png");
    if (!relative.isNull()) setWindowIcon(QIcon(relative));
    const QPixmap installed(path_text(paths_.icon_path));
    if (!installed.isNull()) setWindowIcon(QIcon(installed));
}

QWidget* MainWindow::build_app_bar() {
    auto* bar = new QFrame;
    bar->setObjectName("app_bar");
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(16, 8, 16, 8);
    line->addWidget(make_bold_text(L("app_title", "Vantora"), 20, bar));
    line->addStretch(1);
    auto* caption = new QLabel("   " + L("theme", "Theme") + ": ", bar);
    theme_sw_ = new ToggleSwitch(bar);
    theme_sw_->setObjectName("theme_sw");
    theme_sw_->setAccessibleName(L("theme", "Theme"));
    theme_sw_->setToolTip("Dark theme");
    caption->setBuddy(theme_sw_);
    connect(theme_sw_, &QAbstractButton::toggled, this, [this](bool on) { on_theme_change(on); });
    line->addWidget(caption);
    line->addWidget(theme_sw_);
    return bar;
}

QTabWidget* MainWindow::build_tabs() {
    // The console comes before the tabs and pages because log() uses it without a null test, while
    // it does test history_ and status_line_, which are made later.
    console_ = new QPlainTextEdit;
    console_->setObjectName("console");
    console_->setAccessibleName("Console");
    console_->setReadOnly(true);
    console_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    console_->setPlainText(L("console_ready", "Ready."));
    // Goes with the text just set: log() prefixes this time when it moves that text into the
    // history.
    console_time_ = QTime::currentTime().toString("HH:mm:ss");

    data_preview_ = make_data_table("data_preview", "Data preview", {"col"});
    // Made with one column for each entry of summary_columns(); update_results_headers() puts the
    // display headers over them at the end of the constructor.
    results_table_ =
        make_data_table("results_table", "Results", to_qt(lifetable_core::summary_columns()));
    // The parameters share the width; the treatment column is as wide as its longest label.
    results_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the call above, which sets the mode of the whole header and would overwrite this
    // exception for column 0.
    results_table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    results_table_->verticalHeader()->setVisible(false);
    charts_tab_ = new ChartsTab(*this);
    stats_tab_ = new StatsTab(*this);
    twosex_tab_ = new TwoSexTab(*this);
    // The size is passed as a callable, not a value, so a call gets the size the two-sex tab has
    // at that moment. The two-sex tab is made first, so the pointer is set even if the
    // projection's constructor makes the call.
    projection_tab_ = new ProjectionTab(*this, [this] { return twosex_tab_->figure_size(); });

    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabs");
    // The order of these calls fixes the tab indexes: Data is 0, Results 1 and Charts 2, which is
    // kChartsTabIndex. A tab inserted before Charts must change that constant, or the window opens
    // on another page.
    tabs_->addTab(build_data_tab(), "Data");
    tabs_->addTab(build_results_page(), "Results");
    tabs_->addTab(charts_tab_, "Charts");
    tabs_->addTab(build_console_page(), "Console");
    tabs_->addTab(stats_tab_, "Statistics");
    tabs_->addTab(twosex_tab_, "Two-sex");
    tabs_->addTab(projection_tab_, "Projection");
    tabs_->setAccessibleName("Views");
    // A page a screen reader enters is named by its tab.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->widget(i)->accessibleName().isEmpty())
            tabs_->widget(i)->setAccessibleName(tabs_->tabText(i) + " tab");
    tabs_->setCurrentIndex(kChartsTabIndex);
    return tabs_;
}

// The latest message, as every action reports it, above the messages before it: a run's
// "done" does not wipe the warning that came before it.
QWidget* MainWindow::build_console_page() {
    auto* page = new QWidget;
    QVBoxLayout* column = make_page_column(page, "console_page");
    history_ = new QPlainTextEdit(page);
    history_->setObjectName("console_history");
    history_->setAccessibleName("Earlier messages");
    history_->setReadOnly(true);
    history_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The limit counts lines, not messages: a message of three lines uses three of the 5000. Past
    // the limit the oldest lines are dropped, so a long session does not grow the history without
    // end.
    history_->setMaximumBlockCount(kHistoryLines);
    QLabel* caption = make_bold_text("Earlier messages (newest last)", 13, page);
    caption->setContentsMargins(4, 4, 0, 0);
    caption->setBuddy(history_);
    // The stretches 1 and 2 share out the height left by the caption: about a third for the latest
    // message and two thirds for the history.
    column->addWidget(console_, 1);
    column->addWidget(caption);
    column->addWidget(history_, 2);
    return page;
}

// The Results table under the line saying which workbook and analysis it shows.
QWidget* MainWindow::build_results_page() {
    auto* page = new QWidget;
    QVBoxLayout* column = make_page_column(page, "results_page");
    // The line asks for its origin through this callable, and gets none until there is a summary.
    // results_changed() refreshes it by finding it as a child widget, so it needs no member of its
    // own.
    auto* origin = new OriginLine(
        "results_origin", "Results",
        [this] { return state_.summary_df ? state_.analysis_origin : std::nullopt; }, page);
    origin->setContentsMargins(4, 4, 4, 0);
    column->addWidget(origin);
    column->addWidget(results_table_, 1);
    return page;
}

// The preview of the individuals above the findings of the data check.
QWidget* MainWindow::build_data_tab() {
    auto* page = new QWidget;
    QVBoxLayout* column = make_page_column(page, "data_tab");
    findings_table_ = make_findings_table(page);
    findings_caption_ = make_bold_text("Data check", 14, page);
    findings_caption_->setObjectName("findings_caption");
    findings_caption_->setContentsMargins(4, 6, 0, 0);
    findings_caption_->setBuddy(findings_table_);
    // What the load held, in the counts a person checks first, above its first rows.
    data_summary_ = make_selectable_text("No workbook loaded.", "data_summary", page);
    data_summary_->setContentsMargins(4, 6, 4, 0);
    data_summary_->setAccessibleDescription("What the workbook loaded holds");
    column->addWidget(data_summary_);
    data_counts_ = make_data_table(
        "data_counts", "Counts per treatment",
        {"Treatment", "Individuals", "Females", "Males", "Egg rows", "Stage rows"}, page);
    data_counts_->verticalHeader()->setVisible(false);
    // Hidden until show_data_summary() has at least one treatment to list, so an empty grid is not
    // shown before the first load.
    data_counts_->hide();
    column->addWidget(data_counts_);
    // The tables are as high as their rows; the findings take the rest of the tab.
    fit_height_to_rows(data_preview_, kPreviewRows);
    column->addWidget(data_preview_);
    column->addWidget(findings_caption_);
    column->addWidget(findings_table_, 1);
    return page;
}

QWidget* MainWindow::build_sidebar() {
    auto* bar = new QFrame;
    bar->setObjectName("sidebar");
    bar->setFixedWidth(300);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    QLabel* title = make_bold_text("Project", 16, bar);
    title->setObjectName("sidebar_title");
    auto* tpl = sidebar_button(L("btn_tpl_en", "Download template"), "btn_tpl_en",
                               "Save the blank input workbook into a folder", bar);
    auto* instr = sidebar_button("Spreadsheet instructions", "btn_show_instr",
                                 "How to fill the workbook", bar);
    auto* open = sidebar_button("Open filled workbook...", "btn_open_excel",
                                "Load a filled .xlsx workbook (Ctrl+O)", bar);
    auto* records = sidebar_button(
        "Open records files...", "btn_open_records",
        "Load one or more files of one row per individual (CSV, TSV, TXT or a 'records' sheet)",
        bar);
    save_records_ = sidebar_button("Save as Vantora workbook...", "btn_save_records",
                                   "Write the workbook the loaded records files describe", bar);
    // Stays off until keep_inputs() stores records, as there is nothing to write before that.
    save_records_->setEnabled(false);
    auto* run = sidebar_button("Run analysis", "btn_run",
                               "Compute the life tables and parameters of every treatment", bar);
    auto* exp = sidebar_button("Export results (Excel)", "btn_export",
                               "Write results.xlsx into a folder", bar);

    // The row wraps: the button keeps room around its text, on a line of its own when the
    // sidebar is too narrow for it beside the drop-down.
    auto* style_row_box = new QWidget(bar);
    auto* style_row = new FlowLayout(style_row_box, 8);
    auto* style_caption = new QLabel("Style:", bar);
    cite_style_ = make_drop_down({"APA", "ABNT"}, "APA", "cite_style", bar);
    cite_style_->setFixedWidth(120);
    cite_style_->setMinimumHeight(32);
    style_caption->setBuddy(cite_style_);
    style_caption->setMinimumHeight(32);
    style_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cite_style_->setAccessibleName("Citation style");
    auto* cite = sidebar_button("Copy citation...", "btn_cite",
                                "Copy the citation of Vantora to the clipboard", bar);
    style_row->addWidget(style_caption);
    style_row->addWidget(cite_style_);
    style_row->addWidget(cite);

    column->addWidget(title);
    // The order of this list is the order on screen. set_focus_order() repeats it by name, so a
    // button added or moved here needs the same change there for the Tab key to follow what is
    // seen.
    for (QPushButton* b : {tpl, instr, open, records, save_records_, run, exp})
        column->addWidget(b);
    column->addWidget(style_row_box);
    column->addStretch(1);

    // Ties a button to a method without arguments. The lambda carries the member pointer and
    // leaves out the checked flag that clicked() sends.
    const auto on_click = [this](QPushButton* b, void (MainWindow::*action)()) {
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    };
    on_click(tpl, &MainWindow::download_template_lang);
    on_click(instr, &MainWindow::show_instructions);
    on_click(open, &MainWindow::open_workbook);
    on_click(records, &MainWindow::open_records);
    on_click(save_records_, &MainWindow::save_records_workbook);
    on_click(run, &MainWindow::run_analysis);
    on_click(exp, &MainWindow::export_output);
    on_click(cite, &MainWindow::copy_citation);
    return bar;
}

// Keyboard focus runs from the app bar down the sidebar, then into the tabs.
void MainWindow::set_focus_order() {
    // setTabOrder() links two widgets at a time, so the loop keeps the last one linked and
    // continues the chain from it.
    QWidget* previous = theme_sw_;
    for (const char* name :
         {"btn_tpl_en", "btn_show_instr", "btn_open_excel", "btn_open_records", "btn_save_records",
          "btn_run", "btn_export", "cite_style", "btn_cite"}) {
        auto* next = findChild<QWidget*>(name);
        // A name that is not found is passed over and the chain closes around it: without
        // 'btn_run', 'btn_save_records' would be followed by 'btn_export'.
        if (!next) continue;
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, tabs_);
}

void MainWindow::install_shortcuts() {
    auto* open = new QAction("Open filled workbook...", this);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { open_workbook(); });
    auto* quit = new QAction("Quit", this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quitting goes through close(), so closeEvent() can still hold the window open while an
    // export is writing.
    connect(quit, &QAction::triggered, this, [this] { close(); });
    // A shortcut answers only when its action belongs to a widget. No menu is built here to hold
    // the two actions, so the window takes them itself.
    addAction(open);
    addAction(quit);
}

void MainWindow::build_status_bar() {
    status_line_ = new StatusLine(statusBar());
    status_line_->setObjectName("status_line");
    // Shows what the console holds by now, since messages set before this widget existed could not
    // reach it through log().
    status_line_->set_message(console_->toPlainText());
    statusBar()->addWidget(status_line_, 1);
    statusBar()->setSizeGripEnabled(false);
}

// Moves the old message to the history and shows the new one in the console and the status bar.
// The time takes 8 characters and the gap 2, as in '09:05:07  Done.', so the further lines of a
// longer message are indented by 10 spaces and line up under the first.
void MainWindow::log(const QString& msg) {
    // The message it replaces goes to the history, with the time it was written.
    if (history_ && !console_->toPlainText().isEmpty())
        history_->appendPlainText(
            console_time_ + "  " +
            console_->toPlainText().replace('\n', "\n" + QString(console_time_.size() + 2, ' ')));
    // Read after the old message has been moved, as that one still needed the earlier time.
    console_time_ = QTime::currentTime().toString("HH:mm:ss");
    console_->setPlainText(msg);
    // Paints at once instead of waiting for the event loop, which does not run while an action is
    // busy on this thread.
    console_->repaint();
    // Seen from every tab, so a click on Charts or Statistics visibly answers.
    if (status_line_) status_line_->set_message(msg);
}

// This getter and the two after it pass on what a tab's controls hold now. The window keeps no
// copy that could fall out of step with them.
double MainWindow::current_alpha() const {
    return stats_tab_->alpha();
}

std::vector<std::string> MainWindow::selected_treatments() const {
    return charts_tab_->selected_treatments();
}

plot_utils::FigSize MainWindow::chart_figsize() const {
    return charts_tab_->current_figsize();
}

void MainWindow::update_results_headers() {
    const auto& headers = lifetable_core::summary_external_columns();
    // With a different number of columns the labels would stand over the wrong values, so the
    // headers are left as they are.
    if (results_table_->columnCount() != static_cast<int>(headers.size())) return;
    results_table_->setHorizontalHeaderLabels(to_qt(headers));
    results_table_->horizontalHeader()->update();
}

void MainWindow::fill_results_table(const std::vector<lifetable_core::SummaryRow>& summary) {
    results_table_->clearContents();
    results_table_->setColumnCount(static_cast<int>(lifetable_core::summary_columns().size()));
    // The size is set before the cells are filled, since a QTableWidget does not take items
    // outside its rows and columns.
    results_table_->setRowCount(static_cast<int>(summary.size()));
    int row = 0;
    for (const auto& r : summary) {
        const auto cells = lifetable_core::param_cells(
            r.Tratamento, r, lifetable_core::classic_params(), lifetable_core::CellForm::display);
        // Column 0 holds the treatment's label; those after it hold numbers, which the last
        // argument, true from column 1 on, marks for right alignment.
        for (int col = 0; col < static_cast<int>(cells.size()); ++col)
            put_cell(results_table_, row, col, utf8(cells[static_cast<std::size_t>(col)]), col > 0);
        ++row;
    }
}

void MainWindow::run_analysis() {
    // Cleared before anything else can return or throw, so a boot_result from an earlier run is
    // not exported beside a new summary.
    state_.boot_result.reset();
    run_guarded(*this, "Analysis error: ", [this] {
        if (!state_.df_ind || !state_.df_eggs) {
            log("No data loaded.");
            return;
        }
        // The results in state_ are replaced only after this call returns; if it throws, the
        // earlier summary and series stay in place.
        auto analysis = actions::analyse(*state_.df_ind, *state_.df_eggs);
        state_.summary_df = std::move(analysis.summary);
        state_.series_map = std::move(analysis.series_map);
        // A later load replaces the input tables but leaves summary_df alone. The origin stored
        // here still tells which workbook the shown results came from.
        state_.analysis_origin = current_origin(state_, "analysis run at " + clock_time());
        fill_results_table(*state_.summary_df);
        update_results_headers();
        results_table_->update();
        charts_tab_->refresh_treatments_checks(state_.series_map);
        charts_tab_->redraw_shown_preview();
        log("Done.");
    });
    // Outside the guarded block, so it also runs after the early return for missing data:
    // boot_result has been cleared by then.
    results_changed();
}

void MainWindow::results_changed() {
    // The search goes through the whole window, so an origin line on any tab is refreshed without
    // being registered here.
    for (OriginLine* line : findChildren<OriginLine*>()) line->refresh(state_);
    if (projection_tab_) projection_tab_->twosex_changed();
}

void MainWindow::open_workbook() {
    run_guarded(*this, "Load error: ", [this] {
        // The answer may come after this method has returned and its guard has ended, so
        // on_pick_open() starts a guard of its own.
        choosers_->pick_workbook([this](const FilePickResult& result) { on_pick_open(result); });
    });
}

void MainWindow::on_pick_open(const FilePickResult& result) {
    run_guarded(*this, "Load error: ", [&] {
        // The list of files comes first and the single path second. Only the first of several
        // files is taken, and an empty path means the person cancelled.
        std::filesystem::path picked;
        if (!result.files.empty())
            picked = result.files.front();
        else if (result.path)
            picked = *result.path;
        if (picked.empty()) {
            log("Open file cancelled.");
            return;
        }
        load_excel(picked);
    });
}

bool MainWindow::export_running() const {
    return charts_tab_->export_running() || twosex_tab_->export_active();
}

// Closes at once when no export is running. Otherwise the event is refused and a question asked;
// on 'Close when finished' a timer waits for the export and calls close() again, which then comes
// back through this method.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!export_running()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // Further attempts to close add nothing: either the window is already waiting for the export,
    // or the question is still on screen.
    if (close_when_done_ || findChild<QMessageBox*>("close_during_export")) return;
    auto* ask = new QMessageBox(QMessageBox::Question, windowTitle(),
                                "An export is still writing its files. Close the window when it "
                                "has finished?",
                                QMessageBox::NoButton, this);
    ask->setObjectName("close_during_export");
    // Deleting the closed box also removes its name from the search above, so the question can be
    // asked again after 'Keep the window open'.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* later = ask->addButton("Close when finished", QMessageBox::AcceptRole);
    later->setObjectName("close_when_finished");
    ask->addButton("Keep the window open", QMessageBox::RejectRole)
        ->setObjectName("keep_window_open");
    connect(ask, &QMessageBox::finished, this, [this, ask, later] {
        // Any other way out of the box, the Escape key included, leaves the window open.
        if (ask->clickedButton() != later) return;
        close_when_done_ = true;
        log("The window closes when the export has finished.");
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (export_running()) return;
            // Stopped before close(), so that a further tick does not ask for another close.
            poll->stop();
            close();
        });
        // Looks every 100 ms. The event loop keeps running between looks, so the window still
        // answers meanwhile.
        poll->start(100);
    });
    // open() returns at once, so closeEvent() ends here and the choice arrives later through
    // finished().
    ask->open();
}

// One workbook at a time: a drop of several names none, rather than one of them at random.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && dropped_workbooks(*event->mimeData()).size() == 1)
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData()) return;
    const auto files = dropped_workbooks(*event->mimeData());
    // The drop is counted again with the same rule as on entering, so the file loaded is the
    // single one found.
    if (files.size() != 1) return;
    event->acceptProposedAction();
    load_excel(files.front());
}

void MainWindow::load_excel(const std::filesystem::path& path) {
    load_workbook_file(path);
    // Runs after a failed load too, because such a load may still have stored a table and changed
    // what the tabs are based on.
    results_changed();
}

void MainWindow::load_workbook_file(const std::filesystem::path& path) {
    run_guarded(*this, "Load error: ", [&] {
        workbook::LoadResult result = actions::load(path);
        // A load that stored a table, even one that failed after it, is the workbook the
        // two-sex analysis reads from then on: its stages and findings go with it.
        if (result.df_ind || result.df_eggs) check_workbook(path, result);
        // The file read is named, so that a wrong pick is seen at once.
        const QString report =
            result.ok() ? utf8(workbook::loaded_message(result)) +
                              "\nWorkbook: " + path_text(std::filesystem::absolute(path)) + "\n" +
                              data_check_line(state_.findings)
                        : QString();
        // The tables are moved out only now: check_workbook() and loaded_message() above still
        // read them in result.
        if (result.df_ind) state_.df_ind = std::move(result.df_ind);
        if (result.df_eggs) state_.df_eggs = std::move(result.df_eggs);
        if (!result.ok()) {
            data_summary_->setText(path_text(path.filename()) +
                                   ": not loaded; the console says why.");
            log("Load error: " + utf8(*result.error));
            return;
        }
        // Reached only after a full load, so both tables are present for the preview and the
        // summary, which dereference them without a test.
        keep_inputs({path}, result);
        fill_data_preview(*state_.df_ind);
        show_data_summary(path_text(path.filename()));
        log(report);
    });
}

void MainWindow::keep_inputs(std::vector<std::filesystem::path> files,
                             const workbook::LoadResult& result) {
    state_.input_files = std::move(files);
    state_.records = result.records;
    // Set both ways: a workbook loaded after records files brings no records and turns the button
    // off again.
    save_records_->setEnabled(state_.records != nullptr);
}

void MainWindow::open_records() {
    run_guarded(*this, "Load error: ", [this] {
        choosers_->pick_records([this](const FilePickResult& result) { on_pick_records(result); });
    });
}

void MainWindow::on_pick_records(const FilePickResult& result) {
    run_guarded(*this, "Load error: ", [&] {
        // Unlike on_pick_open(), the whole list is kept, as several files may form one data set; a
        // single path is used only when the list is empty.
        std::vector<std::filesystem::path> files = result.files;
        if (files.empty() && result.path) files.push_back(*result.path);
        if (files.empty()) {
            log("Open file cancelled.");
            return;
        }
        load_records(std::move(files));
        results_changed();
    });
}

void MainWindow::load_records(std::vector<std::filesystem::path> files) {
    run_guarded(*this, "Load error: ", [&] {
        // Sorted by path, so the order in which the files were picked changes neither the order
        // they are read in nor the names shown: 'b.csv' and 'a.csv' are read as 'a.csv', 'b.csv'.
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.string() < b.string(); });
        std::vector<workbook::InputFile> inputs;
        for (const auto& f : files) inputs.push_back({f, f.string()});
        workbook::LoadResult result = actions::load(inputs);
        // A refused load changes nothing: the records are all read before any table is kept.
        if (!result.ok()) {
            log("Load error: " + utf8(*result.error));
            return;
        }
        // Two forms of the same list: names puts full paths on separate lines for the console,
        // while shown_name joins the bare file names with commas, as in 'a.csv, b.csv'.
        QString names;
        std::string shown_name;
        for (const auto& f : files) {
            names += "\n" + path_text(f);
            shown_name += (shown_name.empty() ? "" : ", ") + f.filename().string();
        }
        // Several records files have no single path, so the joined names are stored in its place.
        // This call comes before the report, which reads the findings it sets, and before the
        // tables are moved out of result.
        check_workbook(result.records ? std::filesystem::path(shown_name) : files.front(), result);
        const QString report =
            utf8(workbook::loaded_message(result)) +
            (result.records ? "\nRecords files:" + names : "\nWorkbook: " + path_text(files[0])) +
            "\n" + data_check_line(state_.findings);
        state_.df_ind = std::move(result.df_ind);
        state_.df_eggs = std::move(result.df_eggs);
        // files is given away here, so the texts built from it, files[0] included, must be
        // complete before this point.
        keep_inputs(std::move(files), result);
        fill_data_preview(*state_.df_ind);
        show_data_summary(utf8(shown_name));
        log(report);
    });
}

void MainWindow::save_records_workbook() {
    run_guarded(*this, "Export error: ", [this] {
        if (!state_.records) {
            log("No records files loaded.");
            return;
        }
        choosers_->pick_save_workbook([this](const FilePickResult& result) {
            run_guarded(*this, "Export error: ", [&] {
                std::filesystem::path out =
                    !result.files.empty() ? result.files.front() : result.path.value_or("");
                // Checked again because the answer may come later, when another load could have
                // removed the records. An empty path is a cancelled choice and ends without a
                // message.
                if (out.empty() || !state_.records) return;
                // The ending is added, not swapped: 'data' becomes 'data.xlsx' and 'data.xls'
                // becomes 'data.xls.xlsx'.
                if (workbook::lower_text(out.extension().string()) != ".xlsx") out += ".xlsx";
                std::vector<workbook::InputFile> inputs;
                for (const auto& f : state_.input_files) inputs.push_back({f, f.string()});
                actions::save_records_workbook(*state_.records, inputs, out);
                log("Workbook saved at: " + path_text(out));
            });
        });
    });
}

void MainWindow::check_workbook(const std::filesystem::path& path,
                                const workbook::LoadResult& result) {
    state_.workbook_file = path;
    // Rises with every load that gets here, so two loads of the same path still have different
    // numbers.
    ++state_.load_serial;
    const lifetable_core::Table* stages = actions::usable_stages(result);
    // A copy is kept because the pointer may lead into result, which the caller owns. Without
    // usable stages the optional is emptied, so those of the workbook before do not stay behind;
    // consumption below is treated the same way.
    state_.df_stages = stages ? std::optional(*stages) : std::nullopt;
    const lifetable_core::Table* eaten = actions::usable_consumption(result);
    state_.df_consumption = eaten ? std::optional(*eaten) : std::nullopt;
    state_.findings = actions::run_check(result);
    show_findings(findings_table_, state_.findings);
    // After a failed load the caption stays neutral, although the findings for what was read are
    // still listed.
    findings_caption_->setText(result.ok() ? data_check_line(state_.findings) : "Data check");
}

// Needs both df_ind and df_eggs in state_, so it is called only after a successful load has stored
// them. Stages may be absent and are then passed as a null pointer.
void MainWindow::show_data_summary(const QString& source) {
    const actions::WorkbookSummary summary = actions::summarize_workbook(
        *state_.df_ind, *state_.df_eggs, state_.df_stages ? &*state_.df_stages : nullptr);
    data_summary_->setText(source + ": " + utf8(actions::summary_text(summary)));
    const auto count = [](std::size_t n) { return QString::number(n); };
    data_counts_->setRowCount(static_cast<int>(summary.per_treatment.size()));
    int r = 0;
    for (const auto& t : summary.per_treatment) {
        put_cell(data_counts_, r, 0, utf8(t.label));
        put_cell(data_counts_, r, 1, count(t.individuals), true);
        put_cell(data_counts_, r, 2, count(t.females), true);
        put_cell(data_counts_, r, 3, count(t.males), true);
        put_cell(data_counts_, r, 4, count(t.egg_rows), true);
        // A dash means there is no count of stage rows for the treatment; a count of zero is
        // written as 0.
        put_cell(data_counts_, r, 5, t.stage_rows ? count(*t.stage_rows) : QString::fromUtf8("—"),
                 true);
        ++r;
    }
    // Stage rows only where the workbook has a stages sheet.
    data_counts_->setColumnHidden(5, !summary.stage_rows);
    data_counts_->resizeColumnsToContents();
    fit_height_to_rows(data_counts_, kCountRows);
    // r now equals the number of treatments, so a workbook without any hides the table again.
    data_counts_->setVisible(r > 0);
}

void MainWindow::fill_data_preview(const lifetable_core::Table& df_ind) {
    // The smaller value is taken before the narrowing to int, so the cast cannot overflow: 250
    // rows give 10 and 4 rows give 4.
    const int rows = static_cast<int>(std::min<std::size_t>(df_ind.rows.size(), kPreviewRows));
    // clear() removes the headers as well as the cells, because another workbook may have other
    // columns; the Results table keeps its headers and uses clearContents().
    data_preview_->clear();
    data_preview_->setColumnCount(static_cast<int>(df_ind.columns.size()));
    data_preview_->setHorizontalHeaderLabels(to_qt(df_ind.columns));
    data_preview_->setRowCount(rows);
    // A column of numbers is aligned right, like the Results; one holding any text is not.
    std::vector<bool> numeric(df_ind.columns.size(), true);
    // A pass of its own, since one text cell further down changes the alignment of the cells above
    // it. Only the rows shown are examined: text first met in row 11 does not count.
    for (int r = 0; r < rows; ++r) {
        const auto& cells = df_ind.rows[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < cells.size() && c < numeric.size(); ++c)
            if (lifetable_core::is_text(cells[c])) numeric[c] = false;
    }
    for (int r = 0; r < rows; ++r) {
        const auto& cells = df_ind.rows[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < cells.size(); ++c)
            put_cell(data_preview_, r, static_cast<int>(c),
                     utf8(lifetable_core::cell_text(cells[c])), c < numeric.size() && numeric[c]);
    }
    data_preview_->resizeColumnsToContents();
    // The columns already fit their contents; 12 pixels more keep neighbouring values apart.
    for (int col = 0; col < data_preview_->columnCount(); ++col)
        data_preview_->setColumnWidth(col, data_preview_->columnWidth(col) + 12);
    fit_height_to_rows(data_preview_, kPreviewRows);
    data_preview_->update();
}

void MainWindow::export_output() {
    run_guarded(*this, "Export error: ", [this] {
        if (!state_.summary_df) {
            log("No data loaded.");
            return;
        }
        choosers_->pick_folder(
            "Choose a folder to save 'results.xlsx'",
            [this](const std::optional<std::filesystem::path>& folder) {
                run_guarded(*this, "Export error: ", [&] {
                    // The folder may be refused, and the summary is tested again because it is
                    // read when the answer arrives, not when the button was clicked.
                    if (!folder || folder->empty() || !state_.summary_df) return;
                    // The boot tables are made at this moment with the alpha the Statistics tab
                    // now shows, so a value changed since the run applies to the export.
                    const auto file = actions::export_results(
                        *folder, *state_.summary_df, state_.series_map,
                        actions::boot_tables(state_.boot_result, current_alpha()));
                    log("Exported. (" + path_text(file) + ")");
                });
            });
    });
}

void MainWindow::download_template_lang() {
    run_guarded(*this, "Export error: ", [this] {
        choosers_->pick_folder("Choose a folder to save the template",
                               [this](const std::optional<std::filesystem::path>& folder) {
                                   run_guarded(*this, "Export error: ", [&] {
                                       if (!folder || folder->empty()) return;
                                       // The template is looked for in the folder found at start,
                                       // and the message below names the path that save_template()
                                       // returns.
                                       const auto dest = actions::save_template(
                                           paths_.tpl_dir / kTemplateFile, *folder);
                                       log("Template saved at: " + path_text(dest));
                                   });
                               });
    });
}

void MainWindow::show_instructions() {
    run_quietly([this] {
        auto* dialog = new QDialog(this);
        // open() does not wait, so no code here is left to free the dialog; it deletes itself when
        // closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setObjectName("instructions_dialog");
        dialog->setWindowTitle(L("instr_title", "Instructions"));
        dialog->setModal(true);

        auto* column = new QVBoxLayout(dialog);
        column->setContentsMargins(20, 20, 20, 12);
        column->setSpacing(16);
        auto* text = new QLabel(L("instr_text", kInstructionsFallback), dialog);
        text->setObjectName("instr_text");
        // Plain text keeps characters such as '<' in the instructions from being taken as markup.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(text);

        auto* buttons = new QDialogButtonBox(dialog);
        QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        column->addWidget(buttons);
        dialog->open();
        // With the focus on OK, the keyboard alone can dismiss the dialog.
        ok->setFocus();
    });
}

void MainWindow::copy_citation() {
    run_quietly([] { QGuiApplication::clipboard()->setText(citation_text()); });
}

void MainWindow::on_theme_change(bool dark) {
    run_quietly([this, dark] {
        // The theme is applied first, so what the refresh below draws is drawn under the new one.
        apply_theme(dark);
        results_changed();
        repaint();
    });
}

}  // namespace app
