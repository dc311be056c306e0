// SPDX-License-Identifier: GPL-3.0-or-later
#include "nats_link.h"

#include "chat/chat_protocol.h"

#include <QMetaObject>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <future>
#include <utility>

namespace {

constexpr QLatin1String ROOM_SUBJECT_PREFIX("kestrun.chat.room.");

// nats.c takes its options in an object of its own, freed here whatever happens.
struct OptionsDeleter {
    void operator()(natsOptions* options) const { natsOptions_Destroy(options); }
};

QString status_text(natsStatus status)
{
    const char* last = nats_GetLastError(nullptr);
    return QString::fromUtf8(last && *last ? last : natsStatus_GetText(status));
}

// Runs on the client's own thread: standard output alone, nothing of ours.
void report(natsConnection* connection, const char* what)
{
    char url[256] = "";
    if (natsConnection_GetConnectedUrl(connection, url, sizeof url) != NATS_OK || !*url)
        std::snprintf(url, sizeof url, "%s", "-");
    std::printf("kestrun-chat-server: NATS %s %s\n", what, url);
    std::fflush(stdout);
}

void on_connected(natsConnection* connection, void*)
{
    report(connection, "connected to");
}

void on_disconnected(natsConnection* connection, void*)
{
    report(connection, "disconnected from");
}

void on_reconnected(natsConnection* connection, void*)
{
    report(connection, "reconnected to");
}

} // namespace

// One subscription and what its handler needs. The handler runs on the
// subscription's delivery thread (one at a time) and reads only the fields
// fixed before the subscription was made, besides `batch`, which that thread
// alone touches; `done` is set once the subscription is closed and its last
// handler has returned.
struct NatsLink::Subscription {
    // Messages handed over at once: waking the link's thread once per
    // message would cost more than relaying it.
    static constexpr qsizetype MAX_BATCH = 256;

    NatsLink* link = nullptr;
    bool relay = false;
    natsSubscription* handle = nullptr;
    std::promise<void> done;
    QList<Received> batch;

    static void on_message(natsConnection*, natsSubscription* sub, natsMsg* message, void* closure)
    {
        auto* self = static_cast<Subscription*>(closure);
        self->batch.append({QByteArray(natsMsg_GetSubject(message)),
                            QByteArray(natsMsg_GetData(message), natsMsg_GetDataLength(message))});
        natsMsg_Destroy(message);
        // More already waiting behind this one join the batch first.
        int waiting = 0;
        if (self->batch.size() < MAX_BATCH &&
            natsSubscription_GetPending(sub, &waiting, nullptr) == NATS_OK && waiting > 0)
            return;
        NatsLink* target = self->link;
        const bool relay = self->relay;
        // The batch crosses to the link's thread as a copy; nothing is shared.
        QList<Received> messages = std::exchange(self->batch, {});
        QMetaObject::invokeMethod(
            target, [target, messages, relay] { target->deliver(messages, relay); },
            Qt::QueuedConnection);
    }

    static void on_complete(void* closure)
    {
        static_cast<Subscription*>(closure)->done.set_value();
    }
};

QStringList NatsLink::parse_servers(const QString& list)
{
    QStringList servers;
    for (const QString& part : list.split(QLatin1Char(','))) {
        const QString server = part.trimmed();
        const QUrl url(server, QUrl::StrictMode);
        if (server.isEmpty() || !url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("nats") && url.scheme() != QLatin1String("tls")))
            return {};
        servers << server;
    }
    return servers;
}

NatsLink::NatsLink(Options link_options, QObject* parent)
    : ClusterLink(parent), options(std::move(link_options))
{
}

NatsLink::~NatsLink()
{
    for (const std::unique_ptr<Subscription>& subscription : subscriptions) {
        natsSubscription_Unsubscribe(subscription->handle);
        // A handler may be running on the client's thread this moment; the
        // link must outlive it. A closed connection has completed its
        // subscriptions already.
        subscription->done.get_future().wait_for(std::chrono::seconds(5));
        natsSubscription_Destroy(subscription->handle);
    }
    if (connection) {
        natsConnection_Close(connection);
        natsConnection_Destroy(connection);
    }
}

bool NatsLink::start(QString* error)
{
    natsOptions* raw = nullptr;
    natsStatus status = natsOptions_Create(&raw);
    const std::unique_ptr<natsOptions, OptionsDeleter> nats_options(raw);
    std::vector<QByteArray> urls;
    urls.reserve(static_cast<std::size_t>(options.servers.size()));
    for (const QString& server : options.servers)
        urls.push_back(server.toUtf8());
    std::vector<const char*> url_pointers;
    url_pointers.reserve(urls.size());
    for (const QByteArray& url : urls)
        url_pointers.push_back(url.constData());
    const QByteArray name = options.name.toUtf8();
    if (status == NATS_OK)
        status = natsOptions_SetServers(nats_options.get(), url_pointers.data(),
                                        static_cast<int>(url_pointers.size()));
    if (status == NATS_OK)
        status = natsOptions_SetName(nats_options.get(), name.constData());
    // Each instance relays to its own members itself; its own publications
    // coming back would reach them twice.
    if (status == NATS_OK)
        status = natsOptions_SetNoEcho(nats_options.get(), true);
    // Symbols are tiny and their timing is the message: written at once, not
    // gathered for throughput.
    if (status == NATS_OK)
        status = natsOptions_SetSendAsap(nats_options.get(), true);
    if (status == NATS_OK)
        status = natsOptions_SetMaxReconnect(nats_options.get(), -1);
    if (status == NATS_OK)
        status = natsOptions_SetReconnectWait(nats_options.get(), options.reconnect_wait_ms);
    if (status == NATS_OK)
        status = natsOptions_SetPingInterval(nats_options.get(), options.ping_interval_ms);
    if (status == NATS_OK)
        status = natsOptions_SetMaxPingsOut(nats_options.get(), options.max_pings_out);
    if (status == NATS_OK)
        status =
            natsOptions_SetReconnectBufSize(nats_options.get(), options.reconnect_buffer_bytes);
    if (status == NATS_OK && options.report)
        status = natsOptions_SetDisconnectedCB(nats_options.get(), on_disconnected, nullptr);
    if (status == NATS_OK && options.report)
        status = natsOptions_SetReconnectedCB(nats_options.get(), on_reconnected, nullptr);
    // The instance serves its own clients while no node can be reached yet.
    if (status == NATS_OK)
        status =
            natsOptions_SetRetryOnFailedConnect(nats_options.get(), true, on_connected, nullptr);
    if (status != NATS_OK) {
        if (error)
            *error = QStringLiteral("NATS nats_options: ") + status_text(status);
        return false;
    }
    status = natsConnection_Connect(&connection, nats_options.get());
    if (status == NATS_OK && options.report)
        report(connection, "connected to");
    else if (status != NATS_NOT_YET_CONNECTED && status != NATS_OK) {
        if (error)
            *error = QStringLiteral("NATS: ") + status_text(status);
        return false;
    }
    return subscribe(RELAY_SUBJECTS, true, error) && subscribe(COUNTS_SUBJECT, false, error);
}

bool NatsLink::subscribe(const char* subject, bool relay, QString* error)
{
    auto subscription = std::make_unique<Subscription>();
    subscription->link = this;
    subscription->relay = relay;
    natsStatus status = natsConnection_Subscribe(&subscription->handle, connection, subject,
                                                 Subscription::on_message, subscription.get());
    if (status == NATS_OK)
        status = natsSubscription_SetOnCompleteCB(subscription->handle, Subscription::on_complete,
                                                  subscription.get());
    if (status != NATS_OK) {
        if (subscription->handle) {
            natsSubscription_Unsubscribe(subscription->handle);
            subscription->done.get_future().wait_for(std::chrono::seconds(5));
            natsSubscription_Destroy(subscription->handle);
        }
        if (error)
            *error = QStringLiteral("NATS subscription: ") + status_text(status);
        return false;
    }
    subscriptions.push_back(std::move(subscription));
    return true;
}

void NatsLink::publish_relay(int room, const QByteArray& frame)
{
    if (!connection)
        return;
    const QByteArray subject = QByteArray(ROOM_SUBJECT_PREFIX.data()) + QByteArray::number(room);
    // A publication that cannot be buffered is lost, like a frame to a
    // client that has gone.
    natsConnection_Publish(connection, subject.constData(), frame.constData(),
                           static_cast<int>(frame.size()));
}

void NatsLink::publish_counts(const QByteArray& payload)
{
    if (connection)
        natsConnection_Publish(connection, COUNTS_SUBJECT, payload.constData(),
                               static_cast<int>(payload.size()));
}

void NatsLink::deliver(const QList<Received>& messages, bool relay)
{
    for (const Received& message : messages) {
        if (!relay) {
            emit counts_received(message.data);
            continue;
        }
        bool ok = false;
        const int room = message.subject.mid(ROOM_SUBJECT_PREFIX.size()).toInt(&ok);
        if (message.subject.startsWith(ROOM_SUBJECT_PREFIX.data()) && ok && room >= 0 &&
            room < chat_protocol::room_names().size())
            emit relay_received(room, message.data);
    }
}
