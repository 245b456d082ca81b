/*
 * Constructs the application only when no information request has ended the run.
 */
#include "ui/config_app.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = CConfigApp::AnswerInformationRequest(argc, argv)) return *status;
    CConfigApp app(argc, argv);
    return app.InitInstance();
}
