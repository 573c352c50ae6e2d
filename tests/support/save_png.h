#pragma once

#include <QString>

class QImage;
class QWidget;

// Saves what `widget` shows as <build>/screens/<name>.png, so a person can look at what a UI test
// checked. The folder is made on first use. Returns the file's path.
QString savePng(QWidget &widget, const QString &name);
// The same for a picture a test painted itself.
QString savePng(const QImage &image, const QString &name);
