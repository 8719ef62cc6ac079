// A small HTTP server on a loopback port for the update check: it answers
// every GET with the body it holds, or, while silent, reads the request and
// never answers. With a TLS configuration it serves HTTPS. Served by the
// main thread's event loop (the tests pump it).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace brs::test {

// A key and a self-signed certificate for 127.0.0.1, made by openssl in
// folder; nullopt when openssl cannot make them.
inline std::optional<QSslConfiguration> loopbackTlsConfiguration(const std::string& folder) {
    const QString key = QString::fromStdString(folder + "/key.pem");
    const QString certificate = QString::fromStdString(folder + "/certificate.pem");
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return std::nullopt;
    QFile keyFile(key), certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    return configuration;
}

class UpdateServer {
public:
    explicit UpdateServer(const std::optional<QSslConfiguration>& tls = std::nullopt) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            server_ = std::move(server);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        scheme_ = tls ? "https" : "http";
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            throw std::runtime_error("the update server could not listen");
        }
        // A TLS server has a connection to hand out once its handshake is done.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable,
                         [this] { accept(); });
        QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { accept(); });
    }

    QString url(const char* path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(QLatin1String(scheme_))
            .arg(server_->serverPort())
            .arg(path);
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
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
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

    std::unique_ptr<QTcpServer> server_;
    const char* scheme_ = "http";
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
