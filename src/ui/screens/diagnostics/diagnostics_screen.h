#pragma once

#include "base/log_tail.h"
#include "ui/shell/screen.h"

#include <QList>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

class AppState;
class MyButton;
class PageBar;
class QLabel;
class QPlainTextEdit;
class Screens;

// The diagnostics page's period of reading the logs again; tests shorten it.
struct DiagnosticsTiming {
  std::chrono::milliseconds refreshPeriod{2000};
};

// The diagnostics page: the last lines of the program's log and of the cores' logs, read on a
// worker and again while the page is open, with the whole shown text to copy and the log's folder to
// open. A missing or unreadable log says so in its place.
class DiagnosticsScreen : public Screen {
  Q_OBJECT
 public:
  static constexpr int kMaxLines = 500;
  static constexpr int kMargin = 15;

  // One log to show: a heading and where it is (empty: the program has none yet).
  struct Source {
    QString title;
    QString path;
  };

  DiagnosticsScreen(Screens &screens, AppState &appState, QList<Source> sources, DiagnosticsTiming timing,
                    QWidget *parent = nullptr);

  // The logs of this program: its own, sing-box's and the native library's, in `runtime`/lib_win.
  static QList<Source> programLogs(const QString &runtime);

  PageBar *bar() const { return _bar; }
  QPlainTextEdit *textView() const { return _text; }
  MyButton *copyButton() const { return _copy; }
  MyButton *openFolderButton() const { return _openFolder; }
  // How many times the logs were read and shown.
  int readings() const { return _readings; }

  void refresh() override;
  // Reads the logs now unless a reading runs; shows them when it ends.
  QCoro::Task<> reload();

 protected:
  void shown() override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void build();
  void showTails(const QList<LogTail> &tails);
  QString localized(const char *key) const;
  QString describe(const QList<LogTail> &tails) const;

  Screens &_screens;
  AppState &_appState;
  const QList<Source> _sources;
  QTimer _timer;
  PageBar *_bar = nullptr;
  QLabel *_title = nullptr;
  QPlainTextEdit *_text = nullptr;
  MyButton *_copy = nullptr;
  MyButton *_openFolder = nullptr;
  QList<LogTail> _tails;
  bool _reading = false;
  bool _read = false;
  int _readings = 0;
};
