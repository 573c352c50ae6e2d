#include "ui/dialogs/new_version_dialog.h"

#include "app/locale_custom.h"
#include "backend/update_download.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/kit/styled_text.h"
#include "ui/dialogs/update_progress_bar.h"
#include "ui/kit/my_button.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/shell/screen_host.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The percentage text over the bar.
class ProgressView : public QWidget {
 public:
  ProgressView() : text(new QLabel), bar(new UpdateProgressBar) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(DialogContent::kSideInset, 0, DialogContent::kSideInset, 0);
    column->setSpacing(0);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    applyTextStyle(*text, dialogTextStyle());
    column->addWidget(text);
    column->addWidget(bar);
  }

  QLabel *const text;
  UpdateProgressBar *const bar;
};

std::unique_ptr<DialogContent> updateContent(const LocaleCustom &texts) {
  return std::make_unique<DialogContent>(QString(), std::make_unique<ProgressView>(),
                                         QStringList{texts.text(QStringLiteral("cancel"))});
}

}  // namespace

NewVersionDialog::NewVersionDialog(ScreenHost &screens, const LocaleCustom &texts, const Settings &settings,
                                   const QString &baseDirectory, UpdateLink link, QWidget *parent)
    : FormDialog(kTitle, kIcon, updateContent(texts), true, false, texts.text(QStringLiteral("close")), parent),
      _screens(&screens),
      _texts(texts),
      _download(new UpdateDownload(settings, baseDirectory, std::move(link), &screens)) {
  UpdateDownload &download = *_download;
  DialogContent *content = body();
  // The progress view's two parts, by their kinds.
  _text = content->extra()->findChild<QLabel *>();
  _bar = content->extra()->findChild<UpdateProgressBar *>();
  _cancel = content->buttons().value(0);
  _bar->setAccessibleName(texts.text(QStringLiteral("loading")));
  connect(content, &DialogContent::buttonPressed, this, [this] {
    if (_download) _download->candel();
  });
  connect(&download, &UpdateDownload::receivedBytesChanged, this, &NewVersionDialog::refresh);
  connect(&download, &UpdateDownload::stopped, this, &NewVersionDialog::onDownloadStopped);
  // The download may end while the dialog is open (it stays then) or after it has closed.
  QPointer<NewVersionDialog> self(this);
  connect(&download, &UpdateDownload::ended, &download, [self, download = &download] {
    if (self && !self->_released) {
      self->_downloadEnded = true;
    } else {
      download->deleteLater();
    }
  });
  refresh();
}

NewVersionDialog::~NewVersionDialog() { release(); }

QString NewVersionDialog::progressText(const LocaleCustom &texts, int percent) {
  return texts.text(QStringLiteral("loading")) + QStringLiteral(" ") + QString::number(percent) + QStringLiteral("%...");
}

void NewVersionDialog::refresh() {
  const int percent = _download ? _download->downloadPercent() : 0;
  _text->setText(progressText(_texts, percent));
  _bar->setPercent(percent);
}

void NewVersionDialog::shown() {
  if (!_download || !isOpen() || _started) return;
  _started = true;
  _download->downloadUpdate();  // runs on its own; ended() tells when it is over
}

void NewVersionDialog::onDownloadStopped(const QString &errorText) {
  finish();
  if (!errorText.isEmpty() && _screens)
    _screens->ask(std::make_unique<ErrorDialog>(_texts, errorText, false, true), ErrorDialog::options());
}

void NewVersionDialog::closed() { release(); }

// The dialog has closed (by any route) or is going: a transfer under way goes on, but the download
// must install nothing now, and is let go once it has ended.
void NewVersionDialog::release() {
  if (_released) return;
  _released = true;
  if (!_download) return;
  _download->abandon();
  if (!_started || _downloadEnded) _download->deleteLater();
}
