#include <QApplication>

#include "tools/station-window/station_app.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerStationInformationRequest(argc, argv)) return *status;
    QApplication app(argc, argv);
    return RunStationWindow(QCoreApplication::arguments().mid(1));
}
