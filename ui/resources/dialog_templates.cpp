#include "ui/resources/dialog_templates.h"

#include <Qt>

namespace torvik {
namespace {

using C = ControlClass;

constexpr unsigned kButton = kTabStop | kGroup;
constexpr unsigned kCaption = kAlignLeft;
constexpr unsigned kValue = kAlignRight;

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

constexpr ControlTemplate kAboutControls[] = {
    {-1, C::kBitmap, "#5050", kStyleNone, 9, 28, 68, 48},
    {-1, C::kStaticText, "Torvik, Version: 0.90ß", kAlignCenter | kAlignVCenter, 10, 75, 170, 8},
    {1, C::kPushButton, "OK", kDefault | kTabStop | kGroup, 63, 5, 51, 14},
};

constexpr ControlTemplate kBusyControls[] = {
    {2201, C::kStaticText, "Delete is in progress.", kAlignCenter | kAlignVCenter | kWordBreak, 6,
     5, 194, 33},
};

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

constexpr DialogTemplate kMainDialog = {2000, "",  kDialogBorderOnly,  10, 12,
                                        356,  209, kMainDialogControls};
constexpr DialogTemplate kAbout = {2150, "About VELKOR", kTitleBar | kSysMenu, 35, 50, 183,
                                   88,   kAboutControls};
constexpr DialogTemplate kBusy = {2200, "Please wait...", kTitleBar, 16, 54, 206,
                                  48,   kBusyControls};
constexpr DialogTemplate kFilesDialog = {2400, "",  kDialogBorderOnly, 12, 15,
                                         360,  180, kFilesControls};

constexpr AcceleratorRow kFilesAccelerators[] = {{Qt::Key_Escape, kCmdCloseFilesWindow}};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutTemplate() { return kAbout; }
const DialogTemplate& BusyBoxTemplate() { return kBusy; }
const DialogTemplate& FilesDialogTemplate() { return kFilesDialog; }
std::span<const AcceleratorRow> FilesAcceleratorTable() { return kFilesAccelerators; }

}  // namespace torvik
