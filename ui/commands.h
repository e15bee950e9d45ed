#pragma once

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
};

}  // namespace torvik
