/*
 * Both choosers share one routine that opens a dialog and returns without waiting; the answer is
 * called later, from the dialog's finished signal, with the first chosen path or with nothing on
 * cancel.
 */
#include "platform/QtFiles.h"

#include <QDir>
#include <QFileDialog>

namespace tessaroute {

void QtFiles::chooseFileToOpen(const std::string& filter, Answer answer) {
    choose(false, filter, std::move(answer));
}

void QtFiles::choosePathToSave(const std::string& filter, Answer answer) {
    choose(true, filter, std::move(answer));
}

void QtFiles::choose(bool save, const std::string& filter, Answer answer) {
    auto* dialog = new QFileDialog(dialogParent_, QString(), QString(), QString::fromStdString(filter));
    // Closing only schedules the deletion, so the finished handler can still ask the dialog for
    // its selection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening must not.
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

}  // namespace tessaroute
