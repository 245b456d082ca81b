// The cues on a machine without a sound device (the offscreen platform, no audio server).
#include "tools/station-window/parts/sound_cues.h"

#include <QSignalSpy>
#include <QtTest>

class SoundCuesTest : public QObject {
    Q_OBJECT

private slots:
    void mutedPlaysNothing();
    void withoutADeviceEveryVerdictIsQuiet();
};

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
