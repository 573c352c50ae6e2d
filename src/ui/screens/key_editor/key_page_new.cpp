#include "ui/screens/key_editor/key_page_new.h"

#include "app/app_state.h"
#include "base/http_request.h"
#include "engine/connection_provider.h"
#include "keys/vpn_keys_provider.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/key_icon.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/page_bar.h"
#include "ui/kit/paste_button.h"
#include "ui/kit/picture.h"
#include "ui/screens/key_editor/key_length_limit.h"
#include "ui/screens/key_editor/title_limit.h"
#include "ui/shell/screens.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>

namespace {

using State = ConnectionProviderState;

// A subscription link: "https://" and what follows it up to the first white space of any kind (a
// no-break space, an ideographic space, a line separator, ...).
const QRegularExpression &subscriptionLinkPattern() {
  static const QRegularExpression pattern(QStringLiteral("https://\\S+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

QLabel *makeLabel(QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  applyTextStyle(*label, usualWStyle());
  return label;
}

// Whether the clipboard holds a picture and no text: then pasting reads the picture.
bool holdsPictureOnly(const QMimeData *data) { return data && data->hasImage() && data->text().isEmpty(); }

// Reads the picture `data` holds: from its encoded bytes where the system gives them (decoded by the
// worker, which refuses an oversized picture before decoding it), else the picture itself.
std::function<QrPictureReading()> pictureReader(const QMimeData &data) {
  const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
  for (const QString &format : data.formats()) {
    if (!format.startsWith(QLatin1String("image/")) || !readable.contains(format.toLatin1())) continue;
    const QByteArray bytes = data.data(format);
    if (bytes.isEmpty()) continue;
    return [bytes] {
      QBuffer buffer;
      buffer.setData(bytes);
      buffer.open(QIODevice::ReadOnly);
      return readQrPicture(buffer);
    };
  }
  const QImage picture = qvariant_cast<QImage>(data.imageData());
  return [picture] { return readQrPicture(picture); };
}

// The first local file a drop brings, if any.
QString droppedFile(const QMimeData &data) {
  if (!data.hasUrls()) return {};
  for (const QUrl &url : data.urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

KeyPageNew::KeyPageNew(Screens &screens, AppState &appState, VpnKeysProvider &keys, ConnectionProvider &connection,
                       VpnKeyNew::ExtractOptions extract, VpnKeyPtr vpnKey, KeyPageTiming timing, QWidget *parent)
    : Screen(parent),
      _screens(screens),
      _appState(appState),
      _keys(keys),
      _connection(connection),
      _extract(std::move(extract)),
      _vpnKey(std::move(vpnKey)),
      _timing(timing),
      _hintKeyNameText(localized("keyTitle")),
      _hintKeyText(localized("key")),
      _keyNameHintColor(Palette::fieldHint),
      _keyHintColor(Palette::fieldHint) {
  build();
  render();
}

KeyPageNew::~KeyPageNew() {
  // A check still under way is of no use to anybody now: its download ends here.
  if (_checkAbort) _checkAbort->abort();
}

QString KeyPageNew::localized(const char *key) const { return _appState.localeCustom().text(QLatin1String(key)); }

void KeyPageNew::build() {
  // The picture lies behind everything else and takes no input.
  _decoration = new Picture(kDecorationPicture, {kDecorationSide, kDecorationSide}, this);
  _decoration->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildBar());

  auto *content = new QVBoxLayout;
  content->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  content->setSpacing(0);
  _titleLabel = makeLabel(this);
  content->addWidget(_titleLabel);
  content->addSpacing(8);
  _titleFrame = new FramedField(QStringLiteral("Key name"), _timing.fieldEntryDelay, this);
  _titleLimit = new TitleLimit(kTitleMaxLength, this);
  titleField()->setValidator(_titleLimit);
  titleField()->setMaxLength(TitleLimit::unitsFor(kTitleMaxLength));
  content->addWidget(_titleFrame);
  content->addSpacing(20);

  _keyLabel = makeLabel(this);
  content->addWidget(_keyLabel);
  content->addSpacing(8);
  auto *keyRow = new QHBoxLayout;
  keyRow->setSpacing(10);
  _keyFrame = new FramedField(QStringLiteral("Access key"), _timing.fieldEntryDelay, this);
  _keyLimit = new KeyLengthLimit(kKeyMaxLength, this);
  keyField()->setValidator(_keyLimit);
  keyField()->setMaxLength(KeyLengthLimit::fieldLengthFor(kKeyMaxLength));
  _statusIcon = new KeyIcon;
  _keyFrame->setTrailing(_statusIcon);
  keyRow->addWidget(_keyFrame, 1);
  _pasteButton = new PasteButton(this);
  keyRow->addWidget(_pasteButton);
  content->addLayout(keyRow);
  content->addSpacing(30);

  auto *buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(10);
  if (_vpnKey) {
    _deleteButton = new MyButton(QString(), Palette::face, this);
    _deleteButton->setFullWidth(true);
    buttonRow->addWidget(_deleteButton, 1);
  }
  _saveButton = new MyButton(QString(), Palette::face, this);
  _saveButton->setFullWidth(true);
  buttonRow->addWidget(_saveButton, 1);
  content->addLayout(buttonRow);
  content->addStretch(1);
  column->addLayout(content, 1);
  _decoration->lower();

  // Tab goes as the controls stand: left to right, top to bottom, each frame before its field.
  QList<QWidget *> order{_qrButton, _closeButton, _titleFrame, titleField(), _keyFrame, keyField(), _pasteButton,
                         _deleteButton, _saveButton};
  order.removeAll(nullptr);
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order.at(i - 1), order.at(i));

  // Every change the user makes in the key field starts a check; a title typed in clears the
  // request for one.
  connect(keyField(), &QLineEdit::textEdited, this, [this] { validateVpnKey(); });
  connect(keyField(), &QLineEdit::textChanged, this, &KeyPageNew::render);
  connect(titleField(), &QLineEdit::textEdited, this, [this](const QString &text) {
    if (text.isEmpty()) return;
    _hintKeyNameText = localized("keyTitle");
    _keyNameHintColor = Palette::fieldHint;
    render();
  });
  connect(_titleFrame, &FramedField::focusChanged, this, [this] {
    if (titleField()->hasFocus()) {
      _hintKeyNameText = localized("keyTitle");
      _keyNameHintColor = Palette::fieldHint;
    }
    render();
  });
  connect(_keyFrame, &FramedField::focusChanged, this, [this] {
    if (keyField()->hasFocus()) {
      _hintKeyText = localized("key");
      _keyHintColor = Palette::fieldHint;
    }
    render();
  });
  connect(_keyLimit, &KeyLengthLimit::refused, this, &KeyPageNew::sayKeyTooLong);
  connect(_pasteButton, &QAbstractButton::clicked, this, &KeyPageNew::pasteFromClipboard);
  // A picture pasted into the key field, or dropped on either field, is read for its QR code.
  setAcceptDrops(true);
  keyField()->installEventFilter(this);
  titleField()->installEventFilter(this);
  if (_deleteButton) connect(_deleteButton, &QAbstractButton::clicked, this, [this] { removeVpnKey(); });
  connect(_saveButton, &QAbstractButton::clicked, this, [this] { saveVpnKey(); });
}

QWidget *KeyPageNew::buildBar() {
  auto *bar = new PageBar(this);
  // The QR hand-over brings a new key; a stored key has nothing to take over.
  if (!_vpnKey) {
    _qrButton = new MyButtonB(MyButtonB::Face::qrSymbol(), QString(), MyButtonB::kDefaultSize);
    bar->addButton(_qrButton);
    connect(_qrButton, &QAbstractButton::clicked, this, [this] { _screens.openQrScreen(); });
  }
  _closeButton = bar->closeButton();
  connect(bar, &PageBar::closeRequested, this, &KeyPageNew::closeEditor);
  return bar;
}

QColor KeyPageNew::validKeyColor() const {
  if (keyField()->text().isEmpty() || _isValidating) return Qt::transparent;
  return _isKeyValid ? Palette::keyValid : Palette::keyInvalid;
}

void KeyPageNew::render() {
  _titleLabel->setText(localized("enterKeyName"));
  _keyLabel->setText(localized("pasteKey"));
  _titleFrame->setHint(_hintKeyNameText, _keyNameHintColor);
  _keyFrame->setHint(_hintKeyText, _keyHintColor);
  _statusIcon->setColor(validKeyColor());
  renderAccessibleNames();
  _pasteButton->setVisible(keyField()->text().isEmpty());
  if (_deleteButton) _deleteButton->setCaption(localized("delete"));
  _saveButton->setCaption(localized("save"));
  _saveButton->setLoading(_isValidating || _readingPicture);
}

QString KeyPageNew::keyStatusText() const {
  if (keyField()->text().isEmpty()) return localized("a11yKeyEmpty");
  if (_isValidating) return localized("a11yKeyChecking");
  return localized(_isKeyValid ? "a11yKeyValid" : "a11yKeyInvalid");
}

void KeyPageNew::renderAccessibleNames() {
  const QString frame = localized("a11yFieldFrame");
  titleField()->setAccessibleName(localized("a11yKeyName"));
  _titleFrame->setAccessibleName(frame.arg(titleField()->accessibleName()));
  keyField()->setAccessibleName(localized("a11yAccessKey"));
  _keyFrame->setAccessibleName(frame.arg(keyField()->accessibleName()));
  // The key's status is told where the user is (the key field) as well as by the sign itself,
  // also while there is nothing to check.
  const QString status = keyStatusText();
  _statusIcon->setAccessibleName(localized("a11yKeyStatus"));
  if (_statusIcon->accessibleDescription() != status) {
    _statusIcon->setAccessibleDescription(status);
    keyField()->setAccessibleDescription(status);
  }
  if (_qrButton) _qrButton->setAccessibleName(localized("a11yQrCode"));
  _closeButton->setAccessibleName(localized("close"));
}

void KeyPageNew::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::pageBackground);
}

void KeyPageNew::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _decoration->setGeometry(width() - kDecorationSide, height() - kDecorationSide, kDecorationSide, kDecorationSide);
}

void KeyPageNew::shown() { _openWhenLoaded(); }

QCoro::Task<> KeyPageNew::_openWhenLoaded() {
  // A key read from a large store may not have its entries yet: the fields wait for them.
  QPointer<KeyPageNew> self(this);
  co_await _keys.whenLoaded();
  if (self) _open();
}

void KeyPageNew::_open() {
  if (!_vpnKey) {
    titleField()->setText(localized("myVpnKey"));
  } else {
    const bool hasLink = _vpnKey->subscriptionLink && !_vpnKey->subscriptionLink->isEmpty();
    const QString key = hasLink ? *_vpnKey->subscriptionLink : _vpnKey->collectVlessStaticsToBase64();
    fitLimitsTo(_vpnKey->title, key);
    titleField()->setText(_vpnKey->title);
    keyField()->setText(key);
    // A long key shows its beginning, where the user tells keys apart.
    keyField()->setCursorPosition(0);
    validateVpnKey();
  }
  _isOpened = true;
  render();
  Q_EMIT opened();
}

void KeyPageNew::fitLimitsTo(const QString &title, const QString &key) {
  // The limits hold what the user types; a longer name given elsewhere (a QR hand-over) or a key
  // stored whole is kept whole.
  _titleLimit->setLimit(std::max<int>(kTitleMaxLength, int(TitleLimit::codePoints(title))));
  titleField()->setMaxLength(TitleLimit::unitsFor(_titleLimit->limit()));
  const qsizetype keyLength = std::min<qsizetype>(key.size(), std::numeric_limits<int>::max() - 1);
  _keyLimit->setLimit(std::max<int>(kKeyMaxLength, int(keyLength)));
  keyField()->setMaxLength(KeyLengthLimit::fieldLengthFor(_keyLimit->limit()));
}

void KeyPageNew::sayKeyTooLong() { _screens.showError(localized("keyTooLong").arg(_keyLimit->limit())); }


void KeyPageNew::pasteFromClipboard() {
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  if (holdsPictureOnly(data)) {
    _pastePicture(pictureReader(*data));
    return;
  }
  pasteText(QGuiApplication::clipboard()->text());
}

QCoro::Task<> KeyPageNew::_pastePicture(std::function<QrPictureReading()> read) {
  // One picture at a time; the save button waits for it.
  if (_readingPicture) co_return;
  QPointer<KeyPageNew> self(this);
  _readingPicture = true;
  render();
  const QrPictureReading reading = co_await QtConcurrent::run(std::move(read));
  if (!self) co_return;
  _readingPicture = false;
  // A page closed meanwhile says nothing more.
  if (isClosing()) co_return;
  using Outcome = QrPictureReading::Outcome;
  if (reading.outcome == Outcome::text && !reading.text.isEmpty()) {
    pasteText(reading.text);
    co_return;
  }
  render();
  QString message;
  switch (reading.outcome) {
    case Outcome::text:
    case Outcome::none:
      message = localized("qrPictureNone");
      break;
    case Outcome::several:
      message = localized("qrPictureSeveral");
      break;
    case Outcome::tooLarge:
      message = localized("qrPictureTooLarge").arg(kQrPictureMaximumPixels / 1'000'000);
      break;
    case Outcome::unreadable:
      message = localized("qrPictureUnreadable");
      break;
  }
  _screens.showError(message);
}

bool KeyPageNew::_dropPicture(const QMimeData *data, bool take) {
  if (!data) return false;
  const QString path = droppedFile(*data);
  if (path.isEmpty() && !data->hasImage()) return false;
  if (!take) return true;
  std::function<QrPictureReading()> read;
  if (!path.isEmpty()) {
    read = [path] { return readQrPictureFile(path); };
  } else {
    read = pictureReader(*data);
  }
  _pastePicture(std::move(read));
  return true;
}

bool KeyPageNew::eventFilter(QObject *watched, QEvent *event) {
  if (watched != keyField() && watched != titleField()) return Screen::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == keyField() && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) &&
          holdsPictureOnly(QGuiApplication::clipboard()->mimeData())) {
        pasteFromClipboard();
        return true;
      }
      break;
    // A field would take a dropped file as the text of its path.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *drag = static_cast<QDragMoveEvent *>(event);
      if (_dropPicture(drag->mimeData(), false)) {
        drag->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      if (_dropPicture(drop->mimeData(), true)) {
        drop->acceptProposedAction();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return Screen::eventFilter(watched, event);
}

void KeyPageNew::dragEnterEvent(QDragEnterEvent *event) {
  if (_dropPicture(event->mimeData(), false)) event->acceptProposedAction();
}

void KeyPageNew::dragMoveEvent(QDragMoveEvent *event) {
  if (_dropPicture(event->mimeData(), false)) event->acceptProposedAction();
}

void KeyPageNew::dropEvent(QDropEvent *event) {
  if (_dropPicture(event->mimeData(), true)) event->acceptProposedAction();
}

void KeyPageNew::pasteText(const QString &text) {
  if (text.size() > _keyLimit->limit()) {
    sayKeyTooLong();
    return;
  }
  if (!text.isEmpty()) keyField()->setText(text);
  render();
  validateVpnKey();
}

void KeyPageNew::closeEditor() { close(); }

QCoro::Task<> KeyPageNew::validateVpnKey() {
  // Words around a subscription link are dropped: only the link is a key.
  const QRegularExpressionMatch link = subscriptionLinkPattern().match(keyField()->text());
  if (link.hasMatch() && link.captured(0) != keyField()->text()) keyField()->setText(link.captured(0));

  const QString text = keyField()->text();
  _validatedKey.reset();
  _isKeyValid = false;
  _isValidating = true;
  // The check before this one no longer counts: its download ends now rather than run on unseen.
  if (_checkAbort) _checkAbort->abort();
  auto abort = std::make_shared<HttpAbort>();
  _checkAbort = abort;
  const quint64 check = ++_checkCount;
  render();

  QPointer<KeyPageNew> self(this);
  VpnKeyNew::ExtractOptions options = _extract;
  options.abort = abort;
  // The call is a statement of its own: no temporary of it lives across the suspension.
  QCoro::Task<std::optional<VpnKeyNew>> extraction = VpnKeyNew::extractFrom(text, std::move(options));
  std::optional<VpnKeyNew> key = co_await std::move(extraction);
  // Closed meanwhile, or overtaken by a newer check, which keeps the page busy until it ends.
  if (!self || check != _checkCount) co_return;
  _checkAbort.reset();
  if (keyField()->text() != text) {
    _validatedKey.reset();
    co_return;
  }
  if (key) {
    if (_vpnKey) key->id = _vpnKey->id;
    _validatedKey = std::make_shared<VpnKeyNew>(std::move(*key));
    _isKeyValid = true;
  }
  _isValidating = false;
  render();
}

QCoro::Task<bool> KeyPageNew::_confirmConnectedKey() {
  ConnectionProvider &connection = _connection;
  const VpnKeyPtr &current = connection.currentKey();
  if (!_vpnKey || connection.state() == State::disconnect || !current || !(*current == *_vpnKey)) co_return true;
  QCoro::Task<std::optional<bool>> question = _screens.askChangeConnectedKey();
  const std::optional<bool> answer = co_await std::move(question);
  co_return answer == true;
}

QCoro::Task<> KeyPageNew::saveVpnKey() {
  if (!_isKeyValid || !_validatedKey) co_return;
  bool missing = false;
  if (titleField()->text().isEmpty()) {
    _hintKeyNameText = kRequired;
    _keyNameHintColor = Palette::fieldRequired;
    missing = true;
  }
  if (keyField()->text().isEmpty()) {
    _hintKeyText = kRequired;
    _keyHintColor = Palette::fieldRequired;
    missing = true;
  }
  if (missing) {
    render();
    co_return;
  }

  QPointer<KeyPageNew> self(this);
  Screens &screens = _screens;
  VpnKeysProvider &keys = _keys;
  const VpnKeyPtr key = _validatedKey;
  QCoro::Task<bool> confirmation = _confirmConnectedKey();
  const bool goOn = co_await std::move(confirmation);
  if (!goOn || !self || _validatedKey != key) co_return;

  // Pasted links are never the service's word, whatever their hosts; a subscription is when it
  // lives on one of the service's domains.
  std::optional<bool> trusted = true;
  if (!key->subscriptionLink) {
    QCoro::Task<std::optional<bool>> question = screens.askAlienKey(true);
    trusted = co_await std::move(question);
  } else if (!VpnKeyNew::isKelmoKey(*key->subscriptionLink)) {
    QCoro::Task<std::optional<bool>> question = screens.askAlienKey();
    trusted = co_await std::move(question);
  }
  if (trusted != true || !self || _validatedKey != key) co_return;

  key->title = titleField()->text();
  if (_vpnKey) {
    keys.changeKey(key);
  } else {
    // A subscription that is stored already is not added twice; the page closes all the same.
    keys.addKey(key);
  }
  closeEditor();
}

QCoro::Task<> KeyPageNew::removeVpnKey() {
  if (!_vpnKey) co_return;
  QPointer<KeyPageNew> self(this);
  Screens &screens = _screens;
  const VpnKeyPtr key = _vpnKey;
  QCoro::Task<bool> confirmation = _confirmConnectedKey();
  const bool goOn = co_await std::move(confirmation);
  if (!goOn || !self) co_return;
  VpnKeysProvider *keys = &_keys;
  std::function<void()> deleteKey = [keys, key] { keys->deleteKey(*key); };
  QCoro::Task<std::optional<bool>> question = screens.askDeleteKey(std::move(deleteKey));
  const std::optional<bool> deleted = co_await std::move(question);
  if (deleted == true && self) closeEditor();
}
