/*
 * Shows the last lines of several log files in a read-only text view, each under its own heading,
 * with buttons to copy the whole text and to open a log's folder. The files are read on a
 * QtConcurrent worker by reload(), once when the page is shown and again on each tick of a timer
 * started at the same time. Until the first read ends, refresh() shows a "reading" placeholder.
 * After that it redraws the stored tails in the current language. Both paths render through
 * describe() and showTails(), which leaves the view untouched when the text is unchanged.
 */
#include "ui/screens/diagnostics/diagnostics_screen.h"

#include "app/app_state.h"
#include "base/log.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_bar.h"
#include "ui/kit/palette.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/text_styles.h"
#include "ui/shell/screens.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// Every log, read on a worker: plain values in, plain values out.
QList<LogTail> readAll(const QList<DiagnosticsScreen::Source> &sources, int maxLines) {
  QList<LogTail> tails;
  for (const DiagnosticsScreen::Source &source : sources) {
    // A source with no path still adds a default tail, so the tails stay index-aligned with
    // _sources, as describe() expects.
    if (source.path.isEmpty()) {
      tails << LogTail{};
      continue;
    }
    tails << LogTail::read(source.path, maxLines);
  }
  return tails;
}

}  // namespace

DiagnosticsScreen::DiagnosticsScreen(Screens &screens, AppState &appState, QList<Source> sources,
                                     DiagnosticsTiming timing, QWidget *parent)
    : Screen(parent), _screens(screens), _appState(appState), _sources(std::move(sources)) {
  build();
  bind(_appState);
  _timer.setInterval(timing.refreshPeriod);
  // Each tick starts a read; a tick that comes while a read is still running is dropped by
  // reload()'s _reading guard.
  connect(&_timer, &QTimer::timeout, this, [this] { reload(); });
  // _read is still false here, so the view shows the placeholder rather than an empty page.
  refresh();
}

QList<DiagnosticsScreen::Source> DiagnosticsScreen::programLogs(const QString &runtime) {
  const QDir libWin(QDir(runtime).filePath(QStringLiteral("lib_win")));
  // The program's log file may not exist yet; value_or turns that into an empty path, which
  // readAll() and the folder button both treat as "no log".
  return {{QStringLiteral("Kelmo VPN"), Log::logFile().value_or(QString())},
          {QStringLiteral("sing-box"), libWin.filePath(QStringLiteral("sing-box.log"))},
          {QStringLiteral("kelmovpn_native"), libWin.filePath(QStringLiteral("kelmovpn_native.log"))}};
}

QString DiagnosticsScreen::localized(const char *key) const {
  return _appState.localeCustom().text(QLatin1String(key));
}

void DiagnosticsScreen::build() {
  auto *page = new QVBoxLayout(this);
  page->setSizeConstraint(QLayout::SetNoConstraint);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  _bar = new PageBar(this);
  page->addWidget(_bar);
  connect(_bar, &PageBar::closeRequested, this, [this] { close(); });

  auto *column = new QVBoxLayout;
  column->setContentsMargins(kMargin, 0, kMargin, kMargin);
  column->setSpacing(10);
  _title = new QLabel(this);
  _title->setTextFormat(Qt::PlainText);
  applyTextStyle(*_title, pageTitleStyle());
  column->addWidget(_title);

  _text = new QPlainTextEdit(this);
  _text->setReadOnly(true);
  _text->setLineWrapMode(QPlainTextEdit::NoWrap);
  _text->setFont(logTextStyle().font);
  _text->setFrameShape(QFrame::Box);
  column->addWidget(_text, 1);

  _copy = new MyButton(QString(), Palette::face, this);
  column->addWidget(_copy, 0, Qt::AlignHCenter);
  _openFolder = new MyButton(QString(), Palette::face, this);
  column->addWidget(_openFolder, 0, Qt::AlignHCenter);
  page->addLayout(column, 1);

  connect(_copy, &QAbstractButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(_text->toPlainText());
  });
  connect(_openFolder, &QAbstractButton::clicked, this, [this] {
    // The program's own log's folder; before it has one, the cores'.
    for (const Source &source : _sources) {
      // The first source with a path wins, so the program's own log comes before the cores'; if no
      // source has a path, the click does nothing.
      if (source.path.isEmpty()) continue;
      _screens.services().openUrl(QUrl::fromLocalFile(QFileInfo(source.path).absolutePath()));
      return;
    }
  });
}

void DiagnosticsScreen::refresh() {
  _title->setText(localized("diagnostics"));
  _bar->closeButton()->setAccessibleName(localized("close"));
  _text->setAccessibleName(localized("a11yLogs"));
  _copy->setCaption(localized("diagnosticsCopy"));
  _openFolder->setCaption(localized("diagnosticsOpenFolder"));
  if (!_read) {
    _text->setPlainText(localized("diagnosticsReading"));
    return;
  }
  showTails(_tails);
}

void DiagnosticsScreen::shown() {
  reload();
  _timer.start();
}

QCoro::Task<> DiagnosticsScreen::reload() {
  // Only one read runs at a time: a tick or another showing during a read returns at once.
  if (_reading) co_return;
  _reading = true;
  QPointer<DiagnosticsScreen> self(this);
  // The worker gets its own copy of the list, never a reference into a screen that may be
  // destroyed while it reads.
  const QList<Source> sources = _sources;
  QList<LogTail> tails = co_await QtConcurrent::run(readAll, sources, int(kMaxLines));
  // If the screen was destroyed during the read, its members are gone; the QPointer is then null
  // and the result is dropped.
  if (!self) co_return;
  _reading = false;
  _read = true;
  ++_readings;
  _tails = std::move(tails);
  showTails(_tails);
}

QString DiagnosticsScreen::describe(const QList<LogTail> &tails) const {
  QStringList parts;
  // Bounding by both sizes keeps tails[i] and _sources[i] in range even if the two lists differ in
  // length.
  for (qsizetype i = 0; i < tails.size() && i < _sources.size(); ++i) {
    const LogTail &tail = tails[i];
    QString heading = QStringLiteral("== ") + _sources[i].title;
    if (!_sources[i].path.isEmpty()) heading += QStringLiteral(": ") + QDir::toNativeSeparators(_sources[i].path);
    // A tail cut to 500 lines adds the localized "last lines" text with 500 in place of %1, in
    // parentheses after the path.
    if (tail.cut) heading += QStringLiteral(" (") + localized("diagnosticsLastLines").arg(tail.lines.size()) + QLatin1Char(')');
    parts << heading + QStringLiteral(" ==");
    switch (tail.status) {
      case LogTail::Status::missing:
        parts << localized("diagnosticsLogMissing");
        break;
      case LogTail::Status::unreadable:
        parts << localized("diagnosticsLogUnreadable").arg(tail.error);
        break;
      case LogTail::Status::ok:
        parts << tail.lines;
        break;
    }
    parts << QString();
  }
  // Each source ends with a blank separator line; the last one is dropped, so no blank line trails
  // the final source.
  if (!parts.isEmpty()) parts.removeLast();
  return parts.join(QLatin1Char('\n'));
}

void DiagnosticsScreen::showTails(const QList<LogTail> &tails) {
  const QString shown = describe(tails);
  // Skipping identical text keeps the scroll position and any selection from being reset on every
  // timer tick.
  if (shown == _text->toPlainText()) return;
  // A reader at the end stays at the end as lines come; one who scrolled up keeps the place.
  QScrollBar *bar = _text->verticalScrollBar();
  // Both values are read before setPlainText, which changes the maximum. Example: at value 300 of
  // maximum 300, the view follows to the new maximum of 320; at value 100, it stays at 100.
  const bool atEnd = bar->value() >= bar->maximum();
  const int place = bar->value();
  _text->setPlainText(shown);
  bar->setValue(atEnd ? bar->maximum() : place);
}

void DiagnosticsScreen::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::pageBackground);
}
