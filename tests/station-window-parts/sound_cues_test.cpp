// The cues on a machine without a sound device (the offscreen platform, no audio server).
#include "tools/station-window/parts/sound_cues.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class SoundCuesTest : public QObject {
    Q_OBJECT

private slots:
    void cuesAreInTheResources();
    void mutedPlaysNothing();
    void withoutADeviceEveryVerdictIsQuiet();
};

void SoundCuesTest::cuesAreInTheResources() {
    // A cue missing from the program would be silence nobody notices on a quiet machine.
    for (const char* cue : {":/qv880/sounds/pass.wav", ":/qv880/sounds/fail.wav"}) {
        QFile file(QString::fromLatin1(cue));
        QVERIFY2(file.open(QIODevice::ReadOnly), cue);
        const QByteArray head = file.read(12);
        QVERIFY2(head.startsWith("RIFF") && head.endsWith("WAVE"), cue);
    }
}

void SoundCuesTest::mutedPlaysNothing() {
    SoundCues cues;
    QSignalSpy started(&cues, &SoundCues::cueStarted);
    cues.setMuted(true);
    QVERIFY(cues.muted());
    for (ModuleVerdict verdict : {ModuleVerdict::kPass, ModuleVerdict::kFail, ModuleVerdict::kSkip})
        cues.Play(verdict);
    QCOMPARE(started.count(), 0);
    cues.setMuted(false);
    cues.Play(ModuleVerdict::kFail);
    QCOMPARE(started.count(), 1);
}

void SoundCuesTest::withoutADeviceEveryVerdictIsQuiet() {
    SoundCues cues;
    QSignalSpy started(&cues, &SoundCues::cueStarted);
    // Many at once, as modules plugged together end together; an untouched module makes no sound.
    for (int k = 0; k < 20; ++k) {
        for (ModuleVerdict verdict :
             {ModuleVerdict::kPass, ModuleVerdict::kFail, ModuleVerdict::kSkip, ModuleVerdict::kUntouched}) {
            cues.Play(verdict);
        }
    }
    QCOMPARE(started.count(), 60);
    QCOMPARE(started[1][0].value<ModuleVerdict>(), ModuleVerdict::kFail);
}

QTEST_MAIN(SoundCuesTest)
#include "sound_cues_test.moc"
