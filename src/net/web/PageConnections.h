#pragma once

#include "PageAccess.h"
#include "PageAnswer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The pad page's HTTP connections, on the page server's thread: reads each
// request head, answers it, and closes what is slow, idle or too many. Never
// blocks; close() drops every connection at once.
class PageConnections : public QObject
{
    Q_OBJECT

public:
    PageConnections(const PageAccess& access, bool developer);
    ~PageConnections() override;

    // On the page server's thread. False with the reason when the port
    // cannot be had.
    bool listen(const QHostAddress& address, quint16 port, QString& error);
    void close();

private:
    struct Connection
    {
        QHostAddress peer;
        QByteArray received;
        qint64 since = 0;       // when the current request began, or the connection went idle
        bool inRequest = false; // part of a request has come
        bool closing = false;   // the last answer is on its way out
        int answered = 0;
    };

    void accept();
    void makeRoomFor(const QHostAddress& peer);
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const PageAnswer& answer, bool headOnly);
    void drop(QTcpSocket* socket);
    void sweep();

    PageAccess access_;
    PageFiles files_;
    bool developer_;
    QTcpServer* server_ = nullptr;
    QTimer* sweeper_ = nullptr;
    QElapsedTimer clock_;
    QHash<QTcpSocket*, Connection> connections_;
};
