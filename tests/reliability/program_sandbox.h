// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A temporary home for one run of the program: its own settings folder
// (XDG_CONFIG_HOME), runtime folder, headless display and sound (offscreen,
// SDL dummy driver), and, on request, a certificate for a chat server on
// this machine. Everything goes with the object.
class ProgramSandbox {
  public:
    ProgramSandbox();

    bool valid() const { return dir_.isValid(); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString config_home() const { return dir_.filePath(QStringLiteral("config")); }
    // Where the program's main settings store lives.
    QString settings_file() const;
    bool write_settings(const QByteArray& text) const;
    // The chat server address and trust, as the settings store holds them.
    static QByteArray chat_settings(quint16 port, const QString& ca_file);

    // Runs the project's certificate script here; false when it fails.
    bool make_certificate();
    QString cert_file() const { return path(QStringLiteral("kestrun-chat-cert.pem")); }
    QString key_file() const { return path(QStringLiteral("kestrun-chat-key.pem")); }
    QString ca_file() const { return path(QStringLiteral("kestrun-chat-ca.pem")); }

    QProcessEnvironment environment() const;

    // The JSON object a run left in a file (the driver's report); empty when
    // the file is missing or holds no object.
    static QJsonObject read_json(const QString& path);

  private:
    QTemporaryDir dir_;
};
