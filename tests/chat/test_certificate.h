// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

// A self-signed certificate for localhost and 127.0.0.1, made by the
// project's own scripts/make_cert.sh in a temporary folder that goes away
// with this object. Two of them are two unrelated authorities.
class TestCertificate {
  public:
    // Runs the script; false (with the reason) when it fails.
    bool make(QString* error);
    QString cert_file() const;
    QString key_file() const;
    QString ca_file() const;

  private:
    QTemporaryDir dir_;
};
