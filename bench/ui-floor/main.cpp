// The floors for the window benchmark: the least a Qt Widgets program does to show one dialog,
// and the same dialog with one line of Chinese text (the fonts any such window must load).
#include <QApplication>
#include <QDialog>
#ifdef FLOOR_WITH_TEXT
#include <QLabel>
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("QV880 floor"));
    dialog.setFixedSize(678, 440);
#ifdef FLOOR_WITH_TEXT
    QLabel label(QStringLiteral("QV880-232设置软件 V1.1"), &dialog);
    label.move(10, 10);
#endif
    dialog.exec();
    return 0;
}
