#include "PadPageServer.h"

#include "PageConnections.h"

#include <QMetaObject>
#include <QThread>

PadPageServer::PadPageServer(quint16 port, const QHostAddress& address, const PageAccess& access, bool developer)
    : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("pad page"));
    connections_ = new PageConnections(access, developer);
    connections_->moveToThread(thread_.get());
    thread_->start();
    QString error;
    bool bound = false;
    // Binding is quick; waiting for it lets the caller say at once whether
    // the page is served.
    QMetaObject::invokeMethod(
        connections_, [&] { bound = connections_->listen(address, port, error); }, Qt::BlockingQueuedConnection);
    bound_ = bound;
    error_ = error;
}

PadPageServer::~PadPageServer()
{
    // The thread's work never blocks, so this returns as soon as the thread
    // has closed its sockets.
    QMetaObject::invokeMethod(
        connections_, [this] { connections_->close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete connections_; // its thread has ended; nothing of it is left running
}
