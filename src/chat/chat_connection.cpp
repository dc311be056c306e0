// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_connection.h"

#include "chat/chat_socket_worker.h"
#include "chat/incoming_queue.h"
#include "common/stored_setting.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QThread>

#include <optional>
#include <utility>

namespace {

const QString DEFAULT_SERVER_URL = QStringLiteral("wss://localhost:8765/");
const QString CA_FILE_NAME = QStringLiteral("kestrun-chat-ca.pem");

QString default_ca_file()
{
    if (!QCoreApplication::instance())
        return QString();
    return QDir(QCoreApplication::applicationDirPath()).filePath(CA_FILE_NAME);
}

} // namespace

ChatConnection::Options ChatConnection::options_from_settings(const QSettings& settings,
                                                              const QString& client_id)
{
    Options options;
    const QString urls =
        StoredSetting::text(settings, QStringLiteral("chat_server_url"), DEFAULT_SERVER_URL);
    for (const QString& part : urls.split(QLatin1Char(','))) {
        const QString url = part.trimmed();
        if (!url.isEmpty())
            options.urls << QUrl(url);
    }
    if (options.urls.isEmpty())
        options.urls << QUrl(DEFAULT_SERVER_URL);
    options.ca_file =
        StoredSetting::text(settings, QStringLiteral("chat_ca_file"), default_ca_file()).trimmed();
    options.client_id = client_id;
    return options;
}

ChatConnection::ChatConnection(Options options, QObject* parent)
    : ChatTransport(parent), incoming(std::make_shared<IncomingQueue>()),
      network_thread(std::make_unique<QThread>()),
      socket_worker(new ChatSocketWorker(std::move(options), incoming))
{
    qRegisterMetaType<chat_protocol::Incoming>();
    network_thread->setObjectName(QStringLiteral("chat network"));
    socket_worker->moveToThread(network_thread.get());
    // The worker (and with it the socket and the timers) is deleted on its own
    // thread: finished is emitted there, and the deferred delete runs before
    // the thread ends.
    connect(network_thread.get(), &QThread::finished, socket_worker, &QObject::deleteLater);
    // Queued to the GUI thread; one sender and one receiver keep them in order.
    connect(socket_worker, &ChatSocketWorker::status_changed, this, &ChatTransport::status_changed,
            Qt::QueuedConnection);
    connect(socket_worker, &ChatSocketWorker::notice, this, &ChatTransport::notice,
            Qt::QueuedConnection);
    // Emitting applies the message (the chat tab's slots run at once on this
    // thread); only then does it stop counting as pending.
    connect(
        socket_worker, &ChatSocketWorker::messages_waiting, this,
        [this] {
            while (std::optional<IncomingQueue::Entry> next = incoming->pop()) {
                emit message_received(next->message);
                incoming->finished(next->frame_bytes);
            }
        },
        Qt::QueuedConnection);
    network_thread->start();
}

ChatConnection::~ChatConnection()
{
    // A running QThread destroyed aborts the process: stop its loop and wait.
    network_thread->quit();
    network_thread->wait();
}

void ChatConnection::start()
{
    QMetaObject::invokeMethod(socket_worker, &ChatSocketWorker::run, Qt::QueuedConnection);
}

void ChatConnection::send_json(const QByteArray& message)
{
    ChatSocketWorker* worker = socket_worker;
    QMetaObject::invokeMethod(
        socket_worker, [worker, message] { worker->send(message); }, Qt::QueuedConnection);
}

void ChatConnection::send_cw(const chat_protocol::OutgoingCw& cw)
{
    ChatSocketWorker* worker = socket_worker;
    QMetaObject::invokeMethod(
        socket_worker, [worker, cw] { worker->send_cw(cw); }, Qt::QueuedConnection);
}

void ChatConnection::manual_reconnect()
{
    QMetaObject::invokeMethod(socket_worker, &ChatSocketWorker::close_current,
                              Qt::QueuedConnection);
}
