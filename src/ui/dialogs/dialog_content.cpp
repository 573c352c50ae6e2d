#include "ui/dialogs/dialog_content.h"

#include "ui/kit/styled_text.h"
#include "ui/kit/my_button.h"
#include "ui/kit/palette.h"
#include "ui/kit/text_styles.h"

#include <QLabel>
#include <QVBoxLayout>

DialogContent::DialogContent(const QString &text, std::unique_ptr<QWidget> extra, QStringList captions,
                             QWidget *parent)
    : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(kTopSpace);
  if (!text.isNull()) {
    _text = new QLabel(text);
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignJustify | Qt::AlignTop);
    _text->setContentsMargins(kSideInset, 0, kSideInset, 0);
    applyTextStyle(*_text, dialogTextStyle());
    column->addWidget(_text);
  }
  if (extra) {
    _extra = extra.release();
    column->addWidget(_extra);
  }
  if (captions.isEmpty()) {
    column->addSpacing(kSpaceWithoutButtons);
    return;
  }
  column->addSpacing(kSpaceAboveButtons);
  for (const QString &caption : captions) {
    auto *control = new MyButton(caption, Palette::face);
    control->setFullWidth(true);
    const int index = int(_buttons.size());
    connect(control, &QAbstractButton::clicked, this, [this, index] { Q_EMIT buttonPressed(index); });
    auto *row = new QHBoxLayout;
    row->setContentsMargins(kSideInset, 0, kSideInset, 0);
    row->addWidget(control);
    column->addLayout(row);
    column->addSpacing(kSpaceBelowButton);
    _buttons.append(control);
  }
  column->addSpacing(kSpaceBelowButtons);
}
