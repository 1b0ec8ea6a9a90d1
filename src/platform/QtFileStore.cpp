#include "platform/QtFileStore.h"

#include <QFile>
#include <QSaveFile>

namespace tessaroute {

void QtFileStore::chooseFileToOpen(const std::string&, Answer answer) {
    answer(std::nullopt);
}

void QtFileStore::choosePathToSave(const std::string&, Answer answer) {
    answer(std::nullopt);
}

std::optional<Bytes> QtFileStore::read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return Bytes(data.begin(), data.end());
}

bool QtFileStore::write(const std::string& path, ByteView bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace tessaroute
