#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "server/HttpAdapter.h"
#include "server/MatrixSession.h"

namespace tessaroute::server {

// The API's routes over the matrices' sessions, and the panel's files. Reads answer from what the
// pages last read; a change answers once its operation has ended.
class ServerApi {
  public:
    struct Matrix {
        std::string id;
        std::string linkText;
        MatrixSession* session;
    };
    explicit ServerApi(std::vector<Matrix> matrices) : matrices_(std::move(matrices)) {}

    void handle(const HttpRequest& request, const HttpAdapter::Respond& respond);
    // An event as the WebSocket clients receive it.
    QByteArray eventJson(const std::string& matrix, const MatrixEvent& event) const;

  private:
    const Matrix* find(const QString& id) const;
    void handleMatrix(const Matrix& m, const QString& method, const QStringList& rest, const QByteArray& body,
                      const HttpAdapter::Respond& respond);
    void handleBackup(const Matrix& m, const QString& what, bool get, bool post, const QByteArray& body,
                      const QJsonObject& in, const HttpAdapter::Respond& respond);
    void run(const Matrix& m, const Operation& operation, const std::function<QByteArray()>& answer,
             const HttpAdapter::Respond& respond);
    QJsonObject matrixJson(const Matrix& m) const;
    QJsonObject routeJson(const Matrix& m, int output) const;
    static void serveFile(const QString& path, const HttpAdapter::Respond& respond);

    std::vector<Matrix> matrices_;
};

}  // namespace tessaroute::server
