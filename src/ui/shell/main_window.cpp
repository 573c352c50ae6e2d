#include "ui/shell/main_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent) : QWidget(parent), _pages(new QStackedWidget(this)) {
  setWindowTitle(QStringLiteral("Kelmo VPN"));
  setMinimumSize(kMinimumSize);
  resize(kSize);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_pages);
  // Until the main page arrives, a plain white page.
  auto *placeholder = new QWidget(_pages);
  placeholder->setAutoFillBackground(true);
  QPalette palette = placeholder->palette();
  palette.setColor(QPalette::Window, Qt::white);
  placeholder->setPalette(palette);
  _pages->addWidget(placeholder);
  // Outside the layout: it lies over the pages and follows the window's size itself.
  _overlays = new OverlayHost(_pages, this);
}

void MainWindow::setHome(std::unique_ptr<QWidget> page) {
  QWidget *old = _pages->widget(0);
  _pages->insertWidget(0, page.release());
  if (old) {
    _pages->removeWidget(old);
    old->deleteLater();
  }
  _pages->setCurrentIndex(_pages->count() - 1);
}

void MainWindow::push(std::unique_ptr<QWidget> page) {
  QWidget *shown = page.release();
  _pages->addWidget(shown);
  _pages->setCurrentWidget(shown);
}

void MainWindow::pop() {
  if (_pages->count() < 2) return;
  QWidget *top = _pages->widget(_pages->count() - 1);
  _pages->removeWidget(top);
  _pages->setCurrentIndex(_pages->count() - 1);
  // The page may be popped from one of its own handlers.
  top->hide();
  top->deleteLater();
}

void MainWindow::remove(QWidget *page) {
  const int index = _pages->indexOf(page);
  if (index < 1) return;
  if (index == _pages->count() - 1) {
    pop();
    return;
  }
  _pages->removeWidget(page);
  page->hide();
  page->deleteLater();
}

QRect MainWindow::pageRect() const { return _pages->geometry(); }

QWidget *MainWindow::topPage() const { return _pages->currentWidget(); }

void MainWindow::centre() {
  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent *event) {
  event->ignore();
  Q_EMIT closeRequested();
}

void MainWindow::changeEvent(QEvent *event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Q_EMIT focused();
  QWidget::changeEvent(event);
}
