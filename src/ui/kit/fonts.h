#pragma once

#include <QFuture>

namespace Fonts {

// Adds the program's two font families ("kelmo" and "robotoMono", named in text_styles.h) from
// the resources to the application's font database, so QFont(kKelmoFamily) and
// QFont(kRobotoMonoFamily) find them. Call after the QGuiApplication exists; the files are read
// once, later calls only report the first result. False when a file could not be loaded (its text
// then falls back to a platform face).
bool registerFonts();

// The same on a worker. Most of a first text's time is the font library's own start (reading the
// system's font configuration), which this brings forward: start-up reads the store meanwhile and
// waits for it before the views are made, since a font looked up before would not find them.
QFuture<bool> registerFontsInBackground();

}  // namespace Fonts
