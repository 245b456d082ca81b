// The application: runs the configuration window modally and ends when it closes.
#pragma once

#include <QApplication>
#include <QLocale>
#include <optional>

#include "ui/message_presenter.h"

class CConfigApp {
public:
    // --help and --version: prints the answer and returns the exit status, before Qt looks for a
    // display, so they work without one; nullopt when neither is asked for.
    static std::optional<int> AnswerInformationRequest(int argc, char** argv);

    CConfigApp(int& argc, char** argv);

    // Runs the window; the program ends when it returns.
    int InitInstance();

private:
    // The window's language: --language, else the one remembered for this user, else Chinese.
    static QLocale ChosenLanguage();

    QApplication app_;
    QtMessagePresenter presenter_;
};
