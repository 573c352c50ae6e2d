#pragma once

#include <QListView>

// The base of the kit's lists: a row is chosen by a tap or a key (rowChosen), never selected the
// way Qt's views select. Assistive technology sees a list of items (KitListAccessible): each named
// by the model's Qt::AccessibleTextRole (else Qt::DisplayRole), described by its
// Qt::AccessibleDescriptionRole, checked and selected while its Qt::CheckStateRole is Qt::Checked,
// and with a press action that chooses it.
class KitListView : public QListView {
  Q_OBJECT
 public:
  explicit KitListView(QWidget *parent = nullptr);

  // Chooses `row` as a tap on it would; a row that is not there is ignored.
  void chooseRow(int row);

 Q_SIGNALS:
  // The row was tapped, activated by a key or pressed by an accessibility client.
  void rowChosen(int row);
};
