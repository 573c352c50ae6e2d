#pragma once

#include <QWidget>

// The update button's picture: two black arrows chasing each other round a circle, drawn as pixel
// art on a 12 × 12 grid, each cell two units wide (24 × 24 in all).
class RefreshSymbol : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 24;
  static constexpr int kGrid = 12;

  explicit RefreshSymbol(QWidget *parent = nullptr);

  // The grid, one text per row, "#" for a black cell.
  static const char *const *rows();

 protected:
  void paintEvent(QPaintEvent *event) override;
};
