/*
 * Holds the environment's variable names as shared constants, the last-resort installation folder
 * and the table of built-in values. VyBaseEnvPart::loadDefaults stores the table's rows first,
 * before the process variables and the site file are read, so the rows are only a starting point.
 * Code elsewhere passes the constants to find, store and set instead of spelling the names again.
 */
#include "environ/varnames.h"

// Each name here is "Vy_" followed by lower-case text, the spelling that loadProcessVariables
// gives to process variables: VY_HOME=c:\x becomes the line Vy_home=c:\x. A new name should keep
// this form so that a process variable can reach it.
char const Vy_package[] = "Vy_package";
char const Vy_corporate[] = "Vy_corporate";
// Has no row in vyDefaults on purpose of the load order: VyBaseEnvPart::load looks for it in its
// own table, then in the user part, and only then stores VY_DEFAULT_HOME. A row would be found
// first and hide the user's setting.
char const Vy_home[] = "Vy_home";
char const Vy_repdir[] = "Vy_repdir";
char const Vy_editor[] = "Vy_editor";
char const Vy_win_editor[] = "Vy_win_editor";
char const Vy_curr_rep[] = "Vy_curr_rep";
char const Vy_target_lang[] = "Vy_target_lang";
char const Vy_diff[] = "Vy_diff";
// VyUBEnvironment::instance() copies this and Vy_lc_collate to LC_CTYPE and LC_COLLATE after
// loading. Neither has a built-in value, so unless one is set somewhere the process variable is
// left alone.
char const Vy_lc_ctype[] = "Vy_lc_ctype";
char const Vy_lc_collate[] = "Vy_lc_collate";
char const Vy_brokerport[] = "Vy_brokerport";
char const Vy_imphost[] = "Vy_imphost";
char const Vy_protocol[] = "Vy_protocol";
char const Vy_orb_timeout[] = "Vy_orb_timeout";
char const Vy_orb_linger[] = "Vy_orb_linger";
char const Vy_orb_report[] = "Vy_orb_report";
char const Vy_orb_maxinstances[] = "Vy_orb_maxinstances";
char const Vy_orb_maxclients[] = "Vy_orb_maxclients";
char const Vy_nameserverport[] = "Vy_nameserverport";
char const Vy_nameserverhost[] = "Vy_nameserverhost";
char const Vy_services[] = "Vy_services";
char const Vy_tdb_name[] = "Vy_tdb_name";
char const Vy_tdb_host[] = "Vy_tdb_host";
char const Vy_dbms[] = "Vy_dbms";
char const Vy_dbtracesql[] = "Vy_dbtracesql";
char const Vy_dblockmode[] = "Vy_dblockmode";
char const Vy_dboptions[] = "Vy_dboptions";
char const Vy_levelpath[] = "Vy_levelpath";
char const Vy_levelpath_ids[] = "Vy_levelpath_ids";
char const Vy_corproles[] = "Vy_corproles";
char const Vy_projroles[] = "Vy_projroles";
char const Vy_geometry[] = "Vy_geometry";
char const Vy_toolbar[] = "Vy_toolbar";
char const Vy_messagearea[] = "Vy_messagearea";
char const Vy_logger_key[] = "Vy_logger_key";
char const Vy_contextarea[] = "Vy_contextarea";
// Font defaults are written as face, style and size joined by hyphens, as in "Arial-bold-15". The
// table also has a row for Vy_font__ude, spelled as a literal because it has no constant here; a
// search for the constants misses it.
char const Vy_font[] = "Vy_font";
char const Vy_font_annotation[] = "Vy_font_annotation";
char const Vy_font_bold[] = "Vy_font_bold";
char const Vy_contextarea_labelfont[] = "Vy_contextarea_labelfont";
char const Vy_contextarea_valuefont[] = "Vy_contextarea_valuefont";
// The default colours are three decimal numbers, each led by '#', as in "#255#255#255", not the
// hexadecimal web form.
char const Vy_fg[] = "Vy_fg";
char const Vy_bg[] = "Vy_bg";
char const Vy_sel_color[] = "Vy_sel_color";
char const Vy_file_history[] = "Vy_file_history";
char const Vy_clear_screen[] = "Vy_clear_screen";
char const Vy_reuse_tool[] = "Vy_reuse_tool";
char const Vy_infoview_mode[] = "Vy_infoview_mode";
char const Vy_grid_delta[] = "Vy_grid_delta";
char const Vy_grid_visible[] = "Vy_grid_visible";
char const Vy_fullnr[] = "Vy_fullnr";
char const Vy_ref_view[] = "Vy_ref_view";
char const Vy_hidden_flows[] = "Vy_hidden_flows";
char const Vy_zoom[] = "Vy_zoom";
char const Vy_initial_fold[] = "Vy_initial_fold";
char const Vy_class_scope[] = "Vy_class_scope";
char const Vy_keyboardfocuspolicy[] = "Vy_keyboardfocuspolicy";
// From here to Vy_class_syntax the nine names share one default text, repeated in nine rows; a
// change to its form has to be made in each.
char const Vy_module_syntax[] = "Vy_module_syntax";
char const Vy_process_syntax[] = "Vy_process_syntax";
char const Vy_data_syntax[] = "Vy_data_syntax";
char const Vy_state_syntax[] = "Vy_state_syntax";
char const Vy_condition_syntax[] = "Vy_condition_syntax";
char const Vy_action_syntax[] = "Vy_action_syntax";
char const Vy_control_syntax[] = "Vy_control_syntax";
char const Vy_section_syntax[] = "Vy_section_syntax";
char const Vy_class_syntax[] = "Vy_class_syntax";
char const Vy_flat_view[] = "Vy_flat_view";
char const Vy_attribute_filter[] = "Vy_attribute_filter";
char const Vy_operation_filter[] = "Vy_operation_filter";
char const Vy_find_using_filters[] = "Vy_find_using_filters";
char const Vy_a_printer[] = "Vy_a_printer";
char const Vy_a_printer_plen[] = "Vy_a_printer_plen";
char const Vy_a_printer_llen[] = "Vy_a_printer_llen";
char const Vy_ps_printer[] = "Vy_ps_printer";
char const Vy_ps_mode[] = "Vy_ps_mode";
char const Vy_ps_scale[] = "Vy_ps_scale";
char const Vy_ps_page_w[] = "Vy_ps_page_w";
char const Vy_ps_page_h[] = "Vy_ps_page_h";
char const Vy_ps_columns[] = "Vy_ps_columns";
char const Vy_ps_rows[] = "Vy_ps_rows";
char const Vy_ps_auto_scale[] = "Vy_ps_auto_scale";
char const Vy_ps_title[] = "Vy_ps_title";
char const Vy_print_box[] = "Vy_print_box";
char const Vy_viewer[] = "Vy_viewer";
char const Vy_win_viewer[] = "Vy_win_viewer";
char const Vy_previewer[] = "Vy_previewer";
char const Vy_win_previewer[] = "Vy_win_previewer";
char const Vy_reveng_filter[] = "Vy_reveng_filter";
char const Vy_reveng_skipfile[] = "Vy_reveng_skipfile";
// The defaults of this and Vy_unarchive_cmd are the same xcopy line with %R and %F exchanged, so
// they should change as a pair. The /E switch includes subfolders, even empty ones.
char const Vy_archive_cmd[] = "Vy_archive_cmd";
char const Vy_unarchive_cmd[] = "Vy_unarchive_cmd";
char const Vy_csconfig_parammode[] = "Vy_csconfig_parammode";
char const Vy_lock_filter[] = "Vy_lock_filter";

// Used only when neither the base part nor the user part has Vy_home; the site file is then read
// from etc below this folder.
char const VY_DEFAULT_HOME[] = "c:\\Merrowin Quorvantis";

// The row of nulls at the end stops loadDefaults, which has no count to go by, so new rows belong
// above it. Values are text even where they look like numbers, as "60000" does.
VyDefault const vyDefaults[] = {
    {Vy_imphost, "localhost"},
    {Vy_orb_timeout, "60000"},
    {Vy_orb_report, "60"},
    {Vy_orb_maxinstances, "-1"},
    {Vy_orb_maxclients, "-1"},
    {Vy_repdir, "."},
    {Vy_dbtracesql, "0"},
    {Vy_dblockmode, "0"},
    {Vy_a_printer_plen, "61"},
    {Vy_a_printer_llen, "132"},
    {Vy_zoom, "1.0"},
    {Vy_grid_delta, "16"},
    {Vy_grid_visible, "0"},
    {Vy_initial_fold, "0"},
    {Vy_class_scope, "Phase"},
    {Vy_fullnr, "0"},
    {Vy_ref_view, "0"},
    {Vy_hidden_flows, ""},
    {Vy_attribute_filter, "0"},
    {Vy_operation_filter, "0"},
    {Vy_ps_mode, "landscape"},
    {Vy_ps_scale, "1.0"},
    {Vy_ps_columns, "1"},
    {Vy_ps_rows, "1"},
    {Vy_ps_auto_scale, "1"},
    {Vy_ps_page_w, "8.26"},
    {Vy_ps_page_h, "11.69"},
    {Vy_print_box, "1"},
    {Vy_target_lang, "cpp"},
    {Vy_module_syntax, "0:[][]"},
    {Vy_process_syntax, "0:[][]"},
    {Vy_data_syntax, "0:[][]"},
    {Vy_state_syntax, "0:[][]"},
    {Vy_condition_syntax, "0:[][]"},
    {Vy_action_syntax, "0:[][]"},
    {Vy_control_syntax, "0:[][]"},
    {Vy_section_syntax, "0:[][]"},
    {Vy_class_syntax, "0:[][]"},
    {Vy_fg, "#0#0#0"},
    {Vy_bg, "#255#255#255"},
    {Vy_sel_color, "#0#0#255"},
    {Vy_toolbar, "1"},
    {Vy_messagearea, "1"},
    {Vy_contextarea, "1"},
    {Vy_clear_screen, "1"},
    {Vy_reuse_tool, "1"},
    {Vy_infoview_mode, "DETAIL"},
    {Vy_csconfig_parammode, "Normal"},
    {Vy_lock_filter, "rw,0,,,,,"},
    {Vy_font, "Courier New-normal-16"},
    {"Vy_font__ude", "Arial-normal-15"},
    {Vy_font_annotation, "Arial-normal-15"},
    {Vy_font_bold, "Arial-bold-15"},
    {Vy_contextarea_labelfont, "Times New Roman-bold-14"},
    {Vy_contextarea_valuefont, "Times New Roman-normal-14"},
    {Vy_editor, "notepad.exe"},
    {Vy_win_editor, "1"},
    {Vy_a_printer, "notepad.exe /p"},
    {Vy_ps_printer, ""},
    {Vy_diff, "fcomp.exe"},
    {Vy_viewer, "notepad.exe"},
    {Vy_win_viewer, "1"},
    {Vy_previewer, "notepad.exe"},
    {Vy_win_previewer, "1"},
    {Vy_archive_cmd, "xcopy %R %F /I /E"},
    {Vy_unarchive_cmd, "xcopy %F %R /I /E"},
    {Vy_orb_linger, "1"},
    {nullptr, nullptr},
};
