#pragma once

#include "ui/kit/metrics.h"
#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/form_dialog.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class LocaleCustom;

// Reports a failure (title `error`, the error icon) or warns (title `warning`, the alert icon).
// Each button closes the dialog first when `popOnPress`, then runs its action; without buttons it
// has one "OK" that only closes it.
class ErrorDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString kErrorIcon = QStringLiteral("assets/error.webp");
  static inline const QString kWarningIcon = QStringLiteral("assets/alert.webp");
  static inline const QString kOk = QStringLiteral("OK");
  static constexpr int kVerticalMargin = 40;
  static constexpr qreal kBarrierOpacity = Metrics::errorBarrierOpacity;
  // The index of the button that closed it.
  using Result = int;

  ErrorDialog(const LocaleCustom &texts, const QString &text, bool isWarning, bool popOnPress,
              QList<DialogButton> buttons = {}, QWidget *parent = nullptr);

  bool isWarning() const { return _isWarning; }
  bool popOnPress() const { return _popOnPress; }

  // The barrier of an error: black at 80 %, deaf to clicks (and to Escape).
  static Barrier barrier();
  // That barrier, with the frame kept 40 units from the top and the bottom.
  static OverlayHost::Options options();


 private:
  const bool _isWarning;
  const bool _popOnPress;
};
