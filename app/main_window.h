// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop window, the product's front end: its tabs read their controls, call actions/
// (the same functions the command line calls) and show the result in tables, the preview and
// the console. Only app/ uses Qt; it may use actions/ and, for types and texts, the units below.
#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/i18n.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace app {

class ChartsTab;
class StatsTab;
class StatusLine;
class ToggleSwitch;
class TwoSexTab;
class ProjectionTab;

// The one window: app bar, sidebar of project actions and the tabs. It owns the
// application state and serves the tabs through AppContext.
class MainWindow : public QMainWindow, public AppContext {
    Q_OBJECT
  public:
    // `choosers` null means the platform's dialogs; `strings` is the text table looked up.
    MainWindow(AppPaths paths, std::unique_ptr<Choosers> choosers = nullptr,
               i18n::StringTable strings = i18n::STR);
    ~MainWindow() override;

    // AppContext
    AppState& state() override { return state_; }
    void log(const QString& msg) override;
    Choosers& choosers() override { return *choosers_; }
    const AppPaths& paths() const override { return paths_; }
    double current_alpha() const override;
    std::vector<std::string> selected_treatments() const override;
    plot_utils::FigSize chart_figsize() const override;
    void results_changed() override;

    // The window's lookup in its text table: never fails, missing language or key -> default.
    QString L(const std::string& key, const QString& default_text) const;

    // Actions; none of them lets a failure escape.
    void update_results_headers();
    void run_analysis();
    void open_workbook();
    void on_pick_open(const FilePickResult& result);
    void load_excel(const std::filesystem::path& path);
    void open_records();
    void on_pick_records(const FilePickResult& result);
    // Loads records files, read in the code point order of their paths (a chooser's order is
    // the platform's), as the long workbook they describe.
    void load_records(std::vector<std::filesystem::path> files);
    void save_records_workbook();
    void export_output();
    void download_template_lang();
    void show_instructions();
    void copy_citation();
    void on_theme_change(bool dark);

  protected:
    // Closing while an export writes asks first: the window can close once it has finished,
    // or stay; it never leaves a folder half written without a word.
    void closeEvent(QCloseEvent* event) override;
    // A workbook dragged onto the window is loaded as one named in the chooser.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QWidget* build_app_bar();
    QWidget* build_sidebar();
    void build_status_bar();
    QTabWidget* build_tabs();
    QWidget* build_data_tab();
    QWidget* build_results_page();
    QWidget* build_console_page();
    void load_workbook_file(const std::filesystem::path& path);
    void set_focus_order();
    void install_shortcuts();
    void set_icons();
    void fill_data_preview(const lifetable_core::Table& df_ind);
    // The Data tab's line of what the load held, after `source` (the file or files read).
    void show_data_summary(const QString& source);
    // The stages sheet and the data check of a workbook the load stored tables of: kept for the
    // two-sex analysis, the findings listed.
    void check_workbook(const std::filesystem::path& path, const workbook::LoadResult& result);
    bool export_running() const;
    // What a load keeps of where its data came from; enables saving a records conversion.
    void keep_inputs(std::vector<std::filesystem::path> files, const workbook::LoadResult& result);
    void fill_results_table(const std::vector<lifetable_core::SummaryRow>& summary);

    i18n::StringTable strings_;
    std::string lang_ = "en";
    AppPaths paths_;
    AppState state_;
    std::unique_ptr<Choosers> choosers_;

    ToggleSwitch* theme_sw_ = nullptr;
    QPlainTextEdit* console_ = nullptr;
    QPlainTextEdit* history_ = nullptr;
    // When the console's message was written.
    QString console_time_;
    QTableWidget* data_preview_ = nullptr;
    QLabel* data_summary_ = nullptr;
    QTableWidget* data_counts_ = nullptr;
    QTableWidget* findings_table_ = nullptr;
    QLabel* findings_caption_ = nullptr;
    QTableWidget* results_table_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ChartsTab* charts_tab_ = nullptr;
    StatsTab* stats_tab_ = nullptr;
    TwoSexTab* twosex_tab_ = nullptr;
    ProjectionTab* projection_tab_ = nullptr;
    QComboBox* cite_style_ = nullptr;
    QPushButton* save_records_ = nullptr;
    StatusLine* status_line_ = nullptr;
    // Set once the user chose to close the window when the export has finished.
    bool close_when_done_ = false;
};

}  // namespace app
