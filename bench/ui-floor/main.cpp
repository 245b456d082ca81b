// The floor for the window benchmark: the least a Qt Widgets program does to show one dialog.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("QV880 floor"));
    dialog.setFixedSize(678, 440);
    dialog.exec();
    return 0;
}
