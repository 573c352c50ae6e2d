#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Values fixed in the build: back-end addresses, access codes, mirror and update hosts, default
// service links. The defaults are compiled in from config/settings.json; a run may override members
// with the JSON file named by KELMO_SETTINGS. Secrets (the access codes and the SFTP key) are never
// printed.
struct Settings {
  QString adminApiBaseUrl;
  QString adminAccessCode;             // secret
  QStringList apiBaseUrls;
  QString qrAccessCode;                // secret
  QString listAccessCode;              // secret
  QStringList subscriptionMirrorHosts;
  QMap<QString, QString> defaultLinks;  // service-link slot -> default address
  QString connectivityCheckUrl;
  QString reserveDownloadBaseUrl;
  QString sftpHost;
  int sftpPort = 22;
  QString sftpUserName;
  QString sftpPrivateKey;              // secret
  QString sftpHostKeyFingerprint;
  QString sftpRemoteDir;

  // The values compiled into the program.
  static Settings builtIn();
  // builtIn() with the members of the KELMO_SETTINGS file, if that variable is set. A missing or
  // malformed file gives one console line and the built-in values.
  static Settings load();
  // Applies the members of a JSON object text over `base`; nullopt (with `error` set) when the text
  // is not an object or a member has the wrong type. Unknown members are ignored.
  static std::optional<Settings> overlay(const Settings &base, const QByteArray &json, QString *error);
};
