// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_certificate.h"

#include "support/test_environment.h"

#include <QDir>
#include <QProcess>

// Runs the certificate script with the temporary folder as its argument and lets callers ask for
// the resulting paths. The path getters only join names, so they point to usable files only after
// make() has returned true.
bool TestCertificate::make(QString* error)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(
        QStringLiteral("bash"),
        {QDir(source_dir()).filePath(QStringLiteral("scripts/make_cert.sh")), dir_.path()});
    // Fails on a timeout of 60 seconds, a crash or a non-zero exit code.
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        *error = QString::fromLocal8Bit(script.readAll()) + script.errorString();
        return false;
    }
    return true;
}

QString TestCertificate::cert_file() const
{
    return dir_.filePath(QStringLiteral("kestrun-chat-cert.pem"));
}

QString TestCertificate::key_file() const
{
    return dir_.filePath(QStringLiteral("kestrun-chat-key.pem"));
}

QString TestCertificate::ca_file() const
{
    return dir_.filePath(QStringLiteral("kestrun-chat-ca.pem"));
}
