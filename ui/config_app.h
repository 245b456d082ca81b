// The application: runs the configuration window modally and ends when it closes.
#pragma once

#include <QApplication>

#include "ui/message_presenter.h"

class CConfigApp {
public:
    CConfigApp(int& argc, char** argv);

    // Runs the window; the program ends when it returns.
    int InitInstance();

private:
    QApplication app_;
    QtMessagePresenter presenter_;
};
