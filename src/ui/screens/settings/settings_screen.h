#pragma once

#include "ui/kit/metrics.h"
#include "ui/shell/screen.h"

#include <QList>
#include <QWidget>

class AppState;
class AppVersionProvider;
class ConnectionProvider;
class MyButton;
class MySetting;
class PageBar;
class QLabel;
class QScrollArea;
class Screens;
class SettingsSection;

// The settings page: the interface language, the connection mode and the beta builds, the way back
// from a beta build to the stable one, and whether the program starts at log-in. Every choice takes effect at once through the holders;
// the page keeps nothing of its own and follows their notifications, texts included.
class SettingsScreen : public Screen {
  Q_OBJECT
 public:
  static constexpr int kMargin = 15;
  static constexpr int kSectionSpacing = 15;
  static constexpr int kColumnMaximumWidth = Metrics::columnMaximumWidth;

  SettingsScreen(Screens &screens, AppState &appState, ConnectionProvider &connection, AppVersionProvider &versions,
                 QWidget *parent = nullptr);

  // The column's width for a page `pageWidth` wide: the page less the margins, 0 to 600.
  static int columnWidth(int pageWidth);

  PageBar *bar() const { return _bar; }
  QWidget *column() const { return _column; }
  QScrollArea *scrollArea() const { return _scroll; }
  SettingsSection *languageSection() const { return _languageSection; }
  SettingsSection *modeSection() const { return _modeSection; }
  SettingsSection *betaSection() const { return _betaSection; }
  SettingsSection *autorunSection() const { return _autorunSection; }
  const QList<MySetting *> &languageRows() const { return _languageRows; }
  // The VPN row, then the system proxy row.
  const QList<MySetting *> &modeRows() const { return _modeRows; }
  // The receive row, then the not-receive row.
  const QList<MySetting *> &betaRows() const { return _betaRows; }
  // The on row, then the off row.
  const QList<MySetting *> &autorunRows() const { return _autorunRows; }
  // The return-to-stable text and button; shown only while there is a stable build to return to.
  QWidget *returnBlock() const { return _returnBlock; }
  MyButton *returnButton() const { return _returnButton; }
  // The last row: the way to the diagnostics page.
  SettingsSection *diagnosticsSection() const { return _diagnosticsSection; }
  MyButton *diagnosticsButton() const { return _diagnosticsButton; }

  // Re-reads the holders (on the refresh gate's turn).
  void refresh() override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void build();
  void closePage();
  void returnToStable();
  // Writes or removes the log-in entry; a failure is shown.
  void changeAutostart(bool enabled);
  QString localized(const char *key) const;

  Screens &_screens;
  AppState &_appState;
  ConnectionProvider &_connection;
  AppVersionProvider &_versions;
  PageBar *_bar = nullptr;
  QScrollArea *_scroll = nullptr;
  QWidget *_column = nullptr;
  SettingsSection *_languageSection = nullptr;
  SettingsSection *_modeSection = nullptr;
  SettingsSection *_betaSection = nullptr;
  SettingsSection *_autorunSection = nullptr;
  QList<MySetting *> _languageRows;
  QList<MySetting *> _modeRows;
  QList<MySetting *> _betaRows;
  QList<MySetting *> _autorunRows;
  QWidget *_returnBlock = nullptr;
  QLabel *_returnText = nullptr;
  MyButton *_returnButton = nullptr;
  SettingsSection *_diagnosticsSection = nullptr;
  MyButton *_diagnosticsButton = nullptr;
};
