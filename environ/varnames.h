/*
 * Gives the code one spelling for variable names and declares the table of built-in values.
 * Callers hand a constant to find() or get() of an environment, which looks the record up by that
 * text. A name read from text is kept only when it begins with "Vy_" and goes on with letters,
 * digits or underscores, so a name of another shape could be set by code but not from a file.
 * get() tries a variant first: Vy_font with context x is sought as Vy_font__x, then as Vy_font.
 */
#pragma once

// The names of the suite's variables: code names a variable through its
// constant, whose text is the name itself. Nothing keeps the environment to
// these names.
extern char const Vy_package[];
extern char const Vy_corporate[];
// Read once by Vy_Location::home() and kept, so setting it later moves no path until
// forgetLayout() is called.
extern char const Vy_home[];
extern char const Vy_repdir[];
extern char const Vy_editor[];
extern char const Vy_win_editor[];
extern char const Vy_curr_rep[];
// Names the language subfolder: the value de leads to l_de. It is read afresh for each folder that
// asks for it, so a change shows in the next path built.
extern char const Vy_target_lang[];
extern char const Vy_diff[];
extern char const Vy_lc_ctype[];
extern char const Vy_lc_collate[];
extern char const Vy_brokerport[];
extern char const Vy_imphost[];
extern char const Vy_protocol[];
extern char const Vy_orb_timeout[];
extern char const Vy_orb_linger[];
extern char const Vy_orb_report[];
extern char const Vy_orb_maxinstances[];
extern char const Vy_orb_maxclients[];
extern char const Vy_nameserverport[];
extern char const Vy_nameserverhost[];
extern char const Vy_services[];
extern char const Vy_tdb_name[];
extern char const Vy_tdb_host[];
extern char const Vy_dbms[];
extern char const Vy_dbtracesql[];
extern char const Vy_dblockmode[];
extern char const Vy_dboptions[];
extern char const Vy_levelpath[];
extern char const Vy_levelpath_ids[];
extern char const Vy_corproles[];
extern char const Vy_projroles[];
extern char const Vy_geometry[];
extern char const Vy_toolbar[];
extern char const Vy_messagearea[];
extern char const Vy_logger_key[];
extern char const Vy_contextarea[];
extern char const Vy_font[];
extern char const Vy_font_annotation[];
extern char const Vy_font_bold[];
extern char const Vy_contextarea_labelfont[];
extern char const Vy_contextarea_valuefont[];
extern char const Vy_fg[];
extern char const Vy_bg[];
extern char const Vy_sel_color[];
extern char const Vy_file_history[];
extern char const Vy_clear_screen[];
extern char const Vy_reuse_tool[];
extern char const Vy_infoview_mode[];
extern char const Vy_grid_delta[];
extern char const Vy_grid_visible[];
extern char const Vy_fullnr[];
extern char const Vy_ref_view[];
extern char const Vy_hidden_flows[];
extern char const Vy_zoom[];
extern char const Vy_initial_fold[];
extern char const Vy_class_scope[];
extern char const Vy_keyboardfocuspolicy[];
extern char const Vy_module_syntax[];
extern char const Vy_process_syntax[];
extern char const Vy_data_syntax[];
extern char const Vy_state_syntax[];
extern char const Vy_condition_syntax[];
extern char const Vy_action_syntax[];
extern char const Vy_control_syntax[];
extern char const Vy_section_syntax[];
extern char const Vy_class_syntax[];
extern char const Vy_flat_view[];
extern char const Vy_attribute_filter[];
extern char const Vy_operation_filter[];
extern char const Vy_find_using_filters[];
extern char const Vy_a_printer[];
extern char const Vy_a_printer_plen[];
extern char const Vy_a_printer_llen[];
extern char const Vy_ps_printer[];
extern char const Vy_ps_mode[];
extern char const Vy_ps_scale[];
extern char const Vy_ps_page_w[];
extern char const Vy_ps_page_h[];
extern char const Vy_ps_columns[];
extern char const Vy_ps_rows[];
extern char const Vy_ps_auto_scale[];
extern char const Vy_ps_title[];
extern char const Vy_print_box[];
extern char const Vy_viewer[];
extern char const Vy_win_viewer[];
extern char const Vy_previewer[];
extern char const Vy_win_previewer[];
extern char const Vy_reveng_filter[];
extern char const Vy_reveng_skipfile[];
extern char const Vy_archive_cmd[];
extern char const Vy_unarchive_cmd[];
extern char const Vy_csconfig_parammode[];
extern char const Vy_lock_filter[];

// The built-in defaults, every one entering with mode RW; the table ends
// with a pair of nulls.
struct VyDefault {
    // Null in the closing pair, so a loop tests this member before it uses the entry.
    char const *name;
    char const *value;
};
// Declared without a length, so sizeof cannot count the entries here and a walk has to stop at the
// null name. As RW records, the defaults give way to a later store of the same name.
extern VyDefault const vyDefaults[];

// The installation folder when nothing else names one.
extern char const VY_DEFAULT_HOME[];
