#pragma once
// Command ids of the program's ribbon, menus, accelerators and windows. They keep the numbers the
// program has always used, so settings, tests and the windows of every subsystem agree on them.

namespace cmd {

// Application
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_FILE_OPEN_CHROMAT = 32824;     // open into a new window
constexpr int ID_CHROM_OPENFILE_SAME = 1003;    // open into the current window (chromatogram view)
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_GO_TO_WEB = 32846;
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_MRU_FIRST = 57616;        // recent files 1..8: 57616..57623
constexpr int kRecentFiles = 8;

// Main frame
constexpr int ID_WINDOW_MANAGER = 131;
constexpr int ID_STATUS_LINK = 135;
constexpr int ID_WEB_BUTTON = 134;
constexpr int ID_VIEW_APPLOOK_FIRST = 205;
constexpr int ID_VIEW_APPLOOK_VS_2008 = 210;
constexpr int ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
constexpr int ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
constexpr int ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
constexpr int ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
constexpr int ID_VIEW_APPLOOK_WINDOWS_7 = 219;
constexpr int ID_VIEW_APPLOOK_LAST = 219;
constexpr int ID_BROWSER_PLOT = 32785;
constexpr int ID_MASSSPECTRA_SPECTRUMPREFERENCES = 32789;
constexpr int ID_FILE_CHOOSELIBRARY = 32790;
constexpr int ID_BROWSER_BROWSELIBRARY = 32792;
constexpr int ID_BROWSER_LIST = 32793;
constexpr int ID_FIRST_MATCH = 32794;
constexpr int ID_NEXT_MATCH = 32795;
constexpr int ID_PREVIOUS_MATCH = 32796;
constexpr int ID_LAST_MATCH = 32797;
constexpr int IDD_DIALOGMZ = 32808;
constexpr int ID_TOOLS_ISOTOPEPROFILE = 32809;
constexpr int IDC_TOOLS_ELEMENTS = 32810;
constexpr int ID_TOOLS_COMMON_IONS = 32812;
constexpr int ID_EDIT_COPYALLWINDOWS = 32815;
constexpr int ID_FILE_CLOSEALL = 32817;
constexpr int ID_FILE_PRINTREPORT = 32819;
constexpr int ID_MS_LIBRARY_PREFERENCES = 32871;
constexpr int ID_LIBRARY_WINDOW_CLOSED = 32889;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_HELP_INDEX = 57666;
constexpr int ID_HELP_FINDER = 57667;
constexpr int ID_CONTEXT_HELP = 57669;
constexpr int ID_HELP = 57670;
constexpr int ID_DEFAULT_HELP = 57671;

// Window arrangement (the framework's MDI commands)
constexpr int ID_WINDOW_NEW = 57648;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE_HORZ = 57651;
constexpr int ID_WINDOW_TILE_VERT = 57652;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int ID_WINDOW_TABS = 40003;           // our own: the windows as tabs, one shown at a time

// Printing and clipboard (taken by the views)
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_METAFILE = 32813;
constexpr int ID_EDIT_COPY_AS_PAGE = 32814;
constexpr int ID_SAVE_IMAGE = 32816;

// Chromatogram view
constexpr int ID_UNZOOM = 32771;
constexpr int ID_NEXT_SCAN = 32772;
constexpr int ID_PREVIOUS_SCAN = 32773;
constexpr int ID_HEADER_INFO = 32774;
constexpr int ID_ION_PLOT = 32775;
constexpr int ID_SUBTRACTION = 32776;
constexpr int ID_ADD_TEXT = 32777;
constexpr int ID_AUTO_INTEGRATE = 32778;
constexpr int ID_INTEGRATION_PREFS = 32779;
constexpr int ID_MANUAL_INTEGRATE = 32780;
constexpr int ID_LIST_INTEGRATION = 32781;
constexpr int ID_SEARCH_PEAK_LIST = 32783;
constexpr int ID_CHROMATOGRAM_PREFS = 32784;
constexpr int ID_DELETE_INTEGRATION = 32886;
constexpr int ID_RELOAD_INTEGRATION_SETTINGS = 108;  // no sender: the settings' reload
constexpr int ID_EXPORT_INTEGRATION_CSV = 32849;      // no sender: the listing as batch CSV
constexpr int ID_PRINT_INTEGRATION_LIST = 32850;      // no sender: the listing printed
constexpr int ID_AUTO_SEARCH_INTEGRATION = 32959;
constexpr int ID_LOAD_BATCH_SLOTS = 32857;           // no sender: the batch's ion plots and their CSV files
constexpr int ID_BACK_TO_BACK = 1135;
constexpr int ID_OFFSET = 1131;
constexpr int ID_TIC_PLACEHOLDER = 32957;       // the chromatogram toolbar's first button, shown as "TIC"

// Spectrum and library-hit views
constexpr int ID_NEXT_SPECTRUM = 32786;
constexpr int ID_PREVIOUS_SPECTRUM = 32787;
constexpr int ID_MASS_INTENSITY_LISTING = 32788;
constexpr int ID_LIBRARY_HEADER = 32798;
constexpr int ID_LAST_SPECTRUM = 32869;
constexpr int ID_FIRST_SPECTRUM = 32880;
constexpr int ID_SPECTRUM_OPTIONS = 32884;
constexpr int ID_COMMON_IONS_SPECTRUM = 32905;

}  // namespace cmd
