// The yardstick of the start-up comparison: a bare Qt Widgets window of the client's size that
// reports its first painted frame the same way the client does.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent *) override {
    if (_painted) return;
    _painted = true;
    // After this turn of the event loop the frame has reached the screen.
    QTimer::singleShot(0, [] {
      QFile file(qEnvironmentVariable("KELMO_FIRST_FRAME_FILE"));
      if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    });
  }

 private:
  bool _painted = false;
};

}  // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  BareWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(393, 752);
  window.show();
  return QApplication::exec();
}
