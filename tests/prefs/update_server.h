// A small HTTP server on a loopback port for the update check: it answers
// every GET with the body it holds, or, while silent, reads the request and
// never answers. Served by the main thread's event loop (the tests pump it).
#pragma once

#include <QtCore/QByteArray>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <stdexcept>

namespace brs::test {

class UpdateServer {
public:
    UpdateServer() {
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("the update server could not listen");
        }
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }

    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // The body of the next answers; with announceLength false the answer
    // has no Content-Length and ends when the connection closes.
    void serve(QByteArray body, bool announceLength = true) {
        body_ = std::move(body);
        announceLength_ = announceLength;
        silent_ = false;
    }
    void beSilent() { silent_ = true; }
    int requests() const { return requests_; }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_ += socket->readAll();
                if (!request_.contains("\r\n\r\n")) return;
                request_.clear();
                ++requests_;
                if (silent_) return;  // holds the connection open, answers nothing
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n";
                if (announceLength_)
                    head += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
                socket->write(head + "Connection: close\r\n\r\n" + body_);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    QByteArray body_;
    QByteArray request_;
    bool announceLength_ = true;
    bool silent_ = false;
    int requests_ = 0;
};

// A property-list dictionary with one "version" entry of the given XML.
inline QByteArray updateDescription(const char* versionXml) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") +
           versionXml + "</dict></plist>\n";
}

}  // namespace brs::test
