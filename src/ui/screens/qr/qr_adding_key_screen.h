#pragma once

#include "ui/shell/view_context.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class FormHeader;
class HttpAbort;
class PageBar;
class QLabel;
class QrCodeView;

// The pause after each "not yet" of the QR hand-over, before the next question; tests shorten it.
struct QrAddingKeyTiming {
  std::chrono::milliseconds pollInterval{2000};
};

// The page that takes over a key from another device of the same user. It shows the QR code of a
// one-time hand-over identifier, registers the identifier with the service, and then asks every two
// seconds whether a key has been left under it. A key that comes is taken like a pasted one, stored
// under the name sent with it, and the page closes. Closing the page ends the exchange at once: the
// request under way is aborted and nothing more is sent.
class QrAddingKeyScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 15;
  static constexpr int kCardMaximumWidth = 600;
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

  // The key and its name as the service hands them over.
  struct HandedOverKey {
    QString value;
    QString name;
  };

  QrAddingKeyScreen(ViewContext &context, Timing timing, QWidget *parent = nullptr);
  explicit QrAddingKeyScreen(ViewContext &context, QWidget *parent = nullptr)
      : QrAddingKeyScreen(context, Timing{}, parent) {}
  ~QrAddingKeyScreen() override;

  // Pushes a new page over the window's pages and returns it.
  static QrAddingKeyScreen *open(ViewContext &context, Timing timing = {});

  // A fresh identifier from the system's random source and the local time now.
  static QString makeQrSec();
  // The SHA-512 digest, in 128 lower-case hexadecimal digits, of the UTF-8 text of `first` in its
  // shortest decimal form, `now` in ISO 8601 with milliseconds and `second` like `first`.
  static QString makeQrSec(double first, const QDateTime &now, double second);
  // Reads the answer that brings a key: none, with the reason in `error`, when `key_value` or
  // `key_name` is missing or not a text.
  static std::optional<HandedOverKey> readHandedOver(const QByteArray &body, QString *error);

  const QString &qrSec() const { return _qrSec; }
  Stage stage() const { return _stage; }
  bool isOpen() const { return _stage != Stage::closed; }
  PageBar *bar() const { return _bar; }
  QrCodeView *codeView() const { return _code; }

  // Closes the page and ends the exchange.
  void closeScreen();

  void refresh();

 Q_SIGNALS:
  void stageChanged(QrAddingKeyScreen::Stage stage);
  // The page is closing: the pause ends with it.
  void closing();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QCoro::Task<> _exchange();
  // Closes the page, then shows the error text of `key`.
  void _closeWithError(const char *key);
  void _setStage(Stage stage);

  ViewContext &_context;
  const Timing _timing;
  const QString _qrSec;
  // Shared with the exchange under way, which may outlive the page by a turn of the event loop.
  std::shared_ptr<HttpAbort> _abort;
  Stage _stage = Stage::waiting;
  PageBar *_bar = nullptr;
  FormHeader *_header = nullptr;
  QLabel *_description = nullptr;
  QrCodeView *_code = nullptr;
};
