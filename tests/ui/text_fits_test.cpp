// Nothing the windows show is cut off, in either language: the real windows offscreen, every
// visible label, button and frame measured with its own font against the room it has. Each
// window's picture is kept beside the test for a look.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <climits>

#include "tools/station-window/port_tile.h"
#include "tools/station-window/setup_panel.h"
#include "tools/station-window/station_banner.h"
#include "tools/station-window/station_window.h"
#include "tools/station-window/tile_grid.h"
#include "ui/about_dlg.h"
#include "ui/config_dlg.h"
#include "ui/dialog_builder.h"
#include "ui/message_presenter.h"
#include "ui/window_language.h"

namespace {

class SilentPresenter : public MessagePresenter {
public:
    void Show(QWidget*, const QString&, const QString&, BoxIcon) override {}
};

// The room a text needs within `width` (wrapped when the widget wraps): its lines' advance across,
// and down to the lowest ink of its last line (the font's leading below that shows nothing).
QSize Needed(const QFontMetrics& metrics, const QString& text, int width, bool wraps) {
    const int flags = Qt::TextExpandTabs | (wraps ? Qt::TextWordWrap : 0);
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, wraps ? width : INT_MAX / 2, INT_MAX / 2), flags, text);
    const int lines =
        wraps ? qRound(double(bounds.height()) / metrics.lineSpacing()) : int(text.count('\n')) + 1;
    const int inkBelowBaseline = std::max(0, metrics.tightBoundingRect(text).bottom() + 1);
    return {bounds.width(), (lines - 1) * metrics.lineSpacing() + metrics.ascent() + inkBelowBaseline};
}

// Every text of `window` that does not fit its widget, described for the failure message.
QStringList CutOff(const QWidget& window) {
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        QString text;
        QRect room = widget->contentsRect();
        bool wraps = false;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->pixmap().isNull()) continue;
            text = label->text();
            wraps = label->wordWrap();
            const int margin = label->margin();
            room.adjust(margin, margin, -margin, -margin);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = button->text();
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2;
            room.adjust(margin, 0, -margin, 0);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
        } else {
            continue;
        }
        if (text.isEmpty()) continue;
        const QSize needed = Needed(widget->fontMetrics(), text, room.width(), wraps);
        // A group box's title sits in its top edge; only its width counts.
        const bool fitsHeight = qobject_cast<QGroupBox*>(widget) || needed.height() <= room.height();
        if (needed.width() > room.width() || !fitsHeight) {
            cut << QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                       .arg(text)
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(room.width())
                       .arg(room.height());
        }
    }
    return cut;
}

void Save(QWidget& window, const QString& name) {
    QDir().mkpath(QStringLiteral(QV880_ARTEFACT_DIR));
    window.grab().save(QStringLiteral(QV880_ARTEFACT_DIR "/%1.png").arg(name));
}

}  // namespace

class TextFitsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void configWindow_data();
    void configWindow();
    void aboutBox_data();
    void aboutBox();
    void stationWindow_data();
    void stationWindow();

private:
    QTemporaryDir configHome_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
};

void TextFitsTest::initTestCase() {
    QVERIFY(configHome_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_.path()));
}

void TextFitsTest::init() {
    // A settings file of the test's own, whose COM1 is nothing: the window opens no real port.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    QFile settings(QStringLiteral("IDCode.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Ports]\nCOM1=" + QFile::encodeName(dir_->filePath(QStringLiteral("none"))) + "\n");
}

void TextFitsTest::cleanup() {
    QDir::setCurrent(previousDir_);
    dir_.reset();
}

void TextFitsTest::configWindow_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << QStringLiteral("zh");
    QTest::newRow("en") << QStringLiteral("en");
}

void TextFitsTest::configWindow() {
    QFETCH(QString, language);
    UseLanguage(*LanguageNamed(language));
    SilentPresenter presenter;
    CConfigDlg window(presenter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Save(window, QStringLiteral("config-") + language);
    QStringList cut = CutOff(window);

    // The texts the program puts in while it runs: every status and both port button texts.
    for (const char* status : {"wait...", "Success", "Copmlete", "Fail", "standby"}) {
        window.SetStatusText(status);
        cut += CutOff(window);
    }
    for (const char* button : {"OPEN COM", "CLOSE COM"}) {
        window.SetPortButtonText(button);
        cut += CutOff(window);
    }
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

void TextFitsTest::aboutBox_data() { configWindow_data(); }

void TextFitsTest::aboutBox() {
    QFETCH(QString, language);
    UseLanguage(*LanguageNamed(language));
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    Save(about, QStringLiteral("about-") + language);
    const QStringList cut = CutOff(about);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

void TextFitsTest::stationWindow_data() { configWindow_data(); }

// The station window at an ordinary size, each page in turn, with every banner condition raised
// and a refusal beside every field of the set-up that has one.
void TextFitsTest::stationWindow() {
    QFETCH(QString, language);
    UseLanguage(*LanguageNamed(language));
    StationWindow window;
    window.resize(1280, 800);
    SetupInput bad;
    bad.frequency = QStringLiteral("433,5");
    bad.target = QStringLiteral("65536");
    bad.idRange = QStringLiteral("9-1");
    bad.watch = QStringList{QStringLiteral("ttyUSB*")};
    window.setup().SetInput(bad);
    window.setup().Check();
    window.setup().LoadProfile(dir_->filePath(QStringLiteral("missing.ini")));
    using Condition = StationBanner::Condition;
    StationBanner& banner = window.banner();
    banner.Raise(Condition::kDatabaseTrouble, QStringLiteral("could not connect to server"));
    banner.Raise(Condition::kRangeUsedUp, QStringLiteral("1000-1999"));
    banner.Raise(Condition::kPortProblem, QStringLiteral("permission denied"),
                 QStringLiteral("/dev/ttyUSB3"));
    ModuleEnd end;
    end.verdict = ModuleVerdict::kFail;
    end.result = JobResult::kNoReply;
    end.id = 1042;
    for (int i = 0; i < 16; ++i) {
        end.path = QStringLiteral("/dev/ttyUSB%1").arg(i);
        window.tiles().TileOf(end.path).Finished(end);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* pages = window.findChild<QTabWidget*>();
    QStringList cut;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        Save(window, QStringLiteral("station-%1-%2").arg(language).arg(page));
        cut += CutOff(window);
    }
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

QTEST_MAIN(TextFitsTest)
#include "text_fits_test.moc"
