/*
 * Turns the engine's enums and a module's end into words for the window. The functions keep no
 * state and look the language up on each call, so a caller has to ask again after a change of
 * language. FailureText() gives the one-line reason, and FailureDetails() builds on it by adding
 * the messages below.
 */
#include "tools/station-window/station_texts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "job/job_outcome.h"
#include "ui/window_language.h"

namespace {

// The context the texts are filed under in the catalogue.
class StationTexts {
    // Gives this plain class a tr() without making it a QObject, which the free functions below
    // borrow. Renaming the class changes the context and loses the translations filed under it.
    Q_DECLARE_TR_FUNCTIONS(StationTexts)
};

}  // namespace

QString StepText(ModuleStep step) {
    switch (step) {
        case ModuleStep::kOpening:
            return StationTexts::tr("Opening the port");
        case ModuleStep::kReading:
            return StationTexts::tr("Reading");
        case ModuleStep::kWaitingForId:
            return StationTexts::tr("Waiting for an ID");
        case ModuleStep::kWriting:
            return StationTexts::tr("Writing");
        case ModuleStep::kVerifying:
            return StationTexts::tr("Verifying");
        case ModuleStep::kCommitting:
            return StationTexts::tr("Recording");
    }
    return {};
}

// Works from the enumerator's number: 0 gives 1/7 and 5 gives 6/7. Reordering or adding steps in
// ModuleStep therefore moves the fractions, and the divisor has to be changed with them.
double StepFraction(ModuleStep step) {
    // The steps in their order, each a sixth of the way; the last ends at the result.
    return (static_cast<int>(step) + 1) / 7.0;
}

QString VerdictWord(ModuleVerdict verdict) {
    switch (verdict) {
        case ModuleVerdict::kPass:
            return StationTexts::tr("PASS");
        case ModuleVerdict::kFail:
            return StationTexts::tr("FAIL");
        case ModuleVerdict::kSkip:
            return StationTexts::tr("SKIP");
        // An untouched module gets no word, just the empty string.
        case ModuleVerdict::kUntouched:
            break;
    }
    return {};
}

QString FieldLabel(Field field) {
    switch (field) {
        case Field::kBand:
            return StationTexts::tr("Band");
        case Field::kFrequency:
            return StationTexts::tr("Frequency");
        case Field::kLocalId:
            return StationTexts::tr("Local ID");
        case Field::kTarget:
            return StationTexts::tr("Target address");
        case Field::kRfRate:
            return StationTexts::tr("RF rate");
        case Field::kPower:
            return StationTexts::tr("Power");
        case Field::kUartRate:
            return StationTexts::tr("UART rate");
        case Field::kUartFormat:
            return StationTexts::tr("UART format");
    }
    return {};
}

// A database failure is looked at first and hides the job's own result: the exchange may have gone
// well and the module still not be recorded.
QString FailureText(const ModuleEnd& end) {
    switch (end.databaseFailedAt) {
        case DatabaseStep::kAskingForId:
            return StationTexts::tr("Not configured: the database failed");
        case DatabaseStep::kCommitting:
            return StationTexts::tr("Not recorded: the database failed");
        case DatabaseStep::kNone:
            break;
    }
    // The job's end in the words of its one table, in the window's language.
    const JobOutcome& outcome = OutcomeOf(end.result);
    const bool chinese = LanguageName(LanguageInUse()) == QLatin1String("zh");
    QString text = chinese ? QString::fromUtf8(outcome.chinese) : QString::fromLatin1(outcome.word);
    // The table's English words may start in lower case; the check for empty text keeps text[0]
    // within the string.
    if (!chinese && !text.isEmpty()) text[0] = text[0].toUpper();
    if (end.result == JobResult::kDiffers) {
        QStringList fields;
        for (const Field field : end.differing) fields << FieldLabel(field);
        // The separators are translated too, so each language can have its own punctuation. With
        // band and power differing, English adds ": Band, Power".
        text += StationTexts::tr(": ") + fields.join(StationTexts::tr(", "));
    }
    return text;
}

// The short reason comes first, then each message that is not a note, then the database's words if
// there are any.
QString FailureDetails(const ModuleEnd& end) {
    QStringList lines{FailureText(end)};
    for (const JobMessage& message : end.messages) {
        if (!message.note) lines << QString::fromStdString(message.text);
    }
    if (!end.databaseFailure.isEmpty()) lines << end.databaseFailure;
    return lines.join(u'\n');
}

// Works on the text of the path alone, so it also serves a port that is already gone. A link gives
// the link's own name, not its target's.
QString ShortPortName(const QString& path) { return QFileInfo(path).fileName(); }
