#pragma once

#include "ui/dialogs/dialog_content.h"
#include "ui/dialogs/form_dialog.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Tells the user something: the title "Info", the question-mark icon, the text and the given
// buttons; each closes the dialog, then runs its action. Without buttons it has one "OK" that only
// closes it.
class InformDialog : public FormDialog {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Info");
  static inline const QString kIcon = QStringLiteral("assets/question.png");
  static inline const QString kOk = QStringLiteral("OK");
  // Kept free above and below the frame.
  static constexpr int kVerticalMargin = 40;
  // The index of the button that closed it.
  using Result = int;

  explicit InformDialog(const QString &text, QList<DialogButton> buttons = {}, QWidget *parent = nullptr);

  // Closes with the index of the button that closed it, or none when the barrier or Escape did.
  // How it lies over the window: the dialog barrier, 40 units kept free above and below.
  static OverlayHost::Options options();
};
