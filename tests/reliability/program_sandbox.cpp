// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

// Keeps a program run apart from the user's own files by placing everything under one temporary
// folder and pointing the child's environment at it. Settings and certificate are written there
// first, and the program is then started with environment().
ProgramSandbox::ProgramSandbox()
{
    QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    // A runtime folder must be accessible to its owner alone, or programs may refuse it.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ProgramSandbox::settings_file() const
{
    return config_home() + QStringLiteral("/kestrun/Quorvel.conf");
}

bool ProgramSandbox::write_settings(const QByteArray& text) const
{
    QDir().mkpath(QFileInfo(settings_file()).path());
    QFile file(settings_file());
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray ProgramSandbox::chat_settings(quint16 port, const QString& ca_file)
{
    return "[General]\nchat_server_url=wss://localhost:" + QByteArray::number(port) +
           "/\nchat_ca_file=" + ca_file.toUtf8() + "\n";
}

bool ProgramSandbox::make_certificate()
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(MAKE_CERT_SCRIPT), dir_.path()});
    // A timeout, a crash and a non-zero exit code all count as failure.
    return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

QProcessEnvironment ProgramSandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    // Preloaded libraries and paddle scripts set for the test's own process must not carry over
    // into the child.
    env.remove(QStringLiteral("LD_PRELOAD"));
    env.remove(QStringLiteral("FAKE_HIDAPI_SCRIPT"));
    return env;
}

QJsonObject ProgramSandbox::read_json(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
