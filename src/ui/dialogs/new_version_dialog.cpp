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
    applyTextStyle(*text, makeTextStyle(kRobotoMonoFamily, DialogContent::kTextSize, 400, Palette::black));
    column->addWidget(text);
    column->addSpacing(NewVersionDialog::kSpaceUnderText);
    column->addWidget(bar);
  }

  QLabel *const text;
  UpdateProgressBar *const bar;
};

std::unique_ptr<DialogContent> updateContent(const LocaleCustom &texts) {
  return std::make_unique<DialogContent>(QString(), std::make_unique<ProgressView>(),
                                         QList<FormDialogButton>{{texts.text(QStringLiteral("cancel")), {}}});
}

QCoro::Task<> untilClosed(QCoro::Task<QVariant> layer) { co_await std::move(layer); }

}  // namespace

NewVersionDialog::NewVersionDialog(OverlayHost &host, const LocaleCustom &texts, UpdateDownload &download,
                                   QWidget *parent)
    : FormDialog(kTitle, kIcon, updateContent(texts), true, false, texts.text(QStringLiteral("close")), parent),
      _host(&host),
      _texts(texts),
      _download(&download) {
  auto *body = static_cast<DialogContent *>(content());
  const auto *progress = static_cast<ProgressView *>(body->extra());
  _text = progress->text;
  _bar = progress->bar;
  _cancel = body->buttons().value(0);
  _bar->setAccessibleName(texts.text(QStringLiteral("loading")));
  connect(body, &DialogContent::buttonPressed, this, [this] {
    if (_download) _download->candel();
  });
  connect(&download, &UpdateDownload::receivedBytesChanged, this, &NewVersionDialog::refresh);
  connect(&download, &UpdateDownload::closeRequested, this, &NewVersionDialog::onCloseRequested);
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

void NewVersionDialog::paintEvent(QPaintEvent *event) {
  FormDialog::paintEvent(event);
  // The download starts once the dialog is on screen, not from inside its painting.
  if (!_startQueued) {
    _startQueued = true;
    QTimer::singleShot(0, this, &NewVersionDialog::start);
  }
}

void NewVersionDialog::start() {
  if (!_download || !isOpen() || _started) return;
  _started = true;
  _download->downloadUpdate();  // runs on its own; ended() tells when it is over
}

void NewVersionDialog::onCloseRequested(const QString &errorText) {
  finish();
  if (!errorText.isEmpty() && _host) showErrorDialog(*_host, _texts, errorText);
}

// The dialog has closed (by any route) or is going: a transfer under way goes on, but the download
// must install nothing now, and is let go once it has ended.
void NewVersionDialog::release() {
  if (_released) return;
  _released = true;
  if (!_download) return;
  _download->dialogClosed();
  if (!_started || _downloadEnded) _download->deleteLater();
}

QCoro::Task<> NewVersionDialog::show(OverlayHost &host, const LocaleCustom &texts, const Settings &settings,
                                     const QString &baseDirectory, UpdateLink link) {
  auto *download = new UpdateDownload(settings, baseDirectory, std::move(link), &host);
  auto dialog = std::make_unique<NewVersionDialog>(host, texts, *download);
  NewVersionDialog *shown = dialog.get();
  OverlayLayer *layer = host.open(std::move(dialog), FormDialog::options());
  connect(layer, &OverlayLayer::finished, shown, &NewVersionDialog::release);
  return untilClosed(OverlayHost::result(layer));
}
