#pragma once

#include "keys/vpn_key_new.h"
#include "ui/kit/framed_field.h"
#include "keys/vpn_key_new.h"
#include "ui/shell/screen.h"

#include "ui/screens/key_editor/qr_picture.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class AppState;
class ConnectionProvider;
class HttpAbort;
class KeyIcon;
class KeyLengthLimit;
class MyButton;
class MyButtonB;
class PasteButton;
class Picture;
class QLabel;
class QLineEdit;
class QMimeData;
class Screens;
class TitleLimit;
class VpnKeysProvider;

// The key editor's pause from Enter on a field's frame to the focus in the field; tests shorten it.
struct KeyPageTiming {
  std::chrono::milliseconds fieldEntryDelay = FramedField::kEntryDelay;
};

// The key editor, a full-window page: a new key (with the QR hand-over at hand) or a stored one
// (which can also be deleted). The key field is checked as the user types or pastes, by extracting
// the key from it (a subscription link is downloaded), and its icon turns green or red. Saving asks
// first where the key is not the service's own or is the connected one, then hands the key to the
// key store and closes the page. The holders are read when needed, not watched.
class KeyPageNew : public Screen {
  Q_OBJECT
 public:
  static constexpr int kMargin = 20;
  // The title's limit in characters (code points) as typed or pasted; a longer stored title stays whole.
  static constexpr int kTitleMaxLength = 256;
  // The key field's limit in UTF-16 units as typed or pasted: some 4,000 pasted links. A longer
  // paste is refused whole, and said so; a longer stored key opens whole. A line edit gets slow to
  // edit long before memory runs short (a second or two a keystroke at this length), hence no more.
  static constexpr int kKeyMaxLength = 1 << 20;
  static constexpr int kDecorationSide = 160;
  static inline const QString kDecorationPicture = QStringLiteral("assets/cyber_kelmo.webp");
  static inline const QString kRequired = QStringLiteral("*required");

  // `vpnKey`: the key to edit; none for a new key.
  KeyPageNew(Screens &screens, AppState &appState, VpnKeysProvider &keys, ConnectionProvider &connection,
             VpnKeyNew::ExtractOptions extract, VpnKeyPtr vpnKey, KeyPageTiming timing = {},
             QWidget *parent = nullptr);
  ~KeyPageNew() override;

  const VpnKeyPtr &vpnKey() const { return _vpnKey; }
  // The key of the last check that counted; none while a check runs or when it gave nothing.
  const VpnKeyPtr &validatedKey() const { return _validatedKey; }
  bool isKeyValid() const { return _isKeyValid; }
  bool isValidating() const { return _isValidating; }
  // The key field's status: none while the field is empty or being checked, else valid or not.
  QColor validKeyColor() const;
  // What assistive technology hears of the key field's status: empty, being checked, valid or not.
  QString keyStatusText() const;
  // The fields have their first texts (after the first frame).
  bool isOpened() const { return _isOpened; }

  FramedField *titleFrame() const { return _titleFrame; }
  FramedField *keyFrame() const { return _keyFrame; }
  QLineEdit *titleField() const { return _titleFrame->field(); }
  QLineEdit *keyField() const { return _keyFrame->field(); }
  // What each field takes now (a stored key's own length may raise them).
  const TitleLimit *titleLimit() const { return _titleLimit; }
  const KeyLengthLimit *keyLimit() const { return _keyLimit; }
  KeyIcon *statusIcon() const { return _statusIcon; }
  PasteButton *pasteButton() const { return _pasteButton; }
  MyButtonB *qrButton() const { return _qrButton; }        // null for a stored key
  MyButtonB *closeButton() const { return _closeButton; }
  MyButton *deleteButton() const { return _deleteButton; }  // null for a new key
  MyButton *saveButton() const { return _saveButton; }
  Picture *decoration() const { return _decoration; }

  // Checks what the key field holds (a subscription link among other words is cut out first). Only
  // the newest check counts, and only while its text is still in the field; the download of the
  // check before it is ended at once.
  QCoro::Task<> validateVpnKey();
  // Saves the checked key under the title, after the questions it needs, and closes the page.
  QCoro::Task<> saveVpnKey();
  // Deletes the stored key after the questions, and closes the page.
  QCoro::Task<> removeVpnKey();
  // The paste button (and Ctrl+V in the key field while the clipboard holds a picture and no text):
  // the clipboard's text (when it holds any) replaces the key field's, then the field is checked. A
  // picture without text is read for its QR code on a worker, and the code's text is pasted; a
  // picture without one code (none, several), too large or unreadable is reported, and the field
  // stays as it was.
  void pasteFromClipboard();
  // A picture is being read.
  bool isReadingPicture() const { return _readingPicture; }
  // A text handed in as if pasted (a vless:// link the desktop opened with the program): it replaces
  // the key field's when not empty, then the field is checked. Nothing is saved. A text longer than
  // the key field takes is refused, with a message.
  void pasteText(const QString &text);
  // Closes the page without saving.
  void closeEditor();

  // Shows the current state.
  void render();

 Q_SIGNALS:
  // The fields have their first texts.
  void opened();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  // The fields get their texts once the first frame is on screen.
  void shown() override;

 private:
  void build();
  QWidget *buildBar();
  QCoro::Task<> _openWhenLoaded();
  void _open();
  QString localized(const char *key) const;
  void renderAccessibleNames();
  // Reads the picture of a drop or of the clipboard on a worker and pastes its code's text.
  QCoro::Task<> _pastePicture(std::function<QrPictureReading()> read);
  // A drop that brings a picture (a picture file or the picture itself); takes it when `take`.
  bool _dropPicture(const QMimeData *data, bool take);
  // Raises the fields' limits to what the stored key holds, so that it opens whole.
  void fitLimitsTo(const QString &title, const QString &key);
  void sayKeyTooLong();
  // Asks before the connected key is changed or deleted; true when the caller may go on.
  QCoro::Task<bool> _confirmConnectedKey();

  Screens &_screens;
  AppState &_appState;
  VpnKeysProvider &_keys;
  ConnectionProvider &_connection;
  const VpnKeyNew::ExtractOptions _extract;
  const VpnKeyPtr _vpnKey;
  const KeyPageTiming _timing;

  QString _hintKeyNameText;
  QString _hintKeyText;
  QColor _keyNameHintColor;
  QColor _keyHintColor;
  VpnKeyPtr _validatedKey;
  bool _isKeyValid = false;
  bool _isValidating = false;
  bool _isOpened = false;
  bool _readingPicture = false;
  // The newest check and the handle that ends its download.
  quint64 _checkCount = 0;
  std::shared_ptr<HttpAbort> _checkAbort;

  Picture *_decoration = nullptr;
  MyButtonB *_qrButton = nullptr;
  MyButtonB *_closeButton = nullptr;
  QLabel *_titleLabel = nullptr;
  FramedField *_titleFrame = nullptr;
  QLabel *_keyLabel = nullptr;
  FramedField *_keyFrame = nullptr;
  KeyIcon *_statusIcon = nullptr;
  TitleLimit *_titleLimit = nullptr;
  KeyLengthLimit *_keyLimit = nullptr;
  PasteButton *_pasteButton = nullptr;
  MyButton *_deleteButton = nullptr;
  MyButton *_saveButton = nullptr;
};
