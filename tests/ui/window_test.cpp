// The configuration window as the operator uses it: the real widgets on the offscreen platform,
// the real serial control on a pseudo-terminal played by the module simulator, and the settings
// file in a temporary working directory.
#include <sys/resource.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "protocol/unsigned_field.h"
#include "serial/ms_comm.h"
#include "serial/port_names.h"
#include "tests/support/outcome_spy.h"
#include "tests/support/sim_process.h"
#include "ui/about_dlg.h"
#include "ui/application_title.h"
#include "ui/config_dlg.h"
#include "ui/dialog_builder.h"
#include "ui/difference_mark.h"
#include "ui/message_presenter.h"
#include "ui/window_language.h"

namespace {

constexpr int kWaitMs = 5000;

// The icon resources by what they show. Spelled out here rather than taken from the code under
// test, so that a wrong number there fails.
constexpr int kIconCheckMark = 135;
constexpr int kIconDoubleChevron = 139;
constexpr int kIconOpenCharacter = 140;
constexpr int kIconClosedCharacter = 141;

struct Box {
    QString text;
    QString caption;
    BoxIcon icon;
};

// Takes the place of the real boxes: records each one and answers it at once. `whileShown` runs
// once, as if inside the next box's own event loop.
class RecordingPresenter : public MessagePresenter {
public:
    void Show(QWidget*, const QString& text, const QString& caption, BoxIcon icon) override {
        boxes.append({text, caption, icon});
        if (whileShown) std::exchange(whileShown, nullptr)();
    }
    QList<Box> boxes;
    std::function<void()> whileShown;
};

// Looks at the next modal window from inside its own event loop (bounded): `look` gets each modal
// widget until it returns true, having closed it.
class ModalLook {
public:
    explicit ModalLook(std::function<bool(QWidget*)> look) : look_(std::move(look)) {
        timer_.setInterval(10);
        waited_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if ((modal && look_(modal)) || waited_.elapsed() > kWaitMs) timer_.stop();
        });
        timer_.start();
    }

private:
    std::function<bool(QWidget*)> look_;
    QTimer timer_;
    QElapsedTimer waited_;
};

QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void templateLayout();
    void defaultsWithoutSettingsFile();
    void settingsFileLoaded();
    void writeAndReadBack();
    void writtenAddressesShowAsWritten();
    void failedSaveIsToldOnceTheExchangeHasEnded();
    void readBackThatDiffersIsMarked();
    void differenceMarkIsLegible();
    void writeRefused_data();
    void writeRefused();
    void writeWithoutBand_data();
    void writeWithoutBand();
    void unsignedPromptStopsTheExchange_data();
    void unsignedPromptStopsTheExchange();
    void controlsStayQuietWhileThePromptIsOpen();
    void portButtonClosesAndReopens();
    void lostDeviceShowsThePortClosed();
    void portThatCannotOpenShowsTheError();
    void comEntryWithoutDeviceSaysSo();
    void typingIntoThePortListDoesNotReopen();
    void bandLabel_data();
    void bandLabel();
    void typingSurvivesNotificationsAndBandChanges();
    void instructionsAndVersionMessages();
    void enterTakesTheFieldsAndCloses_data();
    void enterTakesTheFieldsAndCloses();
    void escapeAndCloseBoxClose();
    void realBoxesSpeakChinese();
    void aboutFromContextMenu();
    void languageFromContextMenu();

private:
    // Starts the simulator, writes the settings file (section "RFWrite" as given, section "Ports"
    // with COM1 on the simulator and the extra mappings given) and shows the window.
    void Open(const QByteArray& rfWrite = QByteArray(), const QByteArray& extraPorts = QByteArray(),
              const std::vector<std::string>& simulatorOptions = {});
    // Shows the window with no settings file at all.
    void OpenWithoutSettingsFile();
    QWidget* Control(int id) const { return window_->control(id); }
    QString Text(int id) const;
    // Every byte the simulator received ("rx") or sent ("tx") so far, as lowercase hex.
    QString Bytes(const char* direction) const { return QString::fromStdString(sim_->Bytes(direction)); }
    QComboBox* List(int id) const { return static_cast<QComboBox*>(Control(id)); }
    void Choose(int listId, int entry);
    void Click(int buttonId) { QTest::mouseClick(Control(buttonId), Qt::LeftButton); }

    QTemporaryDir configHome_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
    std::unique_ptr<SimProcess> sim_;
    QString link_;
    RecordingPresenter presenter_;
    std::unique_ptr<CConfigDlg> window_;
    std::unique_ptr<OutcomeSpy> ends_;  // of the window's exchanges

    // Waits (bounded) for an exchange to end with a read-back; the status line then reads "Copmlete".
    bool ReadBackEnded() {
        return ends_->WaitFor(ExchangeEnd::kReadBack, kWaitMs) &&
               Text(kIdcStatus) == QStringLiteral("Copmlete");
    }
};

void WindowTest::initTestCase() {
    // The operator's remembered language goes to a folder of the test's own.
    QVERIFY(configHome_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_.path()));
    // The program starts the window in Chinese unless asked otherwise; so do the tests.
    UseLanguage(*LanguageNamed(QStringLiteral("zh")));
}

void WindowTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    presenter_.boxes.clear();
    presenter_.whileShown = nullptr;
}

void WindowTest::cleanup() {
    ends_.reset();
    window_.reset();
    sim_.reset();
    QDir::setCurrent(previousDir_);
    dir_.reset();
}

void WindowTest::Open(const QByteArray& rfWrite, const QByteArray& extraPorts,
                      const std::vector<std::string>& simulatorOptions) {
    link_ = dir_->filePath(QStringLiteral("ttyQV880"));
    sim_ = std::make_unique<SimProcess>();
    // Logging every byte it receives and sends.
    std::vector<std::string> options = {"--log"};
    options.insert(options.end(), simulatorOptions.begin(), simulatorOptions.end());
    QVERIFY2(sim_->Start(link_.toStdString(), options), sim_->error().c_str());
    QVERIFY(WriteFile(QStringLiteral("IDCode.ini"),
                      rfWrite + "\n[Ports]\nCOM1=" + link_.toUtf8() + "\n" + extraPorts));
    window_ = std::make_unique<CConfigDlg>(presenter_);
    ends_ = std::make_unique<OutcomeSpy>(window_->outcomes());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowTest::OpenWithoutSettingsFile() {
    window_ = std::make_unique<CConfigDlg>(presenter_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

QString WindowTest::Text(int id) const {
    QWidget* w = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
    return QString();
}

// As the operator picks an entry: the selection changes and the list reports it.
void WindowTest::Choose(int listId, int entry) {
    QComboBox* list = List(listId);
    list->setCurrentIndex(entry);
    emit list->activated(entry);
}

void WindowTest::templateLayout() {
    Open();
    QCOMPARE(window_->windowTitle(), QStringLiteral("Quorvane"));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // Dialog units follow the font: the window is 452 x 293 of them.
    const DialogBaseUnits units = DialogBaseUnits::Of(window_->font());
    QCOMPARE(window_->size(), units.ToPixels(452, 293));
    const QPoint offCentre = window_->geometry().center() - window_->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "centred when first shown");
    QCOMPARE(Control(kIdcWrite)->geometry().center(), units.ToPixels(367, 69, 44, 26).center());
    QCOMPARE(Control(kIdcFrequency)->geometry(), units.ToPixels(140, 86, 56, 12));

    // The first focus, then the tab order through the visible, enabled tab stops.
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(QApplication::focusWidget(), Control(kIdcInstructions));
    const QList<int> order = {kIdcWrite,       kIdcPortList,          kIdcRead,
                              kIdcFrequency,   kIdcLocalId,           kIdcPower,
                              kIdcRfRate,      kIdcFrequencyReadBack, kIdcLocalIdReadBack,
                              kIdcPortButton,  kIdcUartFormat,        kIdcBand,
                              kIdcUartRate,    kIdcTargetAddress,     kIdcTargetAddressReadBack,
                              kIdcInstructions};
    for (int id : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QWidget* expected = Control(id);
        QVERIFY2(focus == expected || focus->parentWidget() == expected, qPrintable(QString::number(id)));
    }

    // Hidden, disabled and read-only controls as the template has them.
    QVERIFY(Control(kIdcVersion)->isHidden());
    QVERIFY(Control(kIdcSendText)->isHidden() && !Control(kIdcSendText)->isEnabled());
    QVERIFY(!List(kIdcBaudList)->isEnabled());
    QVERIFY(static_cast<QLineEdit*>(Control(kIdcFrequencyReadBack))->isReadOnly());
    QVERIFY(List(kIdcPortList)->isEditable());
    QVERIFY(!List(kIdcBand)->isEditable());
    QCOMPARE(List(kIdcPowerReadBack)->count(), 10);
    QCOMPARE(List(kIdcPowerReadBack)->itemText(8), QStringLiteral("error!"));
    QStringList flatFrames;
    for (const QGroupBox* group : window_->findChildren<QGroupBox*>()) {
        if (group->isFlat()) flatFrames << group->title();
    }
    flatFrames.sort();
    QCOMPARE(flatFrames, (QStringList{QString(), QStringLiteral("RF Setting"), QStringLiteral("Uart")}));
    QCOMPARE(Text(kIdcTitle), QStringLiteral("QV880-232设置软件 V1.1"));
    QCOMPARE(Control(kIdcTitle)->font().pointSize(), 15);
    QCOMPARE(window_->font().pointSize(), 9);
}

void WindowTest::defaultsWithoutSettingsFile() {
    // COM1 is then the machine's first serial port, if it has one: whether it opens is not the
    // point here.
    OpenWithoutSettingsFile();
    QCOMPARE(Text(kIdcFrequency), QStringLiteral("000"));
    QCOMPARE(Text(kIdcLocalId), QStringLiteral("0"));
    QCOMPARE(Text(kIdcTargetAddress), QStringLiteral("0"));
    QCOMPARE(Text(kIdcRfRate), QStringLiteral("0.5  kbps"));
    QCOMPARE(Text(kIdcPower), QStringLiteral("1  dBm"));
    QCOMPARE(Text(kIdcBand), QStringLiteral("315M"));
    QCOMPARE(Text(kIdcUartRate), QStringLiteral("1.2  kbps"));
    QCOMPARE(Text(kIdcUartFormat), QStringLiteral("8 N 1"));
    QCOMPARE(Text(kIdcBandLabel), QStringLiteral("Freq(290-340)"));

    QCOMPARE(Text(kIdcFrequencyReadBack), QStringLiteral("未读取"));
    QCOMPARE(Text(kIdcLocalIdReadBack), QStringLiteral("99999"));
    QCOMPARE(Text(kIdcTargetAddressReadBack), QStringLiteral("99999"));
    for (int id : {kIdcRfRateReadBack, kIdcPowerReadBack, kIdcBandReadBack, kIdcUartRateReadBack,
                   kIdcUartFormatReadBack}) {
        QCOMPARE(Text(id), QStringLiteral("standby"));
    }
    QCOMPARE(Text(kIdcStatus), QStringLiteral("standby"));
    QCOMPARE(Text(kIdcPortList), QStringLiteral("COM1"));
    QCOMPARE(Text(kIdcBaudList), QStringLiteral("9600"));
    QVERIFY(!QFile::exists(QStringLiteral("IDCode.ini")));  // starting writes nothing
}

void WindowTest::settingsFileLoaded() {
    Open(
        "[RFWrite]\r\nFrq=915.5\r\nRFID=7\r\nTragID=65535\r\nRFRate=3\r\nPower=12\r\nRFFreqSelect=2\r\n"
        "RFUartRate=7\r\nRFCOMMode=2\r\n");
    QCOMPARE(Text(kIdcFrequency), QStringLiteral("915.5"));
    QCOMPARE(Text(kIdcLocalId), QStringLiteral("7"));
    QCOMPARE(Text(kIdcTargetAddress), QStringLiteral("65535"));
    QCOMPARE(Text(kIdcRfRate), QStringLiteral("20   kbps"));
    QCOMPARE(List(kIdcPower)->currentIndex(), -1);  // the list has no entry 12
    QCOMPARE(Text(kIdcBand), QStringLiteral("915M"));
    QCOMPARE(Text(kIdcBandLabel), QStringLiteral("Freq(860-960)"));
    QCOMPARE(Text(kIdcUartRate), QStringLiteral("115.2 kbps"));
    QCOMPARE(Text(kIdcUartFormat), QStringLiteral("8 E 1"));
}

void WindowTest::writeAndReadBack() {
    Open();
    Choose(kIdcBand, 1);
    List(kIdcRfRate)->setCurrentIndex(2);
    List(kIdcPower)->setCurrentIndex(7);
    List(kIdcUartRate)->setCurrentIndex(3);
    List(kIdcUartFormat)->setCurrentIndex(0);
    static_cast<QLineEdit*>(Control(kIdcFrequency))->setText(QStringLiteral("434.0"));
    static_cast<QLineEdit*>(Control(kIdcLocalId))->setText(QStringLiteral("12345"));
    static_cast<QLineEdit*>(Control(kIdcTargetAddress))->setText(QStringLiteral("0"));

    Click(kIdcWrite);
    QCOMPARE(Text(kIdcStatus), QStringLiteral("wait..."));
    QCOMPARE(ControlIcon(Control(kIdcResultIcon)), kIconDoubleChevron);
    QVERIFY(ReadBackEnded());

    // On the line: the write frame, "OK", the read request and the module's answer. The simulator
    // logs a reply after writing it, so the end of its log may still be on its way.
    QTRY_COMPARE_WITH_TIMEOUT(Bytes("rx"), QStringLiteral("f8 04 08 00 28 30 39 00 00 03 01 02 a3 c8"),
                              kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Bytes("tx"), QStringLiteral("4f 4b c9 04 08 00 28 30 39 00 00 03 01 02 a3"),
                              kWaitMs);

    const QString ini = ReadFile(QStringLiteral("IDCode.ini"));
    for (const char* line : {"[RFWrite]", "Frq=434.0", "RFID=12345", "TragID=0", "RFRate=2", "Power=7",
                             "RFFreqSelect=1", "RFUartRate=3", "RFCOMMode=0"}) {
        QVERIFY2(ini.contains(QString::fromUtf8(line)), line);
    }

    QCOMPARE(Text(kIdcUartRateReadBack), QStringLiteral("9.6  kbps"));
    QCOMPARE(Text(kIdcPowerReadBack), QStringLiteral("20   dBm"));
    QCOMPARE(Text(kIdcBandReadBack), QStringLiteral("433M"));
    QCOMPARE(Text(kIdcRfRateReadBack), QStringLiteral("10   kbps"));
    QCOMPARE(Text(kIdcUartFormatReadBack), QStringLiteral("8 N 1"));
    QCOMPARE(Text(kIdcFrequencyReadBack), QStringLiteral("434.0"));
    QCOMPARE(Text(kIdcLocalIdReadBack), QStringLiteral("12345"));
    QCOMPARE(Text(kIdcTargetAddressReadBack), QStringLiteral("0"));
    QCOMPARE(ControlIcon(Control(kIdcResultIcon)), kIconCheckMark);
    QCOMPARE(Text(kIdcSendText), QStringLiteral("c8"));
    QCOMPARE(Text(kIdcReceiveLog), QStringLiteral("C9 04 08 00 28 30 39 00 00 03 01 02 A3 "));
    QVERIFY(presenter_.boxes.isEmpty());
}

// Once the module took a write, the address fields show the numbers written; the frequency is text
// and stays as typed.
void WindowTest::writtenAddressesShowAsWritten() {
    Open();
    Choose(kIdcBand, 1);
    static_cast<QLineEdit*>(Control(kIdcFrequency))->setText(QStringLiteral("434.0"));
    static_cast<QLineEdit*>(Control(kIdcLocalId))->setText(QStringLiteral("007"));
    static_cast<QLineEdit*>(Control(kIdcTargetAddress))->setText(QStringLiteral("00"));
    Click(kIdcWrite);
    QVERIFY(ReadBackEnded());
    QCOMPARE(Text(kIdcLocalId), QStringLiteral("7"));
    QCOMPARE(Text(kIdcTargetAddress), QStringLiteral("0"));
    QCOMPARE(Text(kIdcFrequency), QStringLiteral("434.0"));
    QCOMPARE(Text(kIdcLocalIdReadBack), QStringLiteral("7"));
}

// The disk refuses to let the settings file grow, as a full disk would; this binds root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
};

void WindowTest::failedSaveIsToldOnceTheExchangeHasEnded() {
    Open("[RFWrite]\r\nFrq=434.0\r\nRFFreqSelect=1\r\n");
    const QString before = ReadFile(QStringLiteral("IDCode.ini"));
    static_cast<QLineEdit*>(Control(kIdcLocalId))->setText(QStringLiteral("321"));
    QString statusWhenTold;
    presenter_.whileShown = [&] { statusWhenTold = Text(kIdcStatus); };
    {
        const FileSizeLimit full(static_cast<rlim_t>(QFileInfo(QStringLiteral("IDCode.ini")).size()));
        Click(kIdcWrite);
        // The exchange runs on as ever: "Success", the read request, the read-back.
        QVERIFY(ReadBackEnded());
    }
    QCOMPARE(Text(kIdcLocalIdReadBack), QStringLiteral("321"));
    QCOMPARE(ReadFile(QStringLiteral("IDCode.ini")), before);

    // Then one box says so, and why.
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(statusWhenTold, QStringLiteral("Copmlete"));
    QCOMPARE(presenter_.boxes[0].caption, ApplicationTitle());
    QCOMPARE(presenter_.boxes[0].icon, BoxIcon::kStop);
    QVERIFY2(
        presenter_.boxes[0].text.contains(QDir::current().absoluteFilePath(QStringLiteral("IDCode.ini"))) &&
            presenter_.boxes[0].text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
        qPrintable(presenter_.boxes[0].text));

    // The next write saves, and says nothing.
    ends_->clear();
    Click(kIdcWrite);
    QVERIFY(ReadBackEnded());
    QCOMPARE(presenter_.boxes.size(), 1);
    QVERIFY(ReadFile(QStringLiteral("IDCode.ini")).contains(QStringLiteral("RFID=321")));
}

// Read-back fields, and whether each carries the difference mark.
QStringList MarkedFields(const CConfigDlg& window) {
    const QList<QPair<int, QString>> fields = {
        {kIdcBandReadBack, "band"},          {kIdcFrequencyReadBack, "frequency"},
        {kIdcLocalIdReadBack, "local-id"},   {kIdcTargetAddressReadBack, "target"},
        {kIdcRfRateReadBack, "rf-rate"},     {kIdcPowerReadBack, "power"},
        {kIdcUartRateReadBack, "uart-rate"}, {kIdcUartFormatReadBack, "uart-format"}};
    const QColor mark = DifferenceColor(window.palette());
    QStringList marked;
    for (const auto& [id, name] : fields) {
        const QPalette& palette = window.control(id)->palette();
        if (palette.color(QPalette::Disabled, QPalette::Text) == mark &&
            palette.color(QPalette::Text) == mark)
            marked << name;
    }
    return marked;
}

void WindowTest::readBackThatDiffersIsMarked() {
    // The module keeps its power at code 3 ("5  dBm") whatever it is told.
    Open("[RFWrite]\r\nFrq=434.0\r\nRFFreqSelect=1\r\nPower=7\r\n", {}, {"--ignore", "power=3"});
    Click(kIdcWrite);
    QVERIFY(ReadBackEnded());
    QCOMPARE(Text(kIdcPowerReadBack), QStringLiteral("5  dBm"));
    QCOMPARE(MarkedFields(*window_), QStringList{"power"});

    // The next exchange takes the marks off, and a plain read compares nothing.
    ends_->clear();
    Click(kIdcRead);
    QCOMPARE(MarkedFields(*window_), QStringList{});
    QVERIFY(ReadBackEnded());
    QCOMPARE(MarkedFields(*window_), QStringList{});
}

// The mark's red keeps a contrast of at least 4.5 to 1 against the fields' backgrounds, in the
// standard light palette and in a dark one.
void WindowTest::differenceMarkIsLegible() {
    auto luminance = [](const QColor& c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    for (const QPalette& palette : {QApplication::style()->standardPalette(), dark}) {
        const QColor mark = DifferenceColor(palette);
        for (const QPalette::ColorRole background : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                const QColor behind = palette.color(group, background);
                QVERIFY2(contrast(mark, behind) >= 4.5, qPrintable(mark.name() + " on " + behind.name()));
            }
        }
    }
}

void WindowTest::writeRefused_data() {
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("localId");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("six characters in band 433M") << 1 << "434.00"
                                                 << "1"
                                                 << "1"
                                                 << "频率设置超出范围2!";
    QTest::newRow("no digits in band 315M") << 0 << "abc"
                                            << "1"
                                            << "1"
                                            << "频率设置超出范围1!";
    QTest::newRow("empty in band 915M") << 2 << ""
                                        << "1"
                                        << "1"
                                        << "频率设置超出范围3!";
    QTest::newRow("Chinese in band 433M") << 1 << "四"
                                          << "1"
                                          << "1"
                                          << "频率设置超出范围2!";
    QTest::newRow("letter after the digits in band 315M") << 0 << "300x"
                                                          << "1"
                                                          << "1"
                                                          << "频率格式错误,请填入一个数字!";
    QTest::newRow("comma after the digits") << 1 << "434,5"
                                            << "1"
                                            << "1"
                                            << "频率格式错误,请填入一个数字!";
    QTest::newRow("below band 915M") << 2 << "859.9"
                                     << "1"
                                     << "1"
                                     << "频率设置超出范围3!";
    QTest::newRow("local ID 65536") << 1 << "434"
                                    << "65536"
                                    << "65535"
                                    << "本机ID设置超出范围!      ";
    QTest::newRow("target 65536") << 1 << "434"
                                  << "65535"
                                  << "65536"
                                  << "目标ID设置超出范围!      ";
}

void WindowTest::writeRefused() {
    QFETCH(int, band);
    QFETCH(QString, frequency);
    QFETCH(QString, localId);
    QFETCH(QString, target);
    QFETCH(QString, message);
    Open();
    Choose(kIdcBand, band);
    static_cast<QLineEdit*>(Control(kIdcFrequency))->setText(frequency);
    static_cast<QLineEdit*>(Control(kIdcLocalId))->setText(localId);
    static_cast<QLineEdit*>(Control(kIdcTargetAddress))->setText(target);

    Click(kIdcWrite);
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(presenter_.boxes[0].text, message);
    QCOMPARE(presenter_.boxes[0].caption, QStringLiteral("出错了!"));
    QCOMPARE(presenter_.boxes[0].icon, BoxIcon::kNone);
    QCOMPARE(Text(kIdcStatus), QStringLiteral("standby"));

    // Nothing went out: a read now is the first thing the module hears.
    Click(kIdcRead);
    QVERIFY(ReadBackEnded());
    QTRY_COMPARE_WITH_TIMEOUT(Bytes("rx"), QStringLiteral("c8"), kWaitMs);
}

// A band index the settings file holds and the list lacks selects no band, so no range applies:
// a frequency with no number at all goes out (as 0), as it always did; a number with something
// after it still gets the format box.
void WindowTest::writeWithoutBand_data() {
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("letters") << "abc" << true;
    QTest::newRow("Chinese") << "四" << true;
    QTest::newRow("a number") << "434.5" << true;
    QTest::newRow("letter after the digits") << "43x" << false;
}

void WindowTest::writeWithoutBand() {
    QFETCH(QString, frequency);
    QFETCH(bool, sent);
    Open("[RFWrite]\r\nFrq=434.0\r\nRFFreqSelect=7\r\n");
    QCOMPARE(List(kIdcBand)->currentIndex(), -1);
    static_cast<QLineEdit*>(Control(kIdcFrequency))->setText(frequency);

    Click(kIdcWrite);
    if (sent) {
        QCOMPARE(presenter_.boxes.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(Bytes("rx").startsWith(QStringLiteral("f8 ")), kWaitMs);
        return;
    }
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(presenter_.boxes[0].text, QStringLiteral("频率格式错误,请填入一个数字!"));
    Click(kIdcRead);
    QVERIFY(ReadBackEnded());
    QTRY_COMPARE_WITH_TIMEOUT(Bytes("rx"), QStringLiteral("c8"), kWaitMs);
}

void WindowTest::unsignedPromptStopsTheExchange_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty local ID") << int(kIdcLocalId) << "";
    QTest::newRow("negative local ID") << int(kIdcLocalId) << "-5";
    QTest::newRow("plus zero target") << int(kIdcTargetAddress) << "+0";
    QTest::newRow("letters in target") << int(kIdcTargetAddress) << "12ab";
}

void WindowTest::unsignedPromptStopsTheExchange() {
    QFETCH(int, field);
    QFETCH(QString, text);
    Open();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Choose(kIdcBand, 1);
    // Fields after the failing one in exchange order keep their previous bound values.
    static_cast<QLineEdit*>(Control(kIdcFrequency))->setText(QStringLiteral("434.5"));
    static_cast<QLineEdit*>(Control(kIdcTargetAddress))->setText(QStringLiteral("77"));
    auto* bad = static_cast<QLineEdit*>(Control(field));
    bad->setText(text);

    Click(kIdcWrite);
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(presenter_.boxes[0].text, QString::fromUtf8(kUnsignedFieldPrompt));
    QCOMPARE(presenter_.boxes[0].caption, ApplicationTitle());
    QCOMPARE(presenter_.boxes[0].icon, BoxIcon::kExclamation);
    QCOMPARE(QApplication::focusWidget(), bad);
    QCOMPARE(bad->selectedText(), text);
    QCOMPARE(Text(kIdcStatus), QStringLiteral("standby"));

    const RFSettings bound = window_->CurrentSettings();
    QCOMPARE(bound.targetAddress, 0u);  // after local ID, and the target itself: not taken
    if (field == kIdcLocalId) {
        QCOMPARE(QString::fromStdString(bound.frequencyText), QStringLiteral("000"));
    } else {
        QCOMPARE(QString::fromStdString(bound.frequencyText), QStringLiteral("434.5"));
    }

    // Nothing went out: a read now is the first thing the module hears.
    Click(kIdcRead);
    QVERIFY(ReadBackEnded());
    QTRY_COMPARE_WITH_TIMEOUT(Bytes("rx"), QStringLiteral("c8"), kWaitMs);
}

void WindowTest::controlsStayQuietWhileThePromptIsOpen() {
    Open();
    static_cast<QLineEdit*>(Control(kIdcLocalId))->clear();
    // While the prompt is up, a notification of the serial control refreshes the window, and then
    // a button is clicked: the exchange is still running, so the click is not delivered.
    presenter_.whileShown = [this] {
        window_->Refresh();
        Click(kIdcInstructions);
    };
    Click(kIdcWrite);
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(presenter_.boxes[0].text, QString::fromUtf8(kUnsignedFieldPrompt));

    // Once the exchange is over, the same click is delivered.
    Click(kIdcInstructions);
    QCOMPARE(presenter_.boxes.size(), 2);
    QCOMPARE(presenter_.boxes[1].caption, QStringLiteral("说明!"));
}

void WindowTest::portButtonClosesAndReopens() {
    Open();
    // COM1 is the simulator: the port opened without a word.
    QVERIFY(presenter_.boxes.isEmpty());
    QVERIFY(window_->comm().GetPortOpen());
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), kIconOpenCharacter);
    QCOMPARE(Text(kIdcPortButton), QStringLiteral("CLOSE COM"));

    Click(kIdcPortButton);
    QVERIFY(!window_->comm().GetPortOpen());
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), kIconClosedCharacter);
    QCOMPARE(Text(kIdcPortButton), QStringLiteral("OPEN COM"));

    Click(kIdcPortButton);
    QVERIFY(window_->comm().GetPortOpen());
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), kIconOpenCharacter);
    QCOMPARE(Text(kIdcPortButton), QStringLiteral("CLOSE COM"));
    QVERIFY(Control(kIdcPortIndicator)->toolTip().contains(link_));

    Click(kIdcRead);
    QVERIFY(ReadBackEnded());
    QVERIFY(presenter_.boxes.isEmpty());

    // The list's entries say which device each COM entry stands for.
    List(kIdcPortList)->showPopup();
    QCOMPARE(List(kIdcPortList)->itemData(0, Qt::ToolTipRole).toString(), link_);
    // Entries without a pin stand for the USB serial adapters, in order, and then for nothing.
    const std::vector<std::string> adapters = UsbSerialAdapters();
    for (int entry = 1; entry < List(kIdcPortList)->count(); ++entry) {
        const QString tip = List(kIdcPortList)->itemData(entry, Qt::ToolTipRole).toString();
        if (static_cast<std::size_t>(entry) < adapters.size()) {
            QCOMPARE(tip, QString::fromStdString(adapters[entry]));
        } else {
            QVERIFY2(tip.startsWith(QStringLiteral("COM%1 names no device: ").arg(entry + 1)),
                     qPrintable(tip));
        }
    }
    List(kIdcPortList)->hidePopup();
}

void WindowTest::lostDeviceShowsThePortClosed() {
    // The module answers one frame and goes away, as an adapter pulled out.
    Open({}, {}, {"--hangup-after", "1"});
    Click(kIdcRead);
    QVERIFY(ReadBackEnded());
    QTRY_COMPARE_WITH_TIMEOUT(ControlIcon(Control(kIdcPortIndicator)), kIconClosedCharacter, kWaitMs);
    QCOMPARE(Text(kIdcPortButton), QStringLiteral("OPEN COM"));
    QVERIFY(!window_->comm().GetPortOpen());
    QVERIFY(presenter_.boxes.isEmpty());  // nothing is shown from inside the notification
}

void WindowTest::comEntryWithoutDeviceSaysSo() {
    if (UsbSerialAdapters().size() >= 10) QSKIP("this machine has a USB serial adapter for every entry");
    Open();
    Choose(kIdcPortList, 9);
    QCOMPARE(presenter_.boxes.size(), 1);
    const QString text = presenter_.boxes[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("COM10 names no device: ")) && text.endsWith("; see qv880 ports"),
             qPrintable(text));
    QCOMPARE(presenter_.boxes[0].icon, BoxIcon::kStop);
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), kIconClosedCharacter);
    QCOMPARE(Control(kIdcPortIndicator)->toolTip(), text);
}

void WindowTest::portThatCannotOpenShowsTheError() {
    Open({}, "COM2=/nonexistent/ttyQV880\n");
    Choose(kIdcPortList, 1);
    QCOMPARE(presenter_.boxes.size(), 1);
    QVERIFY(!presenter_.boxes[0].text.isEmpty());
    QCOMPARE(presenter_.boxes[0].caption, ApplicationTitle());
    QCOMPARE(presenter_.boxes[0].icon, BoxIcon::kStop);
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), kIconClosedCharacter);
    QCOMPARE(Text(kIdcPortButton), QStringLiteral("OPEN COM"));

    // A read on the closed port: the control's error, and no reply is waited for.
    Click(kIdcRead);
    QCOMPARE(presenter_.boxes.size(), 2);
    QCOMPARE(presenter_.boxes[1].icon, BoxIcon::kStop);

    // Back to COM1, the simulator.
    Choose(kIdcPortList, 0);
    QCOMPARE(presenter_.boxes.size(), 2);
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), kIconOpenCharacter);
}

void WindowTest::typingIntoThePortListDoesNotReopen() {
    Open({}, "COM3=/nonexistent/ttyQV880\n");
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QComboBox* ports = List(kIdcPortList);
    ports->setFocus();
    ports->lineEdit()->selectAll();
    QTest::keyClicks(ports->lineEdit(), QStringLiteral("COM3"));
    Control(kIdcFrequency)->setFocus();  // leaving the box
    QCOMPARE(ports->currentText(), QStringLiteral("COM3"));
    QVERIFY(presenter_.boxes.isEmpty());
    QVERIFY(window_->comm().GetPortOpen());
    QCOMPARE(window_->comm().GetCommPort(), 1);
}

void WindowTest::bandLabel_data() {
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("label");
    QTest::newRow("315M") << 0 << "Freq(290-340)";
    QTest::newRow("433M") << 1 << "Freq(430-510)";
    QTest::newRow("915M") << 2 << "Freq(860-960)";
}

void WindowTest::bandLabel() {
    QFETCH(int, band);
    QFETCH(QString, label);
    Open("[RFWrite]\nRFFreqSelect=1\n");
    QCOMPARE(Text(kIdcBandLabel), QStringLiteral("Freq(430-510)"));
    Choose(kIdcBand, band);
    QCOMPARE(Text(kIdcBandLabel), label);
}

void WindowTest::typingSurvivesNotificationsAndBandChanges() {
    Open();
    auto* frequency = static_cast<QLineEdit*>(Control(kIdcFrequency));
    auto* localId = static_cast<QLineEdit*>(Control(kIdcLocalId));
    frequency->selectAll();
    QTest::keyClicks(frequency, QStringLiteral("915.0"));
    localId->selectAll();
    QTest::keyClicks(localId, QStringLiteral("3x2-1"));  // a digits-only field takes no other keys
    QCOMPARE(localId->text(), QStringLiteral("321"));

    Choose(kIdcBand, 2);
    QCOMPARE(Text(kIdcBandLabel), QStringLiteral("Freq(860-960)"));
    QCOMPARE(frequency->text(), QStringLiteral("915.0"));

    // A read brings notifications from the serial control, each followed by a refresh.
    Click(kIdcRead);
    QVERIFY(ReadBackEnded());
    QCOMPARE(Text(kIdcLocalIdReadBack), QStringLiteral("12345"));
    QCOMPARE(frequency->text(), QStringLiteral("915.0"));
    QCOMPARE(localId->text(), QStringLiteral("321"));
}

void WindowTest::instructionsAndVersionMessages() {
    Open();
    Click(kIdcInstructions);
    static_cast<QPushButton*>(Control(kIdcVersion))->click();  // hidden: nothing else shows it
    QCOMPARE(presenter_.boxes.size(), 2);
    QCOMPARE(presenter_.boxes[0].caption, QStringLiteral("说明!"));
    QCOMPARE(presenter_.boxes[0].text,
             QStringLiteral(
                 "说明:1 串口状态显示绿色图型<开>,表示串口工作.\n\n     2 每次设置成功后,RF参数会自动保存."
                 "\n\n     3 每次正确写入后,软件会自动读取一次参数并显示.\n\n     4 ID未读取时显示99999."
                 "\n\n"));
    QCOMPARE(presenter_.boxes[0].icon, BoxIcon::kNone);
    QCOMPARE(presenter_.boxes[1].caption, QStringLiteral("关于!"));
    QVERIFY(presenter_.boxes[1].text.startsWith(QStringLiteral("\n版本:V1.2\n\n时间:2012-09-28\n\n")));
    QVERIFY(presenter_.boxes[1].text.endsWith(QStringLiteral("\n\n更改:添加57.6K 115.2K参数设置")));
}

void WindowTest::enterTakesTheFieldsAndCloses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void WindowTest::enterTakesTheFieldsAndCloses() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Open();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* localId = static_cast<QLineEdit*>(Control(kIdcLocalId));
    const auto press = [&] { QTest::keyClick(localId, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };

    // Enter on a field runs the exchange: a field that does not parse keeps the window open.
    localId->setFocus();
    localId->clear();
    press();
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(presenter_.boxes[0].text, QString::fromUtf8(kUnsignedFieldPrompt));
    QVERIFY(window_->isVisible());

    localId->setText(QStringLiteral("5"));
    press();
    QVERIFY(!window_->isVisible());
    QCOMPARE(window_->result(), int(QDialog::Accepted));
    QCOMPARE(window_->CurrentSettings().localId, 5u);
}

void WindowTest::escapeAndCloseBoxClose() {
    Open();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
    QCOMPARE(window_->result(), int(QDialog::Rejected));
    QVERIFY(presenter_.boxes.isEmpty());

    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
}

// The real boxes: the icon asked for, the caption, and the button in the window's language.
void WindowTest::realBoxesSpeakChinese() {
    QtMessagePresenter real;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    const ModalLook look([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        icon = box->icon();
        caption = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    real.Show(nullptr, QStringLiteral("校验错误!"), QStringLiteral("读取出错!"), BoxIcon::kStop);
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(caption, QStringLiteral("读取出错!"));
}

void WindowTest::aboutFromContextMenu() {
    Open();
    const QPoint inside(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, window_->mapToGlobal(inside));
    QApplication::sendEvent(window_.get(), &event);
    QMenu* menu = window_->systemMenu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kWaitMs);

    QAction* about = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data().toUInt() == kIdmAboutBox) about = action;
    }
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("关于 ..."));
    QVERIFY(Control(kIdcTitle)->toolTip().contains(about->text()));  // nothing else points to it

    // The About box runs modally; look at it from inside its own event loop, then close it.
    QString caption;
    QStringList texts;
    const ModalLook look([&](QWidget* modal) {
        auto* box = qobject_cast<CAboutDlg*>(modal);
        if (!box) return false;
        caption = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
        QTest::mouseClick(FindControl(box, 1), Qt::LeftButton);
        return true;
    });
    menu->hide();
    about->trigger();

    QCOMPARE(caption, QStringLiteral("关于"));
    QVERIFY(texts.contains(QStringLiteral("QV890-232设置软件")));
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == window_.get());
}

// The context menu's language items switch every text at once, both ways, and the choice is kept for
// the next start.
void WindowTest::languageFromContextMenu() {
    Open();
    auto languageItem = [this](const QString& name) -> QAction* {
        for (QAction* action : window_->systemMenu()->actions()) {
            if (action->text() == name) return action;
        }
        return nullptr;
    };
    QAction* english = languageItem(QStringLiteral("English"));
    QAction* chinese = languageItem(QStringLiteral("中文"));
    QVERIFY(english && chinese);
    QVERIFY(chinese->isChecked());

    struct Shown {
        int id;
        const char* chinese;
        const char* english;
    };
    const Shown shown[] = {
        {kIdcWrite, "Wtite", "Write"},
        {kIdcInstructions, "说明", "Help"},
        {kIdcTitle, "QV880-232设置软件 V1.1", "QV880-232 Configuration V1.1"},
        {kIdcBandLabel, "Freq(290-340)", "Freq (290-340 MHz)"},
        {kIdcFrequencyReadBack, "未读取", "not read"},
    };
    // The port-state sign is a character: 开 in Chinese, ON in English.
    auto sign = [this] { return static_cast<QLabel*>(Control(kIdcPortIndicator))->pixmap().toImage(); };
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), int(kIconPortOpen));
    const QImage chineseSign = sign();

    // The new language reaches the window as a posted event.
    english->trigger();
    for (const Shown& s : shown) QTRY_COMPARE_WITH_TIMEOUT(Text(s.id), QString::fromUtf8(s.english), kWaitMs);
    QVERIFY(Control(kIdcTitle)->toolTip().contains(QStringLiteral("About...")));
    QCOMPARE(ControlIcon(Control(kIdcPortIndicator)), int(kIconPortOpen));
    QVERIFY(sign() != chineseSign);
    // The digit prompt speaks the language too.
    static_cast<QLineEdit*>(Control(kIdcLocalId))->setText(QStringLiteral("-5"));
    Click(kIdcWrite);
    QCOMPARE(presenter_.boxes.size(), 1);
    QCOMPARE(presenter_.boxes[0].text, QStringLiteral("“Please enter a whole number, 0 or more.”"));
    static_cast<QLineEdit*>(Control(kIdcLocalId))->setText(QStringLiteral("5"));
    QCOMPARE(QSettings(QStringLiteral("qv880"), QStringLiteral("qv880-config")).value("language").toString(),
             QStringLiteral("en"));
    // A text the program sets while the window runs is shown in the language in use.
    window_->SetStatusText("Copmlete");
    QCOMPARE(Text(kIdcStatus), QStringLiteral("Complete"));

    chinese->trigger();
    for (const Shown& s : shown) QTRY_COMPARE_WITH_TIMEOUT(Text(s.id), QString::fromUtf8(s.chinese), kWaitMs);
    QCOMPARE(sign(), chineseSign);
    QCOMPARE(Text(kIdcStatus), QStringLiteral("Copmlete"));
    QCOMPARE(*RememberedLanguage(QString::fromLatin1(kConfigProgramName)),
             *LanguageNamed(QStringLiteral("zh")));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
