#pragma once

#include "ui/kit/text_styles.h"
#include "ui/screens/location_picker/location_row.h"

#include <QAbstractItemDelegate>
#include <QFontMetricsF>
#include <QHash>
#include <QPixmap>
#include <QRectF>

class LocationAnimation;
class LocationListModel;

// Paints the rows of the location picker, left to right: the selection mark, the flag in a white
// box, the tags line over the title, and the trailing item ("(auto)", or the ping picture and the
// ping). A focused row gets the dotted frame under its content. Every row is equally high.
class LocationRowDelegate : public QAbstractItemDelegate {
  Q_OBJECT
 public:
  // Around the row and inside it.
  static constexpr int kMarginLeft = 5, kMarginTop = 5, kMarginRight = 8, kMarginBottom = 5;
  static constexpr int kPadding = 5;
  static constexpr qreal kMarkWidth = 14;
  static constexpr qreal kMarkGap = 12;
  static constexpr qreal kFlagHeight = 30;
  static constexpr qreal kFlagBorder = 1.5;
  static constexpr qreal kPlaceholderWidth = 45;
  static constexpr qreal kFlagGap = 10;
  static constexpr qreal kTagsHeight = 15;
  static constexpr qreal kPingPictureWidth = 16;
  static constexpr qreal kPingWaitingWidth = 18;
  static constexpr qreal kPingGap = 10;
  static inline const QString kActiveMark = QStringLiteral("assets/radioButtonActive.png");
  static inline const QString kInactiveMark = QStringLiteral("assets/radioButton.png");
  static inline const QString kSpeedPicture = QStringLiteral("assets/speed.png");
  static inline const QString kFlagSizePicture = QStringLiteral("assets/flags/notfound.webp");
  static inline const QString kAutoText = QStringLiteral("(auto)");

  // Where a row's parts go within its item rectangle.
  struct Parts {
    QRectF frame;     // the dotted focus frame
    QRectF mark;
    QRectF flagBox;   // the white box; the picture lies kFlagBorder inside it
    QRectF tagsLine;  // empty without tags
    QRectF title;
    QRectF pingPicture;  // entry rows
    QRectF trailingText;
  };

  LocationRowDelegate(const LocationListModel &model, const LocationAnimation &animation, QObject *parent = nullptr);

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  int rowHeight() const { return _rowHeight; }
  Parts partsOf(const LocationRow &row, const QRect &rect) const;
  // The tags line is wider than its place and scrolls.
  bool marqueeMoves(const LocationRow &row, const QRect &rect) const;
  // The row changes by itself now: a scrolling tags line, or bars that wait for a ping.
  bool isAnimated(const LocationRow &row, const QRect &rect) const;

 private:
  qreal flagWidth(const LocationRow &row) const;
  qreal tagsWidth(const QString &line) const;
  // The flag at `path` scaled for the screen, or a null picture when it cannot be read.
  QPixmap flagPicture(const QString &path, qreal pixelRatio) const;
  void paintFlag(QPainter &painter, const LocationRow &row, const QRectF &box) const;
  void paintTags(QPainter &painter, const LocationRow &row, const QRectF &line) const;

  const LocationListModel &_model;
  const LocationAnimation &_animation;
  TextStyle _titleStyle, _tagsStyle, _autoStyle, _pingStyle;
  QFontMetricsF _titleMetrics, _tagsMetrics, _autoMetrics, _pingMetrics;
  int _rowHeight = 0;
  qreal _speedBoxWidth = kPlaceholderWidth;
  mutable QHash<QString, QPixmap> _flags;  // by path and pixel ratio
  mutable QHash<QString, qreal> _tagsWidths;
};
