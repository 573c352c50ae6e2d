#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class Api;
class HttpAbort;

// The hand-over of a key from another device of the same user, as the service runs it: a one-time
// identifier (shown as a QR code) is registered with the service, which is then asked, one question
// at a time with a pause after each "not yet" (425), whether a key has been left under it. stop()
// ends it at once: the request under way is aborted and nothing more is sent.
class QrHandover : public QObject {
  Q_OBJECT
 public:
  struct Timing {
    std::chrono::milliseconds pollInterval{2000};  // the pause after each "not yet"
  };

  enum class Stage {
    idle,         // not started
    registering,  // the identifier is being registered
    polling,      // a question is under way
    pausing,      // between two questions
    ended,        // a key came, the service refused, or it was stopped
  };
  Q_ENUM(Stage)

  // The key and its name as the service hands them over.
  struct HandedOverKey {
    QString value;
    QString name;
  };

  QrHandover(Api &api, Timing timing, QObject *parent = nullptr);
  ~QrHandover() override;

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
  bool isStopped() const { return _stopped; }

  // Registers the identifier and asks until a key has been left under it. None when the service
  // refused or gave an answer that cannot be read (logged), or when stopped (isStopped()). Once.
  QCoro::Task<std::optional<HandedOverKey>> receive();
  // Ends the exchange at once; later calls do nothing.
  void stop();

 Q_SIGNALS:
  void stageChanged(QrHandover::Stage stage);
  // stop() was called: a pause under way ends with it.
  void stopping();

 private:
  void _setStage(Stage stage);

  Api &_api;
  const Timing _timing;
  const QString _qrSec;
  // Shared with a request under way, which may end a turn after this object.
  std::shared_ptr<HttpAbort> _abort;
  Stage _stage = Stage::idle;
  bool _stopped = false;
};
