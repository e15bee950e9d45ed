#pragma once

#include "catalog/volume_order.h"

namespace torvik {

// Command ids of menus 1 and 1200 and the toolbar that the shell itself knows.
enum Command : int {
  kCmdNew = 2002,
  kCmdOpen = 2003,
  kCmdSave = 2004,
  kCmdPrint = 2005,
  kCmdExit = 2006,
  kCmdNewDisk = 2007,
  kCmdDelete = 2008,
  kCmdFilter = 2009,
  kCmdFiles = 2010,
  kCmdFind = 2011,
  kCmdTagAll = 2012,
  kCmdUntagAll = 2013,
  kCmdSaveAs = 2014,
  kCmdReadImages = 2016,
  kCmdImport = 1102,
  kCmdExport = 1103,
  kCmdAutoTypeGroup = 1301,
  kCmdHelpIndex = 1900,
  kCmdHelpGeneral = 1901,
  kCmdHelpUsing = 1902,
  kCmdHelpKeys = 1903,
  kCmdProductInfo = 1904,
  kCmdSortVolume = 1221,
  kCmdSortGroup = 1222,
  kCmdSortType = 1223,
  kCmdSortUsed = 1224,
  kCmdSortFree = 1225,
  kCmdSortFiles = 1226,
  kCmdSortDate = 1227,
  kCmdSortFloppy = 1228,
  kCmdReverseSort = 1407,
};

// The key a sort command of the popup menu selects; kSortNone for any other id.
constexpr SortKey SortKeyOfCommand(int id) {
  switch (id) {
    case kCmdSortVolume:
      return kSortVolume;
    case kCmdSortGroup:
      return kSortGroup;
    case kCmdSortType:
      return kSortType;
    case kCmdSortUsed:
      return kSortUsed;
    case kCmdSortFree:
      return kSortFree;
    case kCmdSortFiles:
      return kSortFiles;
    case kCmdSortDate:
      return kSortDate;
    case kCmdSortFloppy:
      return kSortFloppy;
    default:
      return kSortNone;
  }
}

}  // namespace torvik
