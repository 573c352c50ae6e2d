#pragma once

#include "ui/kit/kit_button.h"

#include <QPixmap>
#include <QString>

// The small help button (28 × 28) with the question-mark picture.
class MyButtonE : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 28;
  static constexpr qreal kFrameSpacing = 6;
  static constexpr qreal kPictureInset = 5;
  static inline const QString kQuestionPicture = QStringLiteral("assets/question.png");

  explicit MyButtonE(const QString &accessibleName, QWidget *parent = nullptr,
                     const QString &imagePath = kQuestionPicture);

  QString imagePath() const { return _imagePath; }
  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintContent(QPainter &painter) override;

 private:
  QString _imagePath;
  QPixmap _picture;
};
