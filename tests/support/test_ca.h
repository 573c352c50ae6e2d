#pragma once

#include <QByteArray>
#include <QSslConfiguration>

// A certificate authority made when the tests run, and one server certificate it signed for
// "localhost" and 127.0.0.1. Nothing here is ever trusted outside the test process.
struct TestCa {
  QByteArray caCertificatePem;
  QByteArray serverCertificatePem;
  QByteArray serverKeyPem;

  // The one authority of this process, made on first use.
  static const TestCa &instance();

  // Adds the authority to the process's default TLS configuration, so that every client made
  // afterwards accepts the loopback peers. Idempotent.
  static void trustInThisProcess();
  // A configuration that trusts only the test authority, for code that takes one.
  static QSslConfiguration sslConfiguration();
};
