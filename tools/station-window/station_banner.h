// What the operator must not miss, in a coloured band across the top of the window: a database in
// trouble or that cannot be opened, a range or lease used up, a port that cannot be used, another
// station of the same name. Never a box: modules in hand go on while it shows. Each condition
// stays until what ends it happens (the database answers again, the next module on the port, a
// new start).
#pragma once

#include <QString>
#include <QWidget>
#include <map>

class QLabel;

class StationBanner : public QWidget {
    Q_OBJECT
public:
    enum class Condition {
        kDatabaseTrouble,  // words: the database's
        kDatabaseUnopened,
        kRangeUsedUp,  // words: the range
        kLeaseUsedUp,
        kPortProblem,  // words: what the port did
        kNameTaken,    // words: the station's name
    };

    explicit StationBanner(QWidget* parent = nullptr);

    // Shows `condition` for `subject` (a port's path; empty for the station's own), replacing what
    // it showed for them before.
    void Raise(Condition condition, const QString& words, const QString& subject = {});
    void Lower(Condition condition, const QString& subject = {});
    void LowerAll();

    bool Showing(Condition condition, const QString& subject = {}) const;
    QString Text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Refresh();
    QString TextOf(Condition condition, const QString& words, const QString& subject) const;

    std::map<std::pair<Condition, QString>, QString> raised_;  // -> the words
    QLabel* icon_;
    QLabel* text_;
};
