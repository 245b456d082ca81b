#include "tools/station-window/parts/sound_cues.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

QSoundEffect* CueOf(const char* resource, QObject* parent) {
    auto* effect = new QSoundEffect(parent);
    effect->setSource(QUrl(QString::fromLatin1(resource)));
    effect->setVolume(0.8f);
    return effect;
}

}  // namespace

SoundCues::SoundCues(QObject* parent)
    : QObject(parent),
      pass_(CueOf("qrc:/qv880/sounds/pass.wav", this)),
      fail_(CueOf("qrc:/qv880/sounds/fail.wav", this)) {}

void SoundCues::Play(ModuleVerdict verdict) {
    if (muted_) return;
    QSoundEffect* cue = nullptr;
    switch (verdict) {
        case ModuleVerdict::kPass:
        case ModuleVerdict::kSkip:
            cue = pass_;
            break;
        case ModuleVerdict::kFail:
            cue = fail_;
            break;
        case ModuleVerdict::kUntouched:
            return;  // no line, no sound: nothing was done to it
    }
    // Modules ending together make one cue, started again, not a chord of them.
    cue->play();
    emit cueStarted(verdict);
}

void SoundCues::setMuted(bool muted) {
    muted_ = muted;
    if (muted) {
        pass_->stop();
        fail_->stop();
    }
}
