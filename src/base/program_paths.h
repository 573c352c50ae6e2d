#pragma once

#include <QString>

// Where the program's own files are, and where it writes while it runs. A copy run from a folder
// it may write to (the build tree, an unpacked archive) keeps everything in lib_win/ beside itself;
// an installed copy (its files owned by root) writes into the user's own state folder instead, and
// finds the cores beside itself or in the user's own cores folder.
struct ProgramPaths {
  QString base;        // holds lib_win/ with the native library and the cores
  QString runtime;     // holds lib_win/ with the configurations, the logs, the locks; the update installer
  QString userCores;   // the user's own folder of cores; empty: none

  ProgramPaths() = default;
  // Everything in `base`, as tests and the command-line tool in a folder of its own use it.
  ProgramPaths(QString base);  // NOLINT(google-explicit-constructor): a folder is a layout of its own

  // The layout for the program files in `base`: the run-time files stay there when its lib_win/
  // (or, without one, the folder itself) may be written, else they go to the user's state folder.
  static ProgramPaths forBase(const QString &base);
  // The folder of the running program's files: the executable's own when lib_win/ is beside it,
  // else the installed layout's library folder (lib/kelmovpn beside bin/).
  static QString installedBase();
  // True when the running program is an installed copy (its files are not beside the executable).
  static bool isInstalled();

  // The path of a core ("xray", "sing-box"): lib_win/ of the base when it is there, else the user's
  // cores folder when it is there, else lib_win/ of the base (where a failure then points).
  QString core(const QString &name) const;
};
