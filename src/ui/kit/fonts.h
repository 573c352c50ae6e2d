#pragma once

#include <QString>

// The interface's two font families, shipped in the program's resources.
namespace Fonts {

// The display face of titles, buttons and most labels (a pixel face with Cyrillic).
inline const QString kKelmo = QStringLiteral("kelmo");
// The monospaced face of body text.
inline const QString kRobotoMono = QStringLiteral("robotoMono");

// Adds both families to the application's font database, so QFont(kKelmo) and QFont(kRobotoMono)
// find them. Call after the QGuiApplication exists; the files are read once, later calls only
// report the first result. False when a file could not be loaded (its text then falls back to a
// platform face).
bool registerFonts();

}  // namespace Fonts
