#include <QApplication>

#include "tools/station-window/station_app.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerStationInformationRequest(argc, argv)) return *status;
    // Qt on X11 takes --name for itself: read it before Qt starts.
    const std::optional<QString> name = StationNameArgument(argc, argv);
    QApplication app(argc, argv);
    return RunStationWindow(QCoreApplication::arguments().mid(1), name);
}
