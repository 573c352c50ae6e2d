#pragma once

#include "ui/kit/metrics.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/shell/screen.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DialogContent;
class FormHeader;
class QScrollArea;

// The frame every dialog shares: a grey panel with a raised bevel, 3 units inside it a vertically
// scrolling column of the title strip and the content. Centred in the window, 20 units from its
// sides, at most 400 wide. It is named by its title for assistive technology. A dialog whose content
// scrolls on its own (the location picker's list) fills the frame's height instead: the title strip
// stays on top and the content takes the rest.
class FormDialog : public Screen {
  Q_OBJECT
  Q_CLASSINFO("accessibleRole", "Dialog")
 public:
  static constexpr int kSideMargin = 20;
  static constexpr int kMaximumWidth = Metrics::dialogMaximumWidth;
  static constexpr int kInnerSpace = 3;
  static constexpr int kIconHeight = 24;
  static constexpr qreal kBarrierOpacity = Metrics::dialogBarrierOpacity;
  // What a dialog closes with (see Screens::ask): yes or no, unless a dialog says otherwise.
  using Result = bool;
  // How the frame's height comes about: from its content (scrolling when the window is too low), or
  // as tall as the layer lets it be with the content filling it.
  enum class Height { content, fill };

  // `icon`: an asset path, or empty for none. `closeName` names the close mark, when there is one.
  FormDialog(const QString &title, const QString &icon, std::unique_ptr<QWidget> content, bool showCloseButton,
             bool centerTitle, const QString &closeName = QString(), QWidget *parent = nullptr,
             Height height = Height::content);

  QString title() const;
  FormHeader *header() const { return _header; }
  QWidget *content() const { return _content; }
  // The content when it is the usual body of text and buttons; null for any other.
  DialogContent *body() const { return _body; }
  // Null for a frame that fills its height.
  QScrollArea *scrollArea() const { return _scroll; }

  // Closes the dialog with `result` (invalid for none) if it is still open.
  void finish(QVariant result = QVariant());
  // Open on a layer of the overlay host, and not yet closed.
  bool isOpen() const;

  // The barrier of a dialog: black at 75 %, a click on it closes the dialog with none.
  static Barrier barrier();
  // How a dialog is laid on the host: that barrier, centred, `verticalMargin` free above and below.
  static OverlayHost::Options options(int verticalMargin = kSideMargin);

  bool hasHeightForWidth() const override { return _scroll; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void updateScrollBar();

  FormHeader *_header;
  QWidget *_content;
  DialogContent *_body;
  QWidget *_column;
  QScrollArea *_scroll = nullptr;
};
