#pragma once

#include "backend/app_version.h"
#include "backend/update_download.h"
#include "ui/dialogs/form_dialog.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class LocaleCustom;
class MyButton;
class ScreenHost;
class QLabel;
class UpdateProgressBar;
struct Settings;

// The update dialog: fetches the installer through UpdateDownload once its first frame is on
// screen (shown()), shows the percentage and the segment bar, and cancels on `cancel`. Closing it with the
// close mark or the barrier leaves a transfer running, but nothing is installed once it is gone.
// A failure closes it and shows the error dialog.
//
// The UpdateDownload outlives the dialog while a transfer runs: the host holds it, and it is let go
// (deleteLater) once both the dialog has closed and the download has ended.
class NewVersionDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("update.exe");
  static inline const QString kIcon = QStringLiteral("assets/cyber_kelmo.webp");

  // The download is a child of `screens`, which opens the error dialog of a failure.
  NewVersionDialog(ScreenHost &screens, const LocaleCustom &texts, const Settings &settings,
                   const QString &baseDirectory, UpdateLink link, QWidget *parent = nullptr);
  ~NewVersionDialog() override;

  // The text of `loading` with the percentage: "loading 7%...".
  static QString progressText(const LocaleCustom &texts, int percent);

  QLabel *progressLabel() const { return _text; }
  UpdateProgressBar *progressBar() const { return _bar; }
  MyButton *cancelButton() const { return _cancel; }
  // Null once it has been let go.
  UpdateDownload *download() const { return _download; }
  bool hasStarted() const { return _started; }


 protected:
  void shown() override;
  // A transfer under way goes on, but installs nothing, and the download is let go once it has ended.
  void closed() override;

 private:
  void release();
  void refresh() override;
  void onDownloadStopped(const QString &errorText);

  QPointer<ScreenHost> _screens;
  const LocaleCustom &_texts;
  QPointer<UpdateDownload> _download;
  QLabel *_text = nullptr;
  UpdateProgressBar *_bar = nullptr;
  MyButton *_cancel = nullptr;
  bool _started = false;
  bool _downloadEnded = false;
  bool _released = false;
};
