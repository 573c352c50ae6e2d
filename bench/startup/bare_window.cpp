// The yardsticks of the start-up comparison: a bare Qt Widgets window of the client's size that
// reports its first painted frame the same way the client does. Built with TEXT_AND_TLS defined
// (and QtNetwork), it also shows one line of text and, once painted, loads the TLS libraries, as any
// window that shows text and makes one https request must. With TEXT_AND_REQUEST defined as well, it
// then makes that request (to a closed loopback port), which reads the system's certificates.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QWidget>
#ifdef TEXT_AND_TLS
#include <QLabel>
#include <QSslSocket>
#include <QVBoxLayout>
#endif
#ifdef TEXT_AND_REQUEST
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#endif

namespace {

class BareWindow : public QWidget {
 public:
  BareWindow() {
#ifdef TEXT_AND_TLS
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Kelmo VPN"), this), 0, Qt::AlignTop);
#endif
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (_painted) return;
    _painted = true;
    // After this turn of the event loop the frame has reached the screen.
    QTimer::singleShot(0, [] {
      QFile file(qEnvironmentVariable("KELMO_FIRST_FRAME_FILE"));
      if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
#ifdef TEXT_AND_TLS
      QSslSocket::supportsSsl();
#endif
#ifdef TEXT_AND_REQUEST
      static QNetworkAccessManager manager;
      manager.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:9/"))));
#endif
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
