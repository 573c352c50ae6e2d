#pragma once

#include "ui/kit/metrics.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// A titled group of the settings screen: the grey face with the raised bevel over it, a title strip
// 36 high in the title colour with the title in white, centred, then the rows one under another,
// centred across the section or lined up at its start.
class SettingsSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTitleHeight = Metrics::titleStripHeight;

  SettingsSection(const QString &title, const QList<QWidget *> &children, Qt::Alignment alignment,
                  QWidget *parent = nullptr);

  QString title() const;
  void setTitle(const QString &title);
  Qt::Alignment alignment() const { return _alignment; }
  // Adds a row under the others.
  void addChild(QWidget *child);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QLabel *_title;
  QVBoxLayout *_rows;
  QWidget *_bevel;
  Qt::Alignment _alignment;
};
