// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A chat cluster on loopback for the tests and the benchmark: NATS nodes
// joined by routes (nats-server) and chat server instances (the real
// program with --nats naming every node), each on a port found free. Every
// process is killed when this object goes, whatever happened.
class LocalChatCluster {
  public:
    struct Options {
        QString server_program; // kestrun-chat-server
        QString cert_file;
        QString key_file;
        int nodes = 3;
        int instances = 2;
        QStringList server_arguments; // added to each instance's command line
        // Every instance on the first one's port, with --reuse-port.
        bool shared_port = false;
    };

    explicit LocalChatCluster(Options options);
    ~LocalChatCluster();
    LocalChatCluster(const LocalChatCluster&) = delete;
    LocalChatCluster& operator=(const LocalChatCluster&) = delete;

    // Starts the nodes, then the instances, and waits until every instance
    // listens and has reached a node; false (with why) otherwise.
    bool start(QString* error);

    quint16 instance_port(int instance) const;
    qint64 instance_pid(int instance) const;
    qint64 node_pid(int node) const;
    QString nats_urls() const;
    // The node an instance last said it is connected to, or -1.
    int node_of(int instance) const;
    // What the instance printed so far.
    QString instance_output(int instance) const;

    // SIGKILL: nothing is said to anyone, as when a machine is lost.
    void kill_node(int node);
    void kill_instance(int instance);

  private:
    struct Node {
        std::unique_ptr<QProcess> process;
        quint16 client_port = 0;
        quint16 route_port = 0;
    };
    struct Instance {
        std::unique_ptr<QProcess> process;
        quint16 port = 0;
        QString output;
    };

    bool start_node(int index, QString* error);
    bool start_instance(int index, QString* error);

    Options options_;
    std::vector<Node> nodes_;
    std::vector<Instance> instances_;
};
