#pragma once

namespace Fonts {

// Adds the program's two font families ("kelmo" and "robotoMono", named in text_styles.h) from
// the resources to the application's font database, so QFont(kKelmoFamily) and
// QFont(kRobotoMonoFamily) find them. Call after the QGuiApplication exists; the files are read
// once, later calls only report the first result. False when a file could not be loaded (its text
// then falls back to a platform face).
bool registerFonts();

}  // namespace Fonts
