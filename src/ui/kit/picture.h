#pragma once

#include "ui/kit/asset_pictures.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

// An asset picture drawn as large as fits its place, without distortion (nothing when it cannot be
// read). A decoration: assistive technology skips it unless it is given a name.
class Picture : public QWidget {
  Q_OBJECT
 public:
  Picture(const QString &assetPath, QSize size, QWidget *parent = nullptr);

  QString assetPath() const { return _assetPath; }
  void setAssetPath(const QString &assetPath);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString _assetPath;
  AreaPicture _picture;
};

// A panel in the face colour with the raised bevel round it (cards, the no-keys panel), its
// children `inset` units inside the edges.
class BevelPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kInset = 3;

  explicit BevelPanel(QWidget *parent = nullptr);

  // Fills `host` with a panel (the host takes the width it is given, up to `maximumWidth`, and the
  // height of its content) and returns the panel; its children go into column().
  static BevelPanel *fill(QWidget *host, int maximumWidth);
  QVBoxLayout *column() const { return _column; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QVBoxLayout *_column = nullptr;
};

// A plain area filled with one colour (title bars, the masking strip).
class ColouredArea : public QWidget {
  Q_OBJECT
 public:
  ColouredArea(const QColor &color, QWidget *parent = nullptr);
};
