#pragma once

#include "ui/kit/metrics.h"
#include "ui/shell/screen.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class FormHeader;
class AppState;
class PageBar;
class QLabel;
class QrCodeView;
class QrHandover;
class Screens;
class VpnKeysProvider;

// The pause after each "not yet" of the QR hand-over, before the next question; tests shorten it.
struct QrAddingKeyTiming {
  std::chrono::milliseconds pollInterval{2000};
};

// The page that takes over a key from another device of the same user: it shows the QR code of the
// hand-over's identifier and, once its first frame is on screen, runs the hand-over (QrHandover). A
// key that comes is the user's from then on: the key store takes it like a pasted one, under the
// name sent with it, even if the page is closed meanwhile; the page closes. Closing the page before
// a key came ends the exchange at once.
class QrAddingKeyScreen : public Screen {
  Q_OBJECT
 public:
  static constexpr int kMargin = 15;
  static constexpr int kCardMaximumWidth = Metrics::columnMaximumWidth;
  static constexpr int kCardPadding = 15;
  static constexpr int kQrSide = 256;

  using Timing = QrAddingKeyTiming;

  // Where the exchange is.
  enum class Stage {
    waiting,      // for the first frame
    registering,  // the identifier is being registered
    polling,      // a question is under way
    pausing,      // between two questions
    receiving,    // a key came: being checked, asked about and taken
    stopped,      // the user turned a foreign key down: nothing more happens until the page closes
    closed,
  };
  Q_ENUM(Stage)

  QrAddingKeyScreen(Screens &screens, AppState &appState, VpnKeysProvider &keys, Timing timing = {},
                    QWidget *parent = nullptr);
  ~QrAddingKeyScreen() override;

  const QString &qrSec() const;
  Stage stage() const { return _stage; }
  bool isOpen() const { return _stage != Stage::closed; }
  PageBar *bar() const { return _bar; }
  QrCodeView *codeView() const { return _code; }

  // Closes the page and ends the exchange.
  void closeScreen();

  void refresh() override;

 Q_SIGNALS:
  void stageChanged(QrAddingKeyScreen::Stage stage);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void shown() override;

 private:
  QCoro::Task<> _exchange();
  // Closes the page, then shows the error text of `key`.
  void _closeWithError(const char *key);
  void _setStage(Stage stage);

  Screens &_screens;
  AppState &_appState;
  VpnKeysProvider &_keys;
  QrHandover *_handover;
  Stage _stage = Stage::waiting;
  PageBar *_bar = nullptr;
  FormHeader *_header = nullptr;
  QLabel *_description = nullptr;
  QrCodeView *_code = nullptr;
};
