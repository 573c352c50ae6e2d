#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class MyButton;
class QLabel;

// A button of a dialog: its caption and what pressing it does (after the dialog has closed).
struct DialogButton {
  QString text;
  std::function<void()> action;
};

// The body of a dialog, top to bottom: space, the text (black, monospaced, justified), an optional
// extra view, then the buttons, each a grey full-width button.
class DialogContent : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTopSpace = 20;
  static constexpr int kSideInset = 20;
  static constexpr int kSpaceAboveButtons = 20;
  static constexpr int kSpaceBelowButton = 5;
  static constexpr int kSpaceBelowButtons = 5;
  static constexpr int kSpaceWithoutButtons = 20;

  // A null `text` shows no text.
  // `captions`: the buttons' captions, top to bottom; what they do is the dialog's.
  DialogContent(const QString &text, std::unique_ptr<QWidget> extra, QStringList captions,
                QWidget *parent = nullptr);

  // Null without a text.
  QLabel *textLabel() const { return _text; }
  QWidget *extra() const { return _extra; }
  const QList<MyButton *> &buttons() const { return _buttons; }

 Q_SIGNALS:
  // Button `index` was pressed.
  void buttonPressed(int index);

 private:
  QLabel *_text = nullptr;
  QWidget *_extra = nullptr;
  QList<MyButton *> _buttons;
};
