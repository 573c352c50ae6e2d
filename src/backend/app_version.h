#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where an update comes from: the installer's link and the SHA-256 digest (64 hex digits) that the
// back-end publishes beside it; an empty digest means the installer cannot be verified.
struct UpdateLink {
  QString url;
  QString sha256;
};

// One build as the admin back-end describes it.
struct AppVersion {
  QStringList downloadUrls;  // the first one is the one offered
  QStringList sha256;        // digests parallel to downloadUrls; may be shorter or empty
  bool isStable = false;
  bool hasBeta = false;
  bool isBeta = false;
  bool isForbidden = false;

  // Every documented key must be present with its type ("user_message" may be missing or null;
  // "sha256", when present, must be an array of texts), or the record is absent and one debug line
  // says why. Null gives an absent record without a line.
  static std::optional<AppVersion> fromJson(const Json &value);

  // The first download link with its digest, if there is a link.
  std::optional<UpdateLink> firstLink() const;
};
