#include "platform/QtFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

namespace tessaroute {

void QtFiles::chooseFileToOpen(const std::string& filter, Answer answer) {
    choose(false, filter, std::move(answer));
}

void QtFiles::choosePathToSave(const std::string& filter, Answer answer) {
    choose(true, filter, std::move(answer));
}

void QtFiles::choose(bool save, const std::string& filter, Answer answer) {
    auto* dialog = new QFileDialog(dialogParent_, QString(), QString(), QString::fromStdString(filter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // "*.BIN" also lists "edid.bin", as on the platforms where names ignore case.
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answer(chosen.front().toStdString());
        else
            answer(std::nullopt);
    });
    dialog->open();
}

std::optional<Bytes> QtFiles::read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return Bytes(data.begin(), data.end());
}

bool QtFiles::write(const std::string& path, ByteView bytes) {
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
