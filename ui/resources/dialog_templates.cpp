/*
 * Holds the fixed layouts of the program's dialogs as constant tables. Each DialogTemplate gives a
 * dialog id, a title, frame style flags, four numbers and its list of ControlTemplate rows; each
 * row is a control id, a control class, an initial text, style flags and four numbers. The tables
 * have static storage, so the accessors at the end hand out references, and a span for the files
 * window's accelerators, that stay valid for the whole run. Callers build widgets from them, as
 * the presenter does with TemplateDialog(BusyBoxTemplate(), owner).
 */
#include "ui/resources/dialog_templates.h"

#include <Qt>
#include <array>

namespace torvik {
namespace {

using C = ControlClass;

// Shorthand style sets used by many rows below; each is a plain OR of existing flags, so changing
// one changes every row that names it.
constexpr unsigned kButton = kTabStop | kGroup;
// kCaption is given to the row captions ("Disk:", "Count:", "Free:", "Files:", "Used:"), kValue to
// the column heads and to the number fields beside them.
constexpr unsigned kCaption = kAlignLeft;
constexpr unsigned kValue = kAlignRight;

// Twelve icon buttons of one size sit in a row, their fifth value stepping by 29 from 8 to 327.
// Their ids do not follow that order (2010 sits before 2009 and 2008), so finding a button by id
// says nothing about its place. Every caption has id -1; only rows with a positive id can be told
// apart by id.
constexpr ControlTemplate kMainDialogControls[] = {
    {2002, C::kIconButton, "#5001", kButton, 8, 179, 24, 18},
    {2003, C::kIconButton, "#5002", kButton, 37, 179, 24, 18},
    {2004, C::kIconButton, "#5003", kButton, 66, 179, 24, 18},
    {2007, C::kIconButton, "#5006", kButton, 95, 179, 24, 18},
    {2010, C::kIconButton, "#5009", kButton, 124, 179, 24, 18},
    {2009, C::kIconButton, "#5008", kButton, 153, 179, 24, 18},
    {2008, C::kIconButton, "#5007", kButton, 182, 179, 24, 18},
    {2012, C::kIconButton, "#5011", kButton, 211, 179, 24, 18},
    {2013, C::kIconButton, "#5012", kButton, 240, 179, 24, 18},
    {2011, C::kIconButton, "#5010", kButton, 269, 179, 24, 18},
    {2005, C::kIconButton, "#5004", kButton, 298, 179, 24, 18},
    {2006, C::kIconButton, "#5005", kButton, 327, 179, 24, 18},
    {2016, C::kGroupBox, "", kStyleNone, 3, 177, 354, 26},
    {2015, C::kContainer, "", kExtendedSel | kTabStop | kGroup | kHidden, 4, 31, 352, 144},
    {2017, C::kGroupBox, "", kStyleNone, 3, 30, 354, 150},
    {2018, C::kGroupBox, "", kStyleNone, 3, 2, 175, 30},
    {2019, C::kGroupBox, "", kStyleNone, 180, 2, 175, 30},
    {-1, C::kStaticText, "Disk:", kCaption, 7, 19, 20, 8},
    {-1, C::kStaticText, "All:", kValue, 32, 19, 40, 8},
    {-1, C::kStaticText, "Visible:", kValue, 84, 19, 40, 8},
    {-1, C::kStaticText, "Tag:", kValue, 132, 19, 40, 8},
    {-1, C::kStaticText, "Count:", kCaption, 7, 11, 20, 8},
    {2020, C::kStaticText, "0", kValue, 31, 11, 40, 8},
    {2021, C::kStaticText, "0", kValue, 83, 11, 40, 8},
    {2022, C::kStaticText, "0", kValue, 131, 11, 40, 8},
    {-1, C::kStaticText, "Free:", kCaption, 7, 3, 20, 8},
    {2023, C::kStaticText, "0", kValue, 31, 3, 40, 8},
    {2024, C::kStaticText, "0", kValue, 83, 3, 40, 8},
    {2025, C::kStaticText, "0", kValue, 131, 3, 40, 8},
    {-1, C::kStaticText, "Files:", kCaption, 184, 19, 20, 8},
    {-1, C::kStaticText, "All:", kValue, 208, 19, 40, 8},
    {-1, C::kStaticText, "Visible:", kValue, 260, 19, 40, 8},
    {-1, C::kStaticText, "Tag:", kValue, 308, 19, 40, 8},
    {-1, C::kStaticText, "Count:", kCaption, 184, 11, 20, 8},
    {2026, C::kStaticText, "0", kValue, 207, 11, 40, 8},
    {2027, C::kStaticText, "0", kValue, 259, 11, 40, 8},
    {2028, C::kStaticText, "0", kValue, 307, 11, 40, 8},
    {-1, C::kStaticText, "Used:", kCaption, 184, 3, 20, 8},
    {2029, C::kStaticText, "0", kValue, 207, 3, 40, 8},
    {2030, C::kStaticText, "0", kValue, 259, 3, 40, 8},
    {2031, C::kStaticText, "0", kValue, 307, 3, 40, 8},
};

// The version is fixed text in the template; the only control with an id is the OK push button,
// which carries kDefault.
constexpr ControlTemplate kAboutControls[] = {
    {-1, C::kBitmap, "#5050", kStyleNone, 9, 28, 68, 48},
    {-1, C::kStaticText, "Torvik, Version: 0.90ß", kAlignCenter | kAlignVCenter, 10, 75, 170, 8},
    {1, C::kPushButton, "OK", kDefault | kTabStop | kGroup, 63, 5, 51, 14},
};

// The busy box has this single text control, 2201. ShowBusy puts its own text into the label
// before show(), so the text here never reaches the screen through the presenter. kWordBreak lets
// a long text wrap inside the control.
constexpr ControlTemplate kBusyControls[] = {
    {2201, C::kStaticText, "Delete is in progress.", kAlignCenter | kAlignVCenter | kWordBreak, 6,
     5, 194, 33},
};

// The files window reuses the group-box id 2017 of the main dialog; each array belongs to its own
// dialog. As in kMainDialogControls, the container with extended selection starts out hidden
// (kHidden). The number fields 2402, 2403 and 2404 start with the texts given here.
constexpr ControlTemplate kFilesControls[] = {
    {2401, C::kContainer, "", kExtendedSel | kTabStop | kGroup | kHidden, 3, 18, 352, 159},
    {2017, C::kGroupBox, "", kStyleNone, 2, 17, 354, 164},
    {-1, C::kFrame, "", kStyleNone, 6, 3, 110, 11},
    {-1, C::kStaticText, "Files:", kCaption, 16, 4, 20, 8},
    {2402, C::kStaticText, "25", kValue, 56, 4, 50, 8},
    {-1, C::kFrame, "", kStyleNone, 118, 3, 110, 11},
    {-1, C::kStaticText, "Used:", kCaption, 128, 4, 26, 8},
    {2403, C::kStaticText, "256k", kValue, 168, 4, 50, 8},
    {-1, C::kFrame, "", kStyleNone, 230, 3, 110, 11},
    {-1, C::kStaticText, "Free:", kCaption, 240, 4, 26, 8},
    {2404, C::kStaticText, "256k", kValue, 280, 4, 50, 8},
};

// The main and files dialogs use kDialogBorderOnly and an empty title, unlike the other dialogs,
// which all have a title bar.
constexpr DialogTemplate kMainDialog = {2000, "",  kDialogBorderOnly,  10, 12,
                                        356,  209, kMainDialogControls};
constexpr DialogTemplate kAbout = {2150, "About VELKOR", kTitleBar | kSysMenu, 35, 50, 183,
                                   88,   kAboutControls};
// The busy box gets a title bar but no kSysMenu, unlike kAbout; the presenter also takes away the
// close button and swallows Close and Esc.
constexpr DialogTemplate kBusy = {2200, "Please wait...", kTitleBar, 16, 54, 206,
                                  48,   kBusyControls};
constexpr DialogTemplate kFilesDialog = {2400, "",  kDialogBorderOnly, 12, 15,
                                         360,  180, kFilesControls};

// One row: Escape in the files window sends kCmdCloseFilesWindow. FilesAcceleratorTable returns a
// span over this array, so further rows show up there without other changes.
constexpr AcceleratorRow kFilesAccelerators[] = {{Qt::Key_Escape, kCmdCloseFilesWindow}};

// The catalog and volume commands' dialogs.
constexpr unsigned kFrameStyle = kTitleBar | kSysMenu;
// Numeric spin buttons show their value right-justified.
constexpr unsigned kSpinStyle = kAlignRight | kTabStop | kGroup;

// std::array deduces its element type and size from the list, so rows can be added or removed
// without a count to update; each element is written out as ControlTemplate for that deduction.
constexpr std::array kDeleteEntryControls = {
    ControlTemplate{2101, C::kListBox, "", kMultipleSel | kTabStop | kGroup, 9, 9, 108, 97},
    ControlTemplate{1, C::kPushButton, "OK", kDefault | kTabStop, 143, 35, 51, 14},
    ControlTemplate{2, C::kPushButton, "Cancel", kTabStop, 143, 15, 51, 14},
    ControlTemplate{-1, C::kStaticText,
                    "The selected Entrys will be deleted.\n Deselect if you want to hold them.\n "
                    "Press Cancel to hold all.",
                    kAlignCenter | kWordBreak, 129, 59, 82, 52},
    ControlTemplate{-1, C::kGroupBox, "Selected Entrys", kGroup, 5, 6, 117, 111},
};

// kGroup is set only on the first radio button of each set: on each "more" and not on the "less"
// after it, three times, and on "before" but not on "after" and "at". The two narrow date spin
// buttons 2313 and 2314 leave out the kGroup that kSpinStyle carries; only 2315 has it. The "kB"
// texts sit beside the Used and Free spin buttons, not the Files one.
constexpr std::array kDiskFilterControls = {
    ControlTemplate{2301, C::kEntryField, "", kTabStop | kGroup, 8, 107, 64, 8},
    ControlTemplate{2302, C::kComboBox, "", kTabStop | kGroup, 84, 61, 67, 55},
    ControlTemplate{2303, C::kComboBox, "", kTabStop | kGroup, 162, 61, 67, 55},
    ControlTemplate{2305, C::kRadioButton, "more", kTabStop | kGroup, 6, 83, 33, 10},
    ControlTemplate{2306, C::kRadioButton, "less", kTabStop, 43, 83, 29, 10},
    ControlTemplate{2304, C::kSpinButton, "0", kSpinStyle, 6, 70, 55, 12},
    ControlTemplate{2308, C::kRadioButton, "more", kTabStop | kGroup, 84, 83, 33, 10},
    ControlTemplate{2309, C::kRadioButton, "less", kTabStop, 120, 83, 29, 10},
    ControlTemplate{2307, C::kSpinButton, "0", kSpinStyle, 84, 70, 55, 12},
    ControlTemplate{2311, C::kRadioButton, "more", kTabStop | kGroup, 163, 83, 33, 10},
    ControlTemplate{2312, C::kRadioButton, "less", kTabStop, 200, 83, 29, 10},
    ControlTemplate{2310, C::kSpinButton, "0", kSpinStyle, 163, 70, 67, 12},
    ControlTemplate{2316, C::kRadioButton, "before", kTabStop | kGroup, 6, 47, 38, 10},
    ControlTemplate{2317, C::kRadioButton, "after", kTabStop, 42, 47, 29, 10},
    ControlTemplate{2318, C::kRadioButton, "at", kTabStop, 72, 47, 22, 10},
    ControlTemplate{2313, C::kSpinButton, "0", kAlignRight | kTabStop, 98, 48, 12, 12},
    ControlTemplate{2314, C::kSpinButton, "0", kAlignRight | kTabStop, 116, 48, 12, 12},
    ControlTemplate{2315, C::kSpinButton, "0", kSpinStyle, 133, 48, 35, 12},
    ControlTemplate{2320, C::kListBox, "", kTabStop | kGroup, 181, 24, 47, 35},
    ControlTemplate{2319, C::kEntryField, "", kTabStop | kGroup, 8, 25, 159, 8},
    ControlTemplate{-1, C::kGroupBox, "Volume:", kStyleNone, 3, 103, 74, 22},
    ControlTemplate{-1, C::kGroupBox, "Type:", kStyleNone, 81, 103, 74, 22},
    ControlTemplate{-1, C::kGroupBox, "Group:", kStyleNone, 159, 103, 74, 22},
    ControlTemplate{-1, C::kGroupBox, "Used:", kStyleNone, 3, 68, 74, 33},
    ControlTemplate{-1, C::kGroupBox, "Free:", kStyleNone, 81, 68, 74, 33},
    ControlTemplate{-1, C::kGroupBox, "Files:", kStyleNone, 160, 68, 74, 33},
    ControlTemplate{-1, C::kStaticText, "kB", kGroup, 63, 71, 12, 8},
    ControlTemplate{-1, C::kStaticText, "kB", kGroup, 141, 71, 12, 8},
    ControlTemplate{-1, C::kGroupBox, "Date:", kGroup, 3, 44, 169, 22},
    ControlTemplate{-1, C::kStaticText, ".", kGroup, 111, 46, 2, 8},
    ControlTemplate{-1, C::kStaticText, ".", kGroup, 130, 46, 2, 8},
    ControlTemplate{-1, C::kGroupBox, "Floppy:", kGroup, 178, 21, 56, 45},
    ControlTemplate{-1, C::kGroupBox, "Description:", kGroup, 3, 21, 169, 22},
    ControlTemplate{1, C::kPushButton, "OK", kDefault | kTabStop, 52, 4, 51, 14},
    ControlTemplate{2, C::kPushButton, "Cancel", kTabStop, 127, 4, 51, 14},
};

// The three radio buttons 2502, 2503 and 2504 form one set started by kGroup on "all"; each check
// box carries kGroup of its own.
constexpr std::array kFindFilesControls = {
    ControlTemplate{-1, C::kGroupBox, "Search text:", kGroup, 6, 77, 155, 35},
    ControlTemplate{2501, C::kEntryField, "", kTabStop | kGroup, 11, 91, 145, 10},
    ControlTemplate{2508, C::kCheckBox, "case sensitive", kTabStop | kGroup, 46, 79, 75, 10},
    ControlTemplate{2502, C::kRadioButton, "all", kTabStop | kGroup, 13, 54, 63, 10},
    ControlTemplate{2503, C::kRadioButton, "visible", kTabStop, 13, 41, 63, 10},
    ControlTemplate{2504, C::kRadioButton, "selected", kTabStop, 13, 28, 63, 10},
    ControlTemplate{-1, C::kGroupBox, "which items:", kGroup, 5, 24, 76, 50},
    ControlTemplate{-1, C::kGroupBox, "Options:", kGroup, 85, 24, 76, 50},
    ControlTemplate{2505, C::kCheckBox, "Filename", kTabStop | kGroup, 92, 54, 63, 10},
    ControlTemplate{2506, C::kCheckBox, "Directory", kTabStop | kGroup, 92, 41, 63, 9},
    ControlTemplate{2507, C::kCheckBox, "Description", kTabStop | kGroup, 92, 28, 63, 9},
    ControlTemplate{1, C::kPushButton, "OK", kDefault | kTabStop, 24, 4, 51, 14},
    ControlTemplate{2, C::kPushButton, "Cancel", kTabStop, 89, 4, 51, 14},
};

// The icon buttons 2451 and 2452 lie inside the group boxes captioned "A:" and "B:"; text control
// 2453 starts empty.
constexpr std::array kReadDiskControls = {
    ControlTemplate{2, C::kPushButton, "Cancel", kTabStop, 68, 5, 51, 14},
    ControlTemplate{2451, C::kIconButton, "#5013", kGroup | kTabStop, 9, 27, 27, 20},
    ControlTemplate{2452, C::kIconButton, "#5014", kGroup | kTabStop, 52, 27, 27, 20},
    ControlTemplate{2453, C::kStaticText, "", kAlignCenter | kGroup, 102, 28, 78, 8},
    ControlTemplate{2454, C::kCheckBox, "AutoLabel", kGroup | kTabStop, 93, 42, 60, 10},
    ControlTemplate{-1, C::kGroupBox, "A:", kStyleNone, 5, 24, 35, 31},
    ControlTemplate{-1, C::kGroupBox, "B:", kStyleNone, 48, 24, 35, 31},
    ControlTemplate{-1, C::kGroupBox, "", kStyleNone, 93, 24, 95, 20},
};

// Radio set 2602/2601, started by kGroup on "overwrite", sits beside entry field 2603, which lines
// up with "rename:" (both at 26).
constexpr std::array kVolumeExistsControls = {
    ControlTemplate{-1, C::kStaticText, "This Volume already exists !",
                    kAlignCenter | kAlignVCenter | kWordBreak, 8, 54, 125, 15},
    ControlTemplate{2602, C::kRadioButton, "overwrite", kGroup | kTabStop, 8, 39, 50, 10},
    ControlTemplate{2601, C::kRadioButton, "rename:", kTabStop, 8, 26, 50, 10},
    ControlTemplate{1, C::kPushButton, "OK", kDefault | kTabStop, 18, 4, 51, 14},
    ControlTemplate{2, C::kPushButton, "Cancel", kTabStop, 75, 4, 51, 14},
    ControlTemplate{2603, C::kEntryField, "", kGroup | kTabStop, 69, 26, 62, 10},
};

// Spin buttons 2653 and 2655 start with the text "Sample" and 2654 with an empty text; the framed
// text 2651 starts as "TEST001".
constexpr std::array kAutoLabelControls = {
    ControlTemplate{1, C::kPushButton, "OK", kDefault | kTabStop, 35, 5, 51, 14},
    ControlTemplate{2, C::kPushButton, "Cancel", kTabStop, 105, 5, 51, 14},
    ControlTemplate{2652, C::kEntryField, "Test", kGroup | kTabStop, 51, 47, 40, 10},
    ControlTemplate{2653, C::kSpinButton, "Sample", kSpinStyle, 136, 47, 44, 12},
    ControlTemplate{2654, C::kSpinButton, "", kSpinStyle, 49, 31, 44, 12},
    ControlTemplate{2655, C::kSpinButton, "Sample", kSpinStyle, 136, 31, 44, 12},
    ControlTemplate{2651, C::kStaticText, "TEST001", kAlignCenter | kGroup, 58, 63, 73, 10},
    ControlTemplate{-1, C::kStaticText,
                    "please enter volume (max. 8 chars).\nAutoVolume will create:",
                    kAlignCenter | kWordBreak, 14, 74, 162, 18},
    ControlTemplate{-1, C::kGroupBox, "", kStyleNone, 6, 25, 178, 74},
    ControlTemplate{-1, C::kFrame, "", kStyleNone, 51, 62, 85, 12},
    ControlTemplate{-1, C::kStaticText, "Volume:", kStyleNone, 11, 48, 34, 8},
    ControlTemplate{-1, C::kStaticText, "Digits:", kStyleNone, 99, 48, 34, 8},
    ControlTemplate{-1, C::kStaticText, "Begin:", kStyleNone, 15, 32, 29, 8},
    ControlTemplate{-1, C::kStaticText, "Step by:", kStyleNone, 99, 32, 34, 8},
};

// These six templates are const rather than constexpr, unlike the four above; each still points at
// its array for the program's lifetime.
const DialogTemplate kDeleteEntry{2100, "Delete Entry",      kFrameStyle, 17, 17, 219,
                                  122,  kDeleteEntryControls};
const DialogTemplate kDiskFilter{2300, "Disk- Filter",     kFrameStyle, 25, 34, 240,
                                 128,  kDiskFilterControls};
const DialogTemplate kFindFiles{2500, "Find Files", kFrameStyle, 49,
                                54,   166,          115,         kFindFilesControls};
const DialogTemplate kReadDisk{2450, "Read Disk", kFrameStyle, 23, 39, 192, 59, kReadDiskControls};
// The title "TEST_DISK1" is fixed in the template like every other title here.
const DialogTemplate kVolumeExists{2600, "TEST_DISK1", kFrameStyle, 70,
                                   83,   140,          74,          kVolumeExistsControls};
const DialogTemplate kAutoLabel{2650, "Auto- Label", kFrameStyle, 22,
                                73,   185,           97,          kAutoLabelControls};

}  // namespace

// Each accessor returns a reference to one of the tables above, never a copy, so callers may keep
// it.
const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutTemplate() { return kAbout; }
const DialogTemplate& BusyBoxTemplate() { return kBusy; }
const DialogTemplate& FilesDialogTemplate() { return kFilesDialog; }
// The span covers every row of kFilesAccelerators; its size comes from the array.
std::span<const AcceleratorRow> FilesAcceleratorTable() { return kFilesAccelerators; }

// Accessors for the command dialogs, built the same way as the four above.
const DialogTemplate& DeleteEntryTemplate() { return kDeleteEntry; }
const DialogTemplate& DiskFilterTemplate() { return kDiskFilter; }
const DialogTemplate& FindFilesTemplate() { return kFindFiles; }
const DialogTemplate& ReadDiskTemplate() { return kReadDisk; }
const DialogTemplate& VolumeExistsTemplate() { return kVolumeExists; }
const DialogTemplate& AutoLabelTemplate() { return kAutoLabel; }

}  // namespace torvik
