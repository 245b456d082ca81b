// Judges the history of a fault run against the station's promises. Each broken promise is a
// violation that names the module, ID, record or run it is about; what is odd but promised to
// nobody is a note. The counts say how much the run did, so that a pass over nothing reads as such.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "tests/faults/history.h"

struct Judgement {
    QStringList violations;
    QStringList notes;
    std::vector<std::pair<QString, qint64>> counts;  // in the order they are told

    bool ok() const { return violations.isEmpty(); }
    qint64 Count(const QString& name) const;
    // The verdict, then the violations, the notes and the counts, a line each.
    QString Text() const;
};

Judgement Judge(const History& history);
