// A short sound as each module ends, so an operator hears a failure without looking: a chime for a
// module that is good (passed, or skipped as configured already), a buzz for one that failed.
// Without a sound device (a server, a test) it plays nothing and says nothing.
#pragma once

#include <QObject>

#include "production/station_events.h"

class QSoundEffect;

class SoundCues : public QObject {
    Q_OBJECT

public:
    explicit SoundCues(QObject* parent = nullptr);

    void Play(ModuleVerdict verdict);
    void setMuted(bool muted);
    bool muted() const { return muted_; }

signals:
    // A cue was started (whether a device sounds it or not); never while muted.
    void cueStarted(ModuleVerdict verdict);

private:
    QSoundEffect* pass_ = nullptr;
    QSoundEffect* fail_ = nullptr;
    bool muted_ = false;
};
