#include "ui/application_title.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ApplicationTitle() {
    // completeBaseName drops only the last suffix, as "name.exe" loses only ".exe".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
