#pragma once

#include "ui/kit/asset_pictures.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/spinner.h"

#include <QString>

// The small picture button of title bars and key cards (28 × 28). A flag button (the caller says
// so) shows the globe placeholder when it has no picture or its picture cannot be read; any other
// button whose picture cannot be read shows a spinner (its picture is still on its way).
class MyButtonC : public KitButton {
  Q_OBJECT
 public:
  static constexpr int kSide = 28;
  static constexpr qreal kFrameSpacing = 6;
  static constexpr qreal kFlagInset = 6;
  static constexpr qreal kSpinnerInset = 3;
  static constexpr qreal kSpinnerStroke = 3;

  enum class Content { picture, placeholder, spinner };

  // An empty `imagePath` is a button without a picture.
  MyButtonC(const QString &imagePath, bool isFlag, const QString &accessibleName, QWidget *parent = nullptr);

  QString imagePath() const { return _imagePath; }
  bool isFlag() const { return _isFlag; }
  void setPicture(const QString &imagePath, bool isFlag);
  // What the button shows now.
  Content content() const { return _content; }
  const SpinnerAnimation &spinner() const { return _spinner; }

  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintContent(QPainter &painter) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void updateSpinner();
  QRectF pictureArea() const;
  QRectF spinnerRect() const;

  QString _imagePath;
  bool _isFlag = false;
  AreaPicture _picture;
  Content _content = Content::picture;
  SpinnerAnimation _spinner;
};
